#pragma once

#include "preferences/PreferencesTab.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class PreferencesModel;
class QLabel;
class QListWidget;
class QSplitter;
class QListWidgetItem;
class QScrollArea;
class QStackedWidget;

// Content of the preferences window: a sidebar of the tabs in their sections and, beside it, the
// selected tab's title, subtitle and page. The selected tab lives in the model; a click on a row
// stores it there and every change of it moves the row highlight, header and page. The model
// makes the page of the selected tab when the tab changes; while the tab stays selected the page
// is kept (it updates itself in place), so nothing typed or opened in it is lost. A tab without
// a page shows an empty one.
class PreferencesView : public QWidget {
    Q_OBJECT
public:
    PreferencesView(PreferencesModel* state, bool showsDevelopmentControls, QWidget* parent = nullptr);
    ~PreferencesView() override;

    // The page shown for the tab; none while another tab is selected.
    QWidget* page(PreferencesTab tab) const { return m_pageTab == tab ? m_page : nullptr; }
    QWidget* currentPage() const { return m_page; }
    QListWidget* sidebar() const { return m_sidebar; }
    // The sidebar row of a tab; none for the tabs reached only from pages.
    QListWidgetItem* sidebarRow(PreferencesTab tab) const;
    QLabel* pageTitle() const { return m_title; }
    QLabel* pageSubtitle() const { return m_subtitle; }
    QScrollArea* pageArea() const { return m_scroll; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildSidebar();
    QWidget* buildDetail();
    QWidget* buildDevelopmentBar();
    void showPage(PreferencesTab tab);
    void rebuildSidebar();
    void applyLanguage(bool isPolish);
    void showSelectedTab();
    void rowChosen(QListWidgetItem* item);
    void followFocus(bool focused);

    // The model may go before the window does (the window is deleted later).
    QPointer<PreferencesModel> m_state;
    bool m_showsDevelopmentControls;
    bool m_isPolish = false;
    bool m_syncingSidebar = false;
    QListWidget* m_sidebar = nullptr;
    QSplitter* m_split = nullptr;
    int m_sidebarWidth = 0;  // the column's starting width: the ideal, more when a row needs it
    QLabel* m_sidebarTitle = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_developmentStatus = nullptr;
    QWidget* m_developmentBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_page = nullptr;
    std::optional<PreferencesTab> m_pageTab;
};
