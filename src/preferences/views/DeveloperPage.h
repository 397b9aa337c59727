#pragma once

#include <QPointer>
#include <QWidget>

class PreferencesModel;
class ProjectActions;
class ProjectBoard;
class QCheckBox;
class QLabel;
class QPushButton;

// The Localhost tab: the localhost manager's switch in the mini menu, the project library's
// counts with "Add Project", the project workspace (hosted) and the folder access explanation.
class DeveloperPage : public QWidget {
    Q_OBJECT
public:
    // workspace: the project workspace view, placed as it is; may be null.
    DeveloperPage(PreferencesModel& model, ProjectBoard& board, ProjectActions& actions, QWidget* workspace,
                  QWidget* parent = nullptr);

    QCheckBox* localhostSwitch() const { return m_localhost; }
    QLabel* libraryTitle() const { return m_libraryTitle; }
    QLabel* libraryDetail() const { return m_libraryDetail; }
    QPushButton* addProjectButton() const { return m_add; }

private:
    void refresh();

    PreferencesModel& m_model;
    QPointer<ProjectBoard> m_board;
    QCheckBox* m_localhost = nullptr;
    QLabel* m_libraryTitle = nullptr;
    QLabel* m_libraryDetail = nullptr;
    QPushButton* m_add = nullptr;
};
