#pragma once

#include "windows/switcher/SwitcherSession.h"

// Ticks the session's modifier poll by hand, as its timer would: for the presentation shown now,
// or for an earlier one by its token.
class SwitcherSessionProbe {
public:
    static quint64 generation(const SwitcherSession& session) { return session.generation(); }
    static void tick(SwitcherSession& session) { session.modifierTick(session.generation()); }
    static void tick(SwitcherSession& session, quint64 token) { session.modifierTick(token); }
    // Opens the selected window's tabs, as the Right key does.
    static void expandTabs(SwitcherSession& session) { session.expandTabs(); }
};
