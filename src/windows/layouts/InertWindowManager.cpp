/*
 * Both switches read as off whatever was set, and remembering a window or starting has no effect.
 */
#include "windows/layouts/InertWindowManager.h"

bool InertWindowManager::enabled() const { return false; }
void InertWindowManager::setEnabled(bool enabled) {}
bool InertWindowManager::suggestSameApp() const { return false; }
void InertWindowManager::setSuggestSameApp(bool suggest) {}
void InertWindowManager::remember(WindowElement window, const QRect& frame) {}
void InertWindowManager::start() {}
