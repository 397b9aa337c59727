#pragma once

#include "clipboard/ClipboardManager.h"

// Inert stand-in: records nothing and registers no shortcut until clipboard history is built.
class InertClipboardManager : public ClipboardManager {
public:
    using ClipboardManager::ClipboardManager;
    void configure(bool enabled, int maxItems) override;
    void cleanupPreviewStorage() override;
    void registerShortcut() override;
};
