#pragma once

#include "clipboard/ClipboardBrowser.h"

// Inert stand-in: holds no picker state until the clipboard picker is built.
class InertClipboardBrowser : public ClipboardBrowser {
public:
    using ClipboardBrowser::ClipboardBrowser;
};
