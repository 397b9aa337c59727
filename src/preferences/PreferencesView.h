#pragma once

#include "preferences/PreferencesTab.h"

#include <QHash>
#include <QWidget>

class PreferencesModel;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;

// Content of the preferences window: a sidebar of the tabs in their sections and, beside it, the
// selected tab's title, subtitle and page. The selected tab lives in the model; a click on a row
// stores it there and every change of it moves the row highlight, header and page. The model
// makes the pages; a tab without one shows an empty page.
class PreferencesView : public QWidget {
    Q_OBJECT
public:
    PreferencesView(PreferencesModel* state, bool showsDevelopmentControls, QWidget* parent = nullptr);

    QWidget* page(PreferencesTab tab) const { return m_pages.value(tab); }
    QWidget* currentPage() const;
    QListWidget* sidebar() const { return m_sidebar; }
    // The sidebar row of a tab; none for the tabs reached only from pages.
    QListWidgetItem* sidebarRow(PreferencesTab tab) const;
    QLabel* pageTitle() const { return m_title; }
    QLabel* pageSubtitle() const { return m_subtitle; }

private:
    QWidget* buildSidebar();
    QWidget* buildDetail();
    QWidget* buildDevelopmentBar();
    void buildPages();
    void rebuildSidebar();
    void applyLanguage(bool isPolish);
    void showSelectedTab();
    void rowChosen(QListWidgetItem* item);

    PreferencesModel* m_state;
    bool m_showsDevelopmentControls;
    bool m_isPolish = false;
    bool m_syncingSidebar = false;
    QListWidget* m_sidebar = nullptr;
    QLabel* m_sidebarTitle = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_developmentStatus = nullptr;
    QWidget* m_developmentBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_sizedPage = nullptr;
    QHash<PreferencesTab, QWidget*> m_pages;
};
