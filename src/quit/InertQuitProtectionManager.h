#pragma once

#include "quit/QuitProtectionManager.h"

// Inert stand-in: protects nothing until quit protection is built.
class InertQuitProtectionManager : public QuitProtectionManager {
public:
    using QuitProtectionManager::QuitProtectionManager;
    void syncState() override;
    void stop() override;
    bool isRunning() const override { return false; }
};
