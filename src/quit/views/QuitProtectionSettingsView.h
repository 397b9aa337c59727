#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ApplicationDirectory;
class QuitProtectionManager;
class QuitProtectionPreferences;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;
class QuitCapsule;

namespace SettingsPageKit {
class SettingsGroup;
}

// The quit-protection page of the preferences window: the main switch, the confirmation method
// and its timing, the scope, the list of guarded (or excluded) applications and the capsule's
// options with a preview. Every control writes its setting at once; the preferences then
// re-synchronise the interceptor themselves, the page never talks to it.
class QuitProtectionSettingsView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        // Whether Ctrl+Q is being intercepted; read when the page comes on screen, after each change
        // of the settings and whenever `protection` says its state changed.
        std::function<bool()> interceptionWorks;
        // The protection whose changed() the warning follows; may be null.
        QuitProtectionManager* protection = nullptr;
        // Tries to take the shortcut again.
        std::function<void()> retryInterception;
        // The desktop-file id of the application in front, none when it cannot be told.
        std::function<std::optional<QString>()> activeApplicationId;
        // Desktop entry files the user picked; empty when cancelled. Default: a file dialog.
        std::function<QStringList(QWidget*)> chooseDesktopFiles;
        // A capsule of its own for one preview. Without it the preview button does nothing.
        std::function<std::unique_ptr<QuitCapsule>()> makeCapsule;
        // Names and icons of the listed applications; may be null.
        ApplicationDirectory* applications = nullptr;
    };

    QuitProtectionSettingsView(QuitProtectionPreferences& preferences, Inputs inputs, QWidget* parent = nullptr);

    // A listed application's name when no desktop entry names it: the last non-empty piece
    // between dots, or the id itself when there is none.
    static QString fallbackName(const QString& desktopId);
    // "800 ms": whole milliseconds, fraction dropped; a value that is not a finite number shows 0.
    static QString durationText(double ms);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showInterception();
    void rebuildList();
    QWidget* appRow(const QString& desktopId);
    void addChosenFiles();
    void previewCapsule();

    QuitProtectionPreferences& m_preferences;
    Inputs m_inputs;

    QWidget* m_warning = nullptr;
    QCheckBox* m_enabled = nullptr;
    QList<QWidget*> m_enabledOnly;
    QList<QAbstractButton*> m_modeButtons;
    QWidget* m_holdBlock = nullptr;
    QWidget* m_doubleBlock = nullptr;
    QSlider* m_holdSlider = nullptr;
    QSlider* m_doubleSlider = nullptr;
    QLabel* m_holdValue = nullptr;
    QLabel* m_doubleValue = nullptr;
    struct ScopeRow {
        QAbstractButton* button;
        QLabel* selected;
        QLabel* unselected;
        QLabel* title;
        QLabel* description;
    };
    QList<ScopeRow> m_scopeRows;
    SettingsPageKit::SettingsGroup* m_listGroup = nullptr;
    QLabel* m_count = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QStringList m_shownIds;
    QWidget* m_manualRow = nullptr;
    QLineEdit* m_manualField = nullptr;
    QPushButton* m_manualAdd = nullptr;
    QCheckBox* m_showCapsule = nullptr;
    QCheckBox* m_englishCapsule = nullptr;
    QList<QWidget*> m_capsuleOnly;
};
