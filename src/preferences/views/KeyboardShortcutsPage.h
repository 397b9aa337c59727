#pragma once

#include "preferences/ShortcutAssignment.h"

#include <QWidget>
#include <optional>

class PreferencesModel;
class QButtonGroup;
class QLabel;
class QPushButton;
class ShortcutRecorder;

// The Keyboard Shortcuts page: the switcher's mode (the ⌘Tab preset or a custom combination), the
// recorders of the custom switcher, search and clipboard shortcuts, the banners of a refused or
// failed one, and the fixed keys of other features.
class KeyboardShortcutsPage : public QWidget {
    Q_OBJECT
public:
    KeyboardShortcutsPage(ShortcutsModel& shortcuts, PreferencesModel& preferences, QWidget* parent = nullptr);

    // What a recorder does with a finished combination: refused with a banner, or applied.
    void record(ShortcutKind kind, const VaneShortcut& shortcut);
    std::optional<QString> conflict() const { return m_conflict; }
    ShortcutRecorder* recorder(ShortcutKind kind) const;

private:
    void refresh();

    ShortcutsModel& m_shortcuts;
    std::optional<QString> m_conflict;
    QButtonGroup* m_mode = nullptr;
    QWidget* m_presetBlock = nullptr;
    QWidget* m_customBlock = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_refresh = nullptr;
    QLabel* m_trustNote = nullptr;
    ShortcutRecorder* m_switcher = nullptr;
    ShortcutRecorder* m_search = nullptr;
    ShortcutRecorder* m_clipboard = nullptr;
    QWidget* m_conflictBanner = nullptr;
    QLabel* m_conflictText = nullptr;
    QWidget* m_switcherBanner = nullptr;
    QLabel* m_switcherText = nullptr;
    QWidget* m_clipboardBanner = nullptr;
    QLabel* m_clipboardText = nullptr;
};
