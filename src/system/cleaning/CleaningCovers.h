#pragma once

class KeyboardCleanManager;

// The black windows that cover every screen while keyboard-cleaning mode is on, each showing
// the cleaning overlay for the manager. Main thread only.
class CleaningCovers {
public:
    virtual ~CleaningCovers() = default;

    // Covers every screen, in screen order. Key events that still reach the program are
    // dropped; Escape among them ends the mode.
    virtual void cover(KeyboardCleanManager& manager) = 0;
    // Closes the windows; nothing when none are shown.
    virtual void uncover() = 0;
};
