#pragma once

#include "clipboard/ClipboardExtras.h"
#include <QPointer>

// Inert stand-in: keeps the manager it is given but starts nothing until the clipboard
// extras are built.
class InertClipboardExtras : public ClipboardExtras {
public:
    using ClipboardExtras::ClipboardExtras;
    ClipboardManager* manager() const override;
    void setManager(ClipboardManager* manager) override;
    void start() override;

private:
    QPointer<ClipboardManager> m_manager;
};
