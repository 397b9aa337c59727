/*
 * Hands back the manager last set, or null once it is destroyed.
 */
#include "clipboard/InertClipboardExtras.h"

ClipboardManager* InertClipboardExtras::manager() const { return m_manager; }
void InertClipboardExtras::setManager(ClipboardManager* manager) { m_manager = manager; }
void InertClipboardExtras::start() {}
