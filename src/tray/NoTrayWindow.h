#pragma once

#include <QPointer>
#include <QWidget>

class MenuPresentation;
class ProjectActions;
class QLabel;
class QVBoxLayout;
class StatusPanelModel;

// Where the panel's content lives while the desktop has no system tray: an ordinary small window
// titled with the program's name, one line saying that no tray was found, then the content.
class NoTrayWindow : public QWidget {
    Q_OBJECT
public:
    NoTrayWindow(StatusPanelModel* state, ProjectActions* actions, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    QLabel* notice() const { return m_notice; }

private:
    void applyLanguage();
    void fit(QSize contentSize);

    QLabel* m_notice = nullptr;
    QWidget* m_content = nullptr;
    QPointer<MenuPresentation> m_presentation;
};
