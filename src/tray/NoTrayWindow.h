#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

class MenuPresentation;
class ProjectActions;
class QLabel;
class QScreen;
class StatusPanelModel;

// Where the panel's content lives while the desktop has no system tray: an ordinary small window
// titled with the program's name, one line saying that no tray was found, then the content.
// The window fits the work area of its screen with its frame: a content taller than the room
// scrolls inside, above the footer, and the title bar stays on the screen.
class NoTrayWindow : public QWidget {
    Q_OBJECT
public:
    NoTrayWindow(StatusPanelModel* state, ProjectActions* actions, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    QLabel* notice() const { return m_notice; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLanguage();
    void fit(QSize contentSize);
    // Sizes the content to the room on the work area and brings the frame onto it.
    void fitToScreen();
    void followScreen(QScreen* screen);
    QMargins frame() const;
    QRect workArea() const;
    int contentRoom(const QRect& available) const;

    QLabel* m_notice = nullptr;
    QWidget* m_content = nullptr;
    QPointer<MenuPresentation> m_presentation;
    QPointer<QScreen> m_screen;
    int m_wantedHeight = 0;
    bool m_frameKnown = false;
    QMargins m_fittedFrame;
    mutable QMargins m_seenFrame;
};
