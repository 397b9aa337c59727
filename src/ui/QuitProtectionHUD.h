#pragma once

#include <QDateTime>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class CompositorShape;
class DisplayScreens;
class QScreen;
class QVariantAnimation;

// The capsule's window: a dark rounded pill with a bold title, a smaller detail line and, while a
// deadline runs, a thin bar filling from the left. Without a compositor the pill is solid and the
// window is cut to it, so no black corners show.
class CapsuleContentView : public QWidget {
    Q_OBJECT
public:
    explicit CapsuleContentView(const DisplayScreens* displays = nullptr, QWidget* parent = nullptr);
    bool blends() const;

    void update(const QString& title, const QString& detail, bool showsProgress);
    // Runs the bar from empty to full until the deadline; nothing when it has passed.
    void animateProgress(const std::optional<QDateTime>& deadline, const QDateTime& now);
    void stopProgress();

    QString title() const { return m_title; }
    QString detail() const { return m_detail; }
    bool showsProgress() const { return m_showsProgress; }
    // 0..1 while the bar runs; 1 (the unscaled bar) otherwise.
    double progress() const;
    const QVariantAnimation* progressAnimation() const { return m_animation; }
    static QFont titleFont();
    static QFont detailFont();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_detail;
    bool m_showsProgress = false;
    QVariantAnimation* m_animation = nullptr;
    CompositorShape* m_shape = nullptr;
};

// A small floating capsule near the top of the screen under the pointer, shown over whatever the
// user works in without taking the focus. Each user owns its own instance. Main thread only.
class QuitProtectionHUD {
public:
    static constexpr int kMinimumWidth = 310;
    static constexpr int kHeightWithBar = 58;
    static constexpr int kHeightWithoutBar = 48;
    static constexpr int kTopMargin = 36;

    // displays: whether a compositor runs (none: taken as absent).
    explicit QuitProtectionHUD(const DisplayScreens* displays = nullptr);
    ~QuitProtectionHUD();
    QuitProtectionHUD(const QuitProtectionHUD&) = delete;
    QuitProtectionHUD& operator=(const QuitProtectionHUD&) = delete;

    // Shows or updates the capsule; with a deadline the bar runs until it.
    void show(const QString& title, const QString& detail, QScreen* screen = nullptr,
              const std::optional<QDateTime>& holdDeadline = std::nullopt);
    // Takes the capsule off the screen; it is kept for the next show.
    void hide();

    QSize size() const { return m_size; }
    // Null before the first show.
    CapsuleContentView* panel() const { return m_panel.get(); }
    bool isVisible() const;

    // The width for two texts: at least 310, else the wider text plus 100.
    static int widthFor(const QString& title, const QString& detail);
    // Where the capsule sits on a screen's available area (y pointing down).
    static QPoint origin(const QRect& available, const QSize& size);

    // The time the bar is measured from; the system's unless a test sets another.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

private:
    void positionPanel(QScreen* screen);

    const DisplayScreens* m_displays;
    QSize m_size{kMinimumWidth, kHeightWithBar};
    std::unique_ptr<CapsuleContentView> m_panel;
};
