#pragma once

// Services and interfaces more than one D-Bus backend calls.
namespace DBusNames {
inline constexpr const char* kLogin = "org.freedesktop.login1";
inline constexpr const char* kLoginPath = "/org/freedesktop/login1";
inline constexpr const char* kLoginManager = "org.freedesktop.login1.Manager";
inline constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
}  // namespace DBusNames
