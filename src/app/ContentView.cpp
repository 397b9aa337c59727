/*
 * Fills a widget with one status menu, making its project actions itself if none are given.
 */
#include "app/ContentView.h"

#include "app/SimpleStatusMenu.h"
#include "app/HubProjectActions.h"

#include <QVBoxLayout>

ContentView::ContentView(AppState* state, ProjectActions* actions, QWidget* parent) : QWidget(parent) {
    if (!actions) {
        m_ownActions = std::make_unique<HubProjectActions>(state);
        actions = m_ownActions.get();
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(new SimpleStatusMenu(state, false, nullptr, actions, this));
}

// Defined here because destroying the unique_ptr needs the complete ProjectActions type.
ContentView::~ContentView() = default;
