/*
 * Declares a panel widget that keeps its search text, page position and list of entries together.
 * Rows and their buttons are built by private helpers that return widgets, and a stored signature
 * string, two flags and a last count sit beside the refresh and rebuild methods as the state kept
 * between updates.
 */
#pragma once

#include "core/LocalizedText.h"
#include "projects/LocalhostEntries.h"

#include <QWidget>
#include <functional>
#include <optional>

// Forward declarations are enough because only pointers to these types appear below. A source file
// that calls into them needs their full headers.
class ProjectBoard;
class ProjectActions;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QVBoxLayout;

// The localhost page of the drop-down panel: registered projects and unclaimed listeners, with
// search, pages of three, start and stop buttons and per-row menus.
class ProcessManagerPanel : public QWidget {
    Q_OBJECT
public:
    ProcessManagerPanel(ProjectBoard* state, bool compact, std::function<void()> onBack, ProjectActions* actions,
                        QWidget* parent = nullptr);

    QString query() const;
    void setQuery(const QString& query);
    int page() const { return m_page; }
    std::optional<qint32> lastProcessPID() const { return m_lastProcessPID; }

    QList<LocalhostEntry> entries() const;
    QList<LocalhostEntry> visibleEntries() const;
    void previousPage();
    void nextPage();

    // What a project row shows for its state: "Działa"/"Listening", "Uruchomiony"/"Started",
    // "Zatrzymany"/"Stopped".
    static QString projectStateText(bool running, bool launched);
    static QString actionAccessibleName(bool active, bool busy, const QString& name);

private:
    void refresh();
    QString signature() const;
    void rebuildList();
    QWidget* projectRow(const Project& project);
    QWidget* listenerRow(const ActivePortProcess& listener);
    QToolButton* actionButton(bool active, bool busy, const QString& name, std::function<void()> action);
    QToolButton* menuButton(const QString& accessibleName, std::function<void(QMenu*)> fill);
    QWidget* statusNote(const QString& text, const QString& symbol, bool isError, int lines = 2,
                        Qt::TextElideMode mode = Qt::ElideRight);
    void stopListener(const ActivePortProcess& listener);

    // A raw pointer, with no destructor declared here to delete it, so the board has to outlive
    // the panel's use of it.
    ProjectBoard* m_state;
    bool m_compact;
    std::function<void()> m_onBack;
    ProjectActions* m_actions;
    int m_page = 0;
    // No real count can be -1, so a first comparison differs even when the list has 0 entries.
    int m_lastCount = -1;
    std::optional<qint32> m_lastProcessPID;
    bool m_menuOpen = false;
    bool m_refreshPending = false;

    // The widget pointers start null, so code that can run before the controls are built must not
    // dereference them.
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    QLabel* m_activeCount = nullptr;
    QWidget* m_listArea = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QString m_signature;
    std::optional<LocalizedText> m_storeNotice;  // shown by this page only
};
