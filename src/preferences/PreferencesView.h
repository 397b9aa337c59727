#pragma once

#include "preferences/PreferencesTab.h"

#include <QHash>
#include <QWidget>

class AppState;
class QStackedWidget;

// Content of the preferences window; shows the hub's selected tab and follows its changes.
// Only the developer tab has a page so far (the project workspace); the others are empty.
class PreferencesView : public QWidget {
    Q_OBJECT
public:
    PreferencesView(AppState* state, bool showsDevelopmentControls, QWidget* parent = nullptr);

    QWidget* page(PreferencesTab tab) const { return m_pages.value(tab); }
    QWidget* currentPage() const;

private:
    void showSelectedTab();

    AppState* m_state;
    QStackedWidget* m_stack = nullptr;
    QHash<PreferencesTab, QWidget*> m_pages;
};
