#pragma once

#include <QWidget>
#include <memory>

class AppState;
class ProjectActions;

// The development preview's window content: the mini menu in its full layout, switching to the
// localhost page by itself.
class ContentView : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(AppState* state, ProjectActions* actions = nullptr, QWidget* parent = nullptr);
    ~ContentView() override;

private:
    std::unique_ptr<ProjectActions> m_ownActions;
};
