#pragma once

#include "windows/SwitchableWindow.h"
#include "windows/switcher/SwitcherPanelHost.h"
#include "windows/views/KeyboardHold.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class HotKeyManager;
class SwitcherSession;
class QLabel;
class QVBoxLayout;

// What the panel shows inside its frame: the entries of the switcher. The panel holds the
// keyboard and the pointer while shown, so it asks its content which entry lies under a click.
class SwitcherContent : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual std::optional<SwitchableWindow> entryAt(const QPoint& globalPos) const = 0;
    // A click on one of its own controls (a button); false when the click hit none.
    virtual bool clickAt(const QPoint& globalPos) {
        Q_UNUSED(globalPos);
        return false;
    }
    // The content shows the title itself, so the panel needs no heading.
    virtual bool showsTitle() const { return false; }
};

// The switcher's panel: a borderless window above the others that the window manager does not
// manage (override-redirect), so showing it never activates it nor changes the active window.
// While shown it holds the keyboard and the pointer: every key and the release of the held
// modifier reach it, and a click elsewhere closes it. The program's shortcuts still act while it
// holds the keyboard (KeyboardHold): the switcher's own on the switcher, any other as without the
// panel, which then goes.
class SwitcherPanelWindow : public QWidget, public SwitcherPanelHost {
    Q_OBJECT
public:
    using ContentFactory = std::function<SwitcherContent*(SwitcherSession&, QWidget* parent)>;
    using CardFactory = std::function<QWidget*(QWidget* parent)>;

    // content: the real views when none. agentCard: the agent usage card above the list, none
    // without one. keys: the program's shortcuts, told while the panel holds the keyboard (none:
    // every key is the panel's).
    explicit SwitcherPanelWindow(SwitcherSession& switcher, ContentFactory content = {}, CardFactory agentCard = {},
                                 HotKeyManager* keys = nullptr);
    ~SwitcherPanelWindow() override;

    bool isVisible() const override { return QWidget::isVisible(); }
    std::optional<QRect> screenUnderMouse() const override;
    QRect frame() const override { return geometry(); }
    void setFrame(const QRect& frame, int cornerRadius) override;
    void present() override;
    void dismiss() override;
    quint32 heldModifiers() const override;
    void afterPendingInput(std::function<void()> then) override;
    // How long key events the server has sent take at most to reach the panel's thread.
    static constexpr int kInputSettleMs = 20;

    SwitcherContent* content() const { return m_content; }
    bool holdsKeyboard() const { return m_hold.holds(); }

    // The stored modifier mask of Qt modifiers.
    static quint32 storedModifiers(Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshHeader();

    SwitcherSession& m_switcher;
    SwitcherContent* m_content = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_card = nullptr;  // holds the agent card; shown in the vertical layout only
    int m_cornerRadius = 16;
    KeyboardHold m_hold;
};
