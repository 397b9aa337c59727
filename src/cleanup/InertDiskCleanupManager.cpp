/*
 * Answers the trash monitor's start and stop calls by doing nothing.
 */
#include "cleanup/InertDiskCleanupManager.h"

void InertDiskCleanupManager::startTrashMonitorIfEnabled() {}
void InertDiskCleanupManager::stopTrashMonitor() {}
