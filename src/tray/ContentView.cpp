/*
 * Wraps one SimpleStatusMenu in a widget with a margin of 10 on each side.
 */
#include "tray/ContentView.h"

#include "tray/SimpleStatusMenu.h"
#include "tray/StatusPanelModel.h"

#include <QVBoxLayout>

ContentView::ContentView(StatusPanelModel* state, ProjectActions* actions, QWidget* parent) : QWidget(parent) {
    // Without explicit actions the hub's own are used, so state must not be null then.
    if (!actions) actions = state->projectActions();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(new SimpleStatusMenu(state, false, nullptr, actions, this));
}

ContentView::~ContentView() = default;
