/*
 * Creates a page for each preferences tab up front and shows the one selected in the app state.
 * The pages sit in a stacked widget and in a map by tab. Each changed signal of the state leads to
 * showSelectedTab, which looks up the selection and switches the stack.
 */
#include "preferences/PreferencesView.h"

#include "app/AppState.h"
#include "app/LiquidGlassPreferences.h"
#include "app/LiquidGlassSettings.h"
#include "projects/ProjectWorkspaceView.h"

#include <QStackedWidget>
#include <QVBoxLayout>

PreferencesView::PreferencesView(AppState* state, bool, QWidget* parent) : QWidget(parent), m_state(state) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    layout->addWidget(m_stack);
    // The stack already exists here, so currentPage() still works and returns null.
    if (!state) return;  // nothing to show without a hub
    for (PreferencesTab tab : allPreferencesTabs()) {
        QWidget* page = nullptr;
        switch (tab) {
        case PreferencesTab::developer: page = new ProjectWorkspaceView(state, state->taskRunner()); break;
        case PreferencesTab::liquidGlass:
            page = new LiquidGlassPreferences(LiquidGlassSettings::shared(), state->windowSwitcher());
            break;
        default: page = new QWidget; break;  // pages still to come
        }
        page->setObjectName(preferencesTabRawValue(tab));
        m_pages.insert(tab, page);
        m_stack->addWidget(page);
    }
    connect(state, &AppState::changed, this, &PreferencesView::showSelectedTab);
    // The signal reports later changes only, so the first selection is applied by hand.
    showSelectedTab();
}

QWidget* PreferencesView::currentPage() const { return m_stack->currentWidget(); }

void PreferencesView::showSelectedTab() {
    if (!m_state) return;
    QWidget* page = m_pages.value(m_state->selectedPreferencesTab());
    // A tab without a page leaves the current one showing.
    if (page && m_stack->currentWidget() != page) m_stack->setCurrentWidget(page);
}
