#pragma once

#include "windows/switcher/SwitcherSettings.h"

#include <QRect>
#include <optional>

// The size and place of the switcher panel: a pure function of the layout, the search mode,
// the number of entries and agent accounts, and the usable screen area (y downwards).
struct SwitcherPanelFrame {
    QRect frame;
    int cornerRadius = 0;

    // currentTop: the panel's top edge while it is shown in search mode, so the search field
    // stays put while the list grows or shrinks.
    static SwitcherPanelFrame compute(WindowSwitcherLayout layout, bool search, int entries, int agentAccounts,
                                      const QRect& visible, std::optional<int> currentTop);
};
