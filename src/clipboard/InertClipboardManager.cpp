/*
 * Every override has an empty body, so calls return at once.
 */
#include "clipboard/InertClipboardManager.h"

void InertClipboardManager::configure(bool enabled, int maxItems) {}
void InertClipboardManager::cleanupPreviewStorage() {}
void InertClipboardManager::registerShortcut() {}
