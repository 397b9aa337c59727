#pragma once

#include <QWidget>

class StatusPanelModel;
class ProjectActions;

// The development preview's window content: the mini menu in its full layout, switching to the
// localhost page by itself.
class ContentView : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(StatusPanelModel* state, ProjectActions* actions = nullptr, QWidget* parent = nullptr);
    ~ContentView() override;
};
