#pragma once

// Swallows the system's own window-switching chords while the switcher owns them.
class SystemShortcutInterceptor {
public:
    virtual ~SystemShortcutInterceptor() = default;

    // Stops and drops the key grab and reports the stopped state; safe when not running.
    virtual void stop() = 0;
};
