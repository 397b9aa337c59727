#pragma once

#include "windows/views/ApplicationIconStore.h"
#include "windows/switcher/views/SwitcherPanelWindow.h"
#include "windows/switcher/views/SwitcherRow.h"
#include "windows/switcher/SwitcherSettings.h"

#include <QPointer>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;
class VaneGlassSurface;

// The switcher panel's content: the vertical list, the horizontal strip or the search layout,
// by the switcher's layout and search mode, rebuilt from the switcher at every change. The panel
// holds the pointer, so clicks come through clickAt/entryAt rather than to the buttons.
class WindowSwitcherView : public SwitcherContent {
    Q_OBJECT
public:
    enum class Presentation { vertical, strip, search };

    WindowSwitcherView(SwitcherSession& switcher, QWidget* parent = nullptr);

    std::optional<SwitchableWindow> entryAt(const QPoint& globalPos) const override;
    bool clickAt(const QPoint& globalPos) override;
    bool showsTitle() const override;

    Presentation presentation() const { return m_presentation; }
    QList<SwitcherRow*> rows() const { return m_rows; }
    // The row drawn as selected; -1 without one.
    int selectedRow() const;
    // The counter's text ("2 / 3"); empty when there is none.
    QString counterText() const;
    QLineEdit* searchField() const { return m_field; }
    QWidget* emptyState() const { return m_empty; }
    // The strip's selection track and the position it is drawn at.
    QWidget* selectionTrack() const { return m_track; }
    std::optional<int> trackIndex() const { return m_trackIndex; }
    ApplicationIconStore& icons() { return m_icons; }

    // Motion is allowed: the desktop does not ask for reduced motion and the switcher's
    // animations are on.
    static bool motionAllowed();
    static bool glassEnabled();

private:
    void refresh();
    void rebuild();
    void buildVertical();
    void buildStrip();
    void buildSearch();
    QWidget* makeEmptyState(QWidget* parent);
    QWidget* makeSearchBar(QWidget* parent);
    QWidget* makeRowList(QWidget* parent, bool horizontal, int spacing, QMargins padding);
    void fillRows();
    void updateSelection();
    void scrollToSelection(bool animated);
    void moveTrack();
    void clearSearch();
    QAbstractButton* addButton(QBoxLayout* layout, const QString& symbol, const QString& text,
                               const QString& accessibleName, std::function<void()> action);

    SwitcherSession& m_switcher;
    ApplicationIconStore m_icons;
    Presentation m_presentation = Presentation::strip;
    bool m_built = false;
    // Rows were added since the list was last laid out, so their places are not known yet.
    bool m_rowsUnplaced = false;
    QString m_shownQuery;
    bool m_shownEmpty = false;
    quint64 m_shownPresentation = 0;
    quint64 m_shownFocusRequest = 0;
    QList<QString> m_shownIds;
    int m_lastVerticalIndex = 0;

    QWidget* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rowHost = nullptr;
    QBoxLayout* m_rowLayout = nullptr;
    QList<SwitcherRow*> m_rows;
    QWidget* m_empty = nullptr;
    QLineEdit* m_field = nullptr;
    QAbstractButton* m_clear = nullptr;
    QLabel* m_reading = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_captionTitle = nullptr;
    QLabel* m_captionMinimized = nullptr;
    QLabel* m_captionDetail = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_footerTitle = nullptr;  // the strip's; a failed choice is told there
    static constexpr int kStripNoticeWidth = 340;
    QAbstractButton* m_access = nullptr;
    QWidget* m_track = nullptr;
    std::optional<int> m_trackIndex;
    QPointer<QVariantAnimation> m_trackAnimation;
};
