#pragma once

#include "system/KeyboardCleanManager.h"

// Inert stand-in: never enters cleaning mode until keyboard cleaning is built.
class InertKeyboardCleanManager : public KeyboardCleanManager {
public:
    using KeyboardCleanManager::KeyboardCleanManager;
    bool isCleaningModeActive() const override;
    void startCleaningMode() override;
    void endCleaningMode() override;
};
