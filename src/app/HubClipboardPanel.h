#pragma once

#include <memory>

class AppState;
class ClipboardQuickPanel;
struct Platform;

// The hub's quick panel: the controller on the hub's clipboard manager and browser, the
// platform's windows, pasteboard and keys, the pointer and screens from Qt, the panel window made
// at the first opening, and paste messages into the hub's alert message.
std::unique_ptr<ClipboardQuickPanel> makeHubClipboardPanel(AppState& hub, const Platform& platform);

// Whether a synthetic paste can reach another application in this session (X11 with XTest).
bool pasteAvailable(const Platform& platform);
