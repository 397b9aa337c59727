#pragma once

#include "windows/layouts/WindowManager.h"
#include "windows/layouts/WindowZone.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class HotKeyManager;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ZoneEditor;

// The window layouts settings page: the snapping switches, the zone list with its editor, the
// 16:9 action, the manager's last error and a hint while windows cannot be read. Every change goes
// straight to the window manager, which applies and stores it; the page keeps only the zone open
// in the editor.
class WindowLayoutPreferences : public QWidget {
    Q_OBJECT
public:
    // trusted: whether windows of other applications can be read and moved (the switcher's last check).
    WindowLayoutPreferences(WindowManager& manager, std::function<bool()> trusted, HotKeyManager* hotKeys = nullptr,
                            QWidget* parent = nullptr);

    // The switcher's trust check changed.
    void refreshTrust();

    // Opens the editor on a new zone; nothing joins the list until it is saved.
    void addZone();
    void editZone(const QUuid& id);
    void deleteZone(const QUuid& id);

    std::optional<WindowZone> editing() const { return m_editing; }
    ZoneEditor* editor() const;

    QCheckBox* dragToggle() const { return m_drag; }
    QCheckBox* shiftToggle() const { return m_shift; }
    QCheckBox* suggestToggle() const { return m_suggest; }
    QCheckBox* autoLayoutToggle() const { return m_auto; }
    QPushButton* addButton() const { return m_add; }
    QLabel* errorLabel() const { return m_error; }
    // The line under the 16:9 action that says its shortcut is busy.
    QLabel* widescreenBusyLabel() const { return m_widescreenBusy; }
    // The busy lines of the zone rows (object name "busyShortcut"), top to bottom.
    QList<QLabel*> busyLines() const;
    QWidget* trustHint() const { return m_hint; }
    // The rows and dividers of the zone card, top to bottom.
    QVBoxLayout* zoneList() const { return m_rows; }
    QAbstractButton* editButton(const QUuid& id) const;
    QAbstractButton* deleteButton(const QUuid& id) const;

private:
    void follow();
    void rebuildRows();
    QWidget* zoneRow(const WindowZone& zone);
    void save(const WindowZone& zone);
    void closeEditor();

    WindowManager& m_manager;
    std::function<bool()> m_trusted;
    HotKeyManager* m_hotKeys;
    std::optional<WindowZone> m_editing;
    QPointer<ZoneEditor> m_editor;
    QList<WindowZone> m_shownZones;
    QList<BusyShortcut> m_shownBusy;
    QCheckBox* m_drag = nullptr;
    QCheckBox* m_shift = nullptr;
    QCheckBox* m_suggest = nullptr;
    QCheckBox* m_auto = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_apply = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_widescreenBusy = nullptr;
    QWidget* m_hint = nullptr;
};
