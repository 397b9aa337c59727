/*
 * Answers each start and stop with a status of not running, and calls none of the callbacks handed
 * to start().
 */
#include "windows/switcher/InertSystemShortcutInterceptor.h"

bool InertSystemShortcutInterceptor::start(const VaneShortcut&, std::function<void()>, std::function<void()>,
                                           std::function<void(bool)>) {
    if (onStatusChange) onStatusChange(false, std::nullopt);
    return false;
}

void InertSystemShortcutInterceptor::stop() {
    if (onStatusChange) onStatusChange(false, std::nullopt);
}
