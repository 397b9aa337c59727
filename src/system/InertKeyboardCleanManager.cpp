/*
 * Starting and ending do nothing, so the mode always reads as off.
 */
#include "system/InertKeyboardCleanManager.h"

bool InertKeyboardCleanManager::isCleaningModeActive() const { return false; }
void InertKeyboardCleanManager::startCleaningMode() {}
void InertKeyboardCleanManager::endCleaningMode() {}
