/*
 * Both calls do nothing, so neither changes state nor signals.
 */
#include "quit/InertQuitProtectionManager.h"

void InertQuitProtectionManager::syncState() {}
void InertQuitProtectionManager::stop() {}
