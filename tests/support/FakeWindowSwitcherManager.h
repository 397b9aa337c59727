/*
 * Records what is asked of the window switcher and of its system shortcut, without showing a
 * switcher or taking any keys. open() stores its arguments in opens, and a test chooses a window
 * by calling the stored onSelect. The preference setters write to stored, which settings() hands
 * back; of all the setters only setEnabled() emits changed().
 */
#pragma once

#include "support/CallLog.h"
#include "windows/switcher/WindowSwitcherManager.h"

#include <QList>

class FakeSystemShortcutInterceptor : public SystemShortcutInterceptor {
public:
    CallLog log{QStringLiteral("SystemShortcutInterceptor")};

    // Drops the callbacks and reports false, in step with isRunning(), so code under test sees a
    // system shortcut that did not start.
    bool start(const VaneShortcut&, std::function<void()>, std::function<void()>,
               std::function<void(bool)>) override {
        log.record(QStringLiteral("start()"));
        return false;
    }
    void stop() override { log.record(QStringLiteral("stop()")); }
    bool isRunning() const override { return false; }
};

class FakeWindowSwitcherManager : public WindowSwitcherManager {
public:
    // The arguments of one open() call; onSelect is kept so a test can make the choice.
    struct OpenCall {
        bool search = false;
        bool backwards = false;
        std::optional<QString> excludingID;
        std::optional<QString> title;
        bool commitsOnRelease = false;
        // Only whether a shortcut was passed is kept, not the pointer, which may be dangling by
        // the time a test reads the entry.
        bool hadTriggeringShortcut = false;
        std::function<void(const SwitchableWindow&)> onSelect;
    };

    CallLog log{QStringLiteral("WindowSwitcherManager")};
    FakeSystemShortcutInterceptor fakeSystemShortcut;
    QList<OpenCall> opens;

    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override {
        log.record(QStringLiteral("setEnabled(%1)").arg(CallLog::flag(enabled)));
        m_enabled = enabled;
        emit changed();
    }
    SystemShortcutInterceptor& systemShortcut() override { return fakeSystemShortcut; }

    void open(bool search, bool backwards, const std::optional<QString>& excludingID,
              const std::optional<QString>& title, bool commitsOnRelease,
              const VaneShortcut* triggeringShortcut,
              std::function<void(const SwitchableWindow&)> onSelect) override {
        log.record(QStringLiteral("open(%1,%2)").arg(CallLog::flag(search), CallLog::flag(backwards)));
        // The values fill OpenCall by position, so they must follow the order of its fields;
        // swapping two of the flags would still compile.
        opens.append({search, backwards, excludingID, title, commitsOnRelease,
                      triggeringShortcut != nullptr, std::move(onSelect)});
    }
    void registerShortcuts() override { log.record(QStringLiteral("registerShortcuts()")); }

    // Settings kept in memory; trust and the registration outcome as a test sets them.
    SwitcherSettings stored;
    bool trusted = false;
    int permissionRefreshes = 0;
    SwitcherSettings settings() const override { return stored; }
    void setTypeToSearch(bool value) override { stored.typeToSearch = value; }
    void setIncludeMinimized(bool value) override { stored.includeMinimized = value; }
    void setLayout(WindowSwitcherLayout layout) override { stored.layout = layout; }
    void setIconStyle(SwitcherIconStyle style) override { stored.iconStyle = style; }
    void useCommandTabShortcut() override { stored.shortcut = SwitcherSettings::kCommandTab; }
    // Brings back the last custom shortcut, which useCommandTabShortcut() leaves untouched in
    // stored.customShortcut.
    void useCustomShortcut() override { stored.shortcut = stored.customShortcut; }
    void setCustomShortcut(const VaneShortcut& shortcut) override {
        log.record(QStringLiteral("setCustomShortcut()"));
        // Command-Tab set this way becomes the active shortcut but does not overwrite the custom
        // one. After a custom shortcut A and then Command-Tab, shortcut is kCommandTab and
        // customShortcut is still A, so useCustomShortcut() returns to A.
        if (SwitcherSettings::isCommandTab(shortcut)) stored.shortcut = SwitcherSettings::kCommandTab;
        else stored.shortcut = stored.customShortcut = shortcut;
    }
    void setSearchShortcut(const VaneShortcut& shortcut) override {
        log.record(QStringLiteral("setSearchShortcut()"));
        stored.searchShortcut = shortcut;
    }
    bool isTrusted() const override { return trusted; }
    // Only counts the call; trusted changes when the test sets it.
    void refreshPermission() override { ++permissionRefreshes; }
    std::optional<QString> registrationError() const override { return std::nullopt; }
    bool isSystemShortcutActive() const override { return false; }
    std::optional<QString> systemShortcutError() const override { return std::nullopt; }
    std::optional<VaneShortcut> activeShortcut() const override { return std::nullopt; }
    std::optional<VaneShortcut> lastReceivedShortcut() const override { return std::nullopt; }

private:
    bool m_enabled = false;
};
