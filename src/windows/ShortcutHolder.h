#pragma once

#include "core/LocalizedText.h"
#include "core/VaneShortcut.h"

#include <QString>

class HotKeyManager;

// Who keeps a shortcut from the window features, for their busy texts.
namespace ShortcutHolder {

// Another client's core grab refused ours (HotKeys::AlreadyTaken), and X does not say whose: the
// window manager, named as the likely holder; a clause.
LocalizedText takenReason(const QString& windowManager);

// Whether one of the program's own shortcuts has the combination: then the refusal came before X
// was asked, and no other program is to blame.
bool heldByTheProgram(const HotKeyManager& keys, const VaneShortcut& shortcut);

}  // namespace ShortcutHolder
