#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Enumerations of the settings. Their raw values are what is stored; some are Polish texts and
// are stored exactly as written. Display texts are picked with locDirect() when read.
enum class UserProfile { developer, student };
enum class AppTheme { obsidianGlass, classicDark };
enum class AppIconChoice { dynamic, light, dark };
enum class MenuBarDisplayMode { iconOnly, smartPort, portCount };
enum class DefaultBrowserChoice { system, chrome, arc, safari };
enum class RAMDisplayMode { physical, pressure };

QString rawValue(UserProfile value);
QString rawValue(AppTheme value);
QString rawValue(AppIconChoice value);
QString rawValue(MenuBarDisplayMode value);
QString rawValue(DefaultBrowserChoice value);
QString rawValue(RAMDisplayMode value);

// Exact raw values only; no value for any other string.
template <typename E> std::optional<E> fromRawValue(const QString& raw);
template <> std::optional<UserProfile> fromRawValue<UserProfile>(const QString& raw);
template <> std::optional<AppTheme> fromRawValue<AppTheme>(const QString& raw);
template <> std::optional<AppIconChoice> fromRawValue<AppIconChoice>(const QString& raw);
template <> std::optional<MenuBarDisplayMode> fromRawValue<MenuBarDisplayMode>(const QString& raw);
template <> std::optional<DefaultBrowserChoice> fromRawValue<DefaultBrowserChoice>(const QString& raw);
template <> std::optional<RAMDisplayMode> fromRawValue<RAMDisplayMode>(const QString& raw);

// Every case in declaration order, the order pickers show.
template <typename E> QList<E> allCases();
template <> QList<UserProfile> allCases<UserProfile>();
template <> QList<AppTheme> allCases<AppTheme>();
template <> QList<AppIconChoice> allCases<AppIconChoice>();
template <> QList<MenuBarDisplayMode> allCases<MenuBarDisplayMode>();
template <> QList<DefaultBrowserChoice> allCases<DefaultBrowserChoice>();
template <> QList<RAMDisplayMode> allCases<RAMDisplayMode>();

QString title(UserProfile value);
QString subtitle(UserProfile value);
bool includesDeveloperTools(UserProfile value);

QString title(AppIconChoice value);
QString subtitle(AppIconChoice value);
QString resourceImageName(AppIconChoice value); // "AppIcon-dynamic", …
QString id(AppIconChoice value);                // its raw value

QString title(MenuBarDisplayMode value);
QString title(DefaultBrowserChoice value);

// Tolerant stored forms: a theme never fails ("dark" and "obsidianGlass" give obsidianGlass,
// anything else classicDark); an icon needs a string ("light", "dark", anything else dynamic).
AppTheme tolerantAppTheme(const QJsonValue& value);
std::optional<AppIconChoice> tolerantAppIconChoice(const QJsonValue& value);

// Which sections the drop-down panel shows; all on by default.
struct MiniMenuConfiguration {
    bool systemMonitoring = true;
    bool windowManagement = true;
    bool clipboardHistory = true;
    bool keyboardCleaning = true;
    bool quitProtection = true;
    bool keepAwake = true;
    bool screenDimming = true;
    bool localhost = true;
    bool sshServers = true;

    QJsonObject toJson() const;
    // All nine flags must be present Bools: there are no per-flag defaults.
    static std::optional<MiniMenuConfiguration> fromJson(const QJsonValue& value);

    bool operator==(const MiniMenuConfiguration&) const = default;
};

struct SettingsDecodeResult;

// The application's settings. A value-initialised record holds the new-install values;
// missingKeyDefaults() holds what a stored blob's absent keys read as.
struct VaneSettings {
    UserProfile profile = UserProfile::student;
    bool hasCompletedOnboarding = false;
    AppTheme theme = AppTheme::classicDark;
    AppIconChoice appIcon = AppIconChoice::dynamic;
    bool autoKillOnSleep = true;
    bool autoKillOnBattery = false;
    bool autoKillOnBatteryLevel = false;
    qint64 batteryLevelThreshold = 20; // percent
    bool notifyOnKill = true;
    bool notifyOnLongUptime = true;
    qint64 uptimeThresholdDays = 7;
    bool notifyOnHighEnergyUsage = true;
    bool notifyOnLowDiskSpace = true;
    bool notifyOnThermalPressure = true;
    bool enableClipboardHistory = true;
    qint64 clipboardMaxItems = 40;
    MenuBarDisplayMode menuBarDisplayMode = MenuBarDisplayMode::smartPort;
    bool showSystemStats = false;
    bool collectSystemMetrics = true;
    MiniMenuConfiguration miniMenu;
    DefaultBrowserChoice defaultBrowser = DefaultBrowserChoice::system;
    RAMDisplayMode ramDisplayMode = RAMDisplayMode::physical;
    // Installed applications picked by their desktop-file ids ("firefox-esr.desktop"); empty: the
    // browser `defaultBrowser` names, and the system's terminal.
    QString browserApplication;
    QString terminalApplication;

    // A stored blob without these keys belongs to a developer who finished the wizard.
    static VaneSettings missingKeyDefaults();

    // Every key is written, enumerations as raw values.
    QJsonObject toJson() const;
    QByteArray encode() const; // compact JSON

    // A field that cannot be read takes its missing-key value and is named in unreadableFields;
    // only bytes that are not a JSON object give no settings.
    static SettingsDecodeResult decode(const QByteArray& json);
    static SettingsDecodeResult fromJson(const QJsonObject& object);

    bool operator==(const VaneSettings&) const = default;
};

struct SettingsDecodeResult {
    std::optional<VaneSettings> settings;
    QStringList unreadableFields; // JSON keys, in field order
};
