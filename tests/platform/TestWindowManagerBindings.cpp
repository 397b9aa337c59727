// What a window manager keeps through its own settings, read from `gsettings list-recursively`.
#include "platform/KeyCodes.h"
#include "platform/linux/WindowManagerBindings.h"

#include <gtest/gtest.h>

namespace {
using WindowManagerBindings::Binding;
using WindowManagerBindings::Snapshot;

constexpr quint16 kShift = KeyCodes::kXShift, kCtrl = KeyCodes::kXControl, kAlt = KeyCodes::kXMod1,
                  kSuper = KeyCodes::kXMod4;
constexpr quint32 kTab = 0xff09, kLeft = 0xff51;

struct AcceleratorCase {
    const char* text;
    std::optional<Binding> binding;
};

TEST(WindowManagerBindings, AcceleratorsReadAsGSettingsWritesThem) {
    const AcceleratorCase cases[] = {
        {"<Super>Tab", Binding{kTab, kSuper}},
        {"<Primary><Alt>Left", Binding{kLeft, quint16(kCtrl | kAlt)}},
        {"<Control><Alt>Left", Binding{kLeft, quint16(kCtrl | kAlt)}},
        {"<Shift><Alt>Tab", Binding{kTab, quint16(kShift | kAlt)}},
        {"<Super>P", Binding{'p', kSuper}},      // one key, whichever case is written
        {"<Alt>Above_Tab", Binding{0x60, kAlt}},  // mutter's name for the key above Tab
        {"<Alt>F7", Binding{0xffc4, kAlt}},
        {"<Hyper>a", std::nullopt},  // no fixed modifier bit: cannot tell
        {"<Super>NoSuchKey", std::nullopt},
        {"<Super", std::nullopt},
        {"", std::nullopt},
    };
    for (const AcceleratorCase& c : cases)
        EXPECT_EQ(WindowManagerBindings::parseAccelerator(QString::fromUtf8(c.text)), c.binding) << c.text;
}

// A listing as mutter's settings print, in part: lists, a single string, disabled and empty ones,
// and mutter's other keys, of which only the overlay key counts.
TEST(WindowManagerBindings, AListingGivesTheBindingsAndTheOverlayKey) {
    const QByteArray listing =
        "org.gnome.desktop.wm.keybindings switch-applications ['<Super>Tab', '<Alt>Tab']\n"
        "org.gnome.desktop.wm.keybindings switch-to-workspace-left ['<Super>Page_Up', '<Control><Alt>Left']\n"
        "org.gnome.desktop.wm.keybindings begin-move @as []\n"
        "org.gnome.desktop.wm.keybindings show-desktop ['']\n"
        "org.gnome.mutter.keybindings toggle-tiled-left ['<Super>Left']\n"
        "org.gnome.mutter overlay-key 'Super_L'\n"
        "org.gnome.mutter locate-pointer-key 'Control_L'\n"
        "org.gnome.mutter experimental-features @as []\n";
    Snapshot snapshot;
    WindowManagerBindings::parseListing(listing, &snapshot);
    EXPECT_EQ(snapshot.modifierKeys, kSuper);
    EXPECT_EQ(snapshot.bindings.size(), 5);
    EXPECT_TRUE(WindowManagerBindings::keeps(snapshot, kTab, kAlt));
    EXPECT_FALSE(WindowManagerBindings::keeps(snapshot, kTab, quint16(kAlt | kShift)));
    EXPECT_TRUE(WindowManagerBindings::keeps(snapshot, kLeft, quint16(kCtrl | kAlt)));
    EXPECT_FALSE(WindowManagerBindings::keeps(snapshot, 'u', quint16(kCtrl | kAlt)));
    // The overlay key alone takes every Super combination, bound or not.
    EXPECT_TRUE(WindowManagerBindings::keeps(snapshot, 'x', kSuper));
    EXPECT_FALSE(WindowManagerBindings::keeps(snapshot, 'x', kCtrl));
}

// Only managers known to read these schemas are looked up; for the rest nothing can tell.
TEST(WindowManagerBindings, OnlyMutterAndGnomeShellAreLookedUp) {
    EXPECT_TRUE(WindowManagerBindings::schemasFor(QStringLiteral("Mutter")).contains("org.gnome.mutter.keybindings"));
    EXPECT_TRUE(
        WindowManagerBindings::schemasFor(QStringLiteral("GNOME Shell")).contains("org.gnome.shell.keybindings"));
    EXPECT_FALSE(WindowManagerBindings::schemasFor(QStringLiteral("Mutter")).contains("org.gnome.shell.keybindings"));
    for (const char* other : {"Openbox", "Xfwm4", "Metacity", "i3", "Mutter (Muffin)", ""})
        EXPECT_TRUE(WindowManagerBindings::schemasFor(QString::fromUtf8(other)).isEmpty()) << other;
}
}  // namespace
