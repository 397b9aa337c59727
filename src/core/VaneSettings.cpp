/*
 * Converts the application's settings to and from JSON and words their choices for the interface.
 * One table for each enumeration ties its cases to the stored strings; rawValue, fromRawValue and
 * allCases are thin layers over those tables. Saving goes from encode through toJson, loading from
 * decode through fromJson, where each key is read on its own and the keys that failed are returned
 * beside the settings. Theme and icon are loaded by tolerant readers instead of their tables, so
 * old or unknown names still give a usable choice.
 */
#include "core/VaneSettings.h"

#include "core/JsonCoding.h"
#include "core/Localization.h"
#include "core/RawValueTable.h"

#include <utility>

namespace {

// The strings in these tables are written into saved settings, so changing one cuts the link to
// values already saved. The order of the lines is the order allCases returns. A case left out of
// its table would be saved as an empty string.
constexpr auto userProfiles = rawValueTable<UserProfile>({
    {UserProfile::developer, "developer"},
    {UserProfile::student, "student"},
});

// Loading does not consult this table: tolerantAppTheme compares with its own literals. A theme
// added only here would be saved under its name and read back as classicDark.
constexpr auto appThemes = rawValueTable<AppTheme>({
    {AppTheme::obsidianGlass, "obsidianGlass"},
    {AppTheme::classicDark, "classicDark"},
});

// As with themes, loading uses tolerantAppIconChoice, so a new icon needs a branch there too;
// otherwise it reads back as dynamic. These strings also end the image names built by
// resourceImageName.
constexpr auto appIcons = rawValueTable<AppIconChoice>({
    {AppIconChoice::dynamic, "dynamic"},
    {AppIconChoice::light, "light"},
    {AppIconChoice::dark, "dark"},
});

// These are stored identifiers although they look like interface text. The words shown come from
// title, which already differs for iconOnly, so a change of wording belongs there and not here.
constexpr auto menuBarModes = rawValueTable<MenuBarDisplayMode>({
    {MenuBarDisplayMode::iconOnly, "Tylko ikona"},
    {MenuBarDisplayMode::smartPort, "Port (np. :3000)"},
    {MenuBarDisplayMode::portCount, "Licznik aktywnych"},
});

// Except for "system", these strings serve twice: they are saved, and title shows them to the user
// as they stand.
constexpr auto browsers = rawValueTable<DefaultBrowserChoice>({
    {DefaultBrowserChoice::system, "system"},
    {DefaultBrowserChoice::chrome, "Google Chrome"},
    {DefaultBrowserChoice::arc, "Arc"},
    {DefaultBrowserChoice::safari, "Safari"},
});

constexpr auto ramModes = rawValueTable<RAMDisplayMode>({
    {RAMDisplayMode::physical, "physical"},
    {RAMDisplayMode::pressure, "pressure"},
});

// Reads a string and maps it through one table; any other value is unreadable.
template <typename E>
std::optional<E> readRaw(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    // Goes through fromRawValue and not straight to a table, so that the older browser name
    // handled there is accepted when settings are loaded.
    return fromRawValue<E>(value.toString());
}

// Wraps the plain result in an optional, the form the other readers passed to orDefault have. It
// never returns an empty one, so no theme value counts as unreadable.
std::optional<AppTheme> readTheme(const QJsonValue& value) { return tolerantAppTheme(value); }

} // namespace

QString rawValue(UserProfile value) { return userProfiles.raw(value); }
QString rawValue(AppTheme value) { return appThemes.raw(value); }
QString rawValue(AppIconChoice value) { return appIcons.raw(value); }
QString rawValue(MenuBarDisplayMode value) { return menuBarModes.raw(value); }
QString rawValue(DefaultBrowserChoice value) { return browsers.raw(value); }
QString rawValue(RAMDisplayMode value) { return ramModes.raw(value); }

template <> std::optional<UserProfile> fromRawValue<UserProfile>(const QString& raw) { return userProfiles.parse(raw); }
// Strict, unlike tolerantAppTheme: "dark" gives no value here but obsidianGlass there.
template <> std::optional<AppTheme> fromRawValue<AppTheme>(const QString& raw) { return appThemes.parse(raw); }
template <> std::optional<AppIconChoice> fromRawValue<AppIconChoice>(const QString& raw) { return appIcons.parse(raw); }
template <> std::optional<MenuBarDisplayMode> fromRawValue<MenuBarDisplayMode>(const QString& raw) { return menuBarModes.parse(raw); }
// The old name is only read, never written: a file holding it loads as system, and the next toJson
// stores "system". It stays out of the table because raw returns the first entry for a case and
// cases would list system twice.
template <> std::optional<DefaultBrowserChoice> fromRawValue<DefaultBrowserChoice>(const QString& raw) {
    // Settings written before the neutral value stored the system default under this name.
    if (raw == QString::fromUtf8("Domyślna macOS")) return DefaultBrowserChoice::system;
    return browsers.parse(raw);
}
template <> std::optional<RAMDisplayMode> fromRawValue<RAMDisplayMode>(const QString& raw) { return ramModes.parse(raw); }

// Callers get the cases in table order, so moving a table line reorders whatever is built from
// these lists.
template <> QList<UserProfile> allCases<UserProfile>() { return userProfiles.cases(); }
template <> QList<AppTheme> allCases<AppTheme>() { return appThemes.cases(); }
template <> QList<AppIconChoice> allCases<AppIconChoice>() { return appIcons.cases(); }
template <> QList<MenuBarDisplayMode> allCases<MenuBarDisplayMode>() { return menuBarModes.cases(); }
template <> QList<DefaultBrowserChoice> allCases<DefaultBrowserChoice>() { return browsers.cases(); }
template <> QList<RAMDisplayMode> allCases<RAMDisplayMode>() { return ramModes.cases(); }

// The switch has no default label, so a compiler that checks switches over enumerations can point
// out a case without a title. The empty string after it serves a value outside the enumeration.
QString title(UserProfile value) {
    switch (value) {
    case UserProfile::developer: return locDirect(QStringLiteral("Programista"), QStringLiteral("Developer"));
    case UserProfile::student: return locDirect(QStringLiteral("Student"), QStringLiteral("Student"));
    }
    return {};
}

QString subtitle(UserProfile value) {
    switch (value) {
    case UserProfile::developer:
        return locDirect(QStringLiteral("Wszystko ze Studenta oraz projekty i serwery lokalne"),
                         QStringLiteral("Everything in Student, plus projects and local servers"));
    case UserProfile::student:
        return locDirect(QStringLiteral("Okna, schowek i codzienne narzędzia pulpitu"),
                         QStringLiteral("Windows, clipboard, and everyday desktop tools"));
    }
    return {};
}

// Compares with the one profile that has the tools, so a profile added later goes without them
// until it is named here.
bool includesDeveloperTools(UserProfile value) { return value == UserProfile::developer; }

QString title(AppIconChoice value) {
    switch (value) {
    case AppIconChoice::dynamic:
        return locDirect(QStringLiteral("Dynamiczna (jasna lub ciemna)"), QStringLiteral("Dynamic (light or dark)"));
    case AppIconChoice::light:
        return locDirect(QStringLiteral("Jasne szkło"), QStringLiteral("Light Glass"));
    case AppIconChoice::dark:
        return locDirect(QStringLiteral("Ciemne szkło"), QStringLiteral("Dark Glass"));
    }
    return {};
}

QString subtitle(AppIconChoice value) {
    switch (value) {
    case AppIconChoice::dynamic:
        return locDirect(QStringLiteral("Dopasowuje się automatycznie do jasnego i ciemnego motywu pulpitu."),
                         QStringLiteral("Adapts automatically to the desktop's light and dark theme."));
    case AppIconChoice::light:
        return locDirect(QStringLiteral("Krystaliczna tafla z jasnymi, srebrnymi ramkami."),
                         QStringLiteral("Crystal clear tile with bright silver frames."));
    case AppIconChoice::dark:
        return locDirect(QStringLiteral("Ciemna tafla szkła z chłodnymi grafitowymi refleksami."),
                         QStringLiteral("Dark glass tile with cool graphite reflections."));
    }
    return {};
}

// The dark icon gives "AppIcon-dark". The image resources must be named after the stored strings,
// and renaming either side alone breaks the match.
QString resourceImageName(AppIconChoice value) { return QStringLiteral("AppIcon-") + rawValue(value); }

QString id(AppIconChoice value) { return rawValue(value); }

QString title(MenuBarDisplayMode value) {
    switch (value) {
    // The tray has no text beside its icon here: the choice words what its tooltip adds to the name.
    case MenuBarDisplayMode::iconOnly: return locDirect(QStringLiteral("Tylko nazwa"), QStringLiteral("Name only"));
    case MenuBarDisplayMode::smartPort:
        return locDirect(QStringLiteral("Port (np. :3000)"), QStringLiteral("Port (e.g. :3000)"));
    case MenuBarDisplayMode::portCount:
        return locDirect(QStringLiteral("Licznik aktywnych"), QStringLiteral("Active count"));
    }
    return {};
}

QString title(DefaultBrowserChoice value) {
    // Only this choice needs translating: its stored string "system" is an identifier, whereas
    // chrome's "Google Chrome" can be shown as it is.
    if (value == DefaultBrowserChoice::system)
        return locDirect(QStringLiteral("Domyślna systemu"), QStringLiteral("System default"));
    return rawValue(value); // the browser's own name, the same in both languages
}

// Gives a theme for whatever the JSON holds: "dark" and "obsidianGlass" give obsidianGlass, while
// "light", an unknown name, a number or null gives classicDark.
AppTheme tolerantAppTheme(const QJsonValue& value) {
    // A value that is not a string is replaced by a name that falls through to the last return.
    const QString raw = value.isString() ? value.toString() : QStringLiteral("classicDark");
    if (raw == QLatin1String("obsidianGlass") || raw == QLatin1String("dark")) return AppTheme::obsidianGlass;
    return AppTheme::classicDark;
}

// Tolerant of unknown names but not of other types: "blue" gives dynamic, while 5 gives no value
// and so counts as unreadable to the caller.
std::optional<AppIconChoice> tolerantAppIconChoice(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    const QString raw = value.toString();
    if (raw == QLatin1String("light")) return AppIconChoice::light;
    if (raw == QLatin1String("dark")) return AppIconChoice::dark;
    return AppIconChoice::dynamic;
}

// The keys must match those in fromJson below, which requires all nine.
QJsonObject MiniMenuConfiguration::toJson() const {
    return {
        {QStringLiteral("systemMonitoring"), systemMonitoring},
        {QStringLiteral("windowManagement"), windowManagement},
        {QStringLiteral("clipboardHistory"), clipboardHistory},
        {QStringLiteral("keyboardCleaning"), keyboardCleaning},
        {QStringLiteral("quitProtection"), quitProtection},
        {QStringLiteral("keepAwake"), keepAwake},
        {QStringLiteral("screenDimming"), screenDimming},
        {QStringLiteral("localhost"), localhost},
        {QStringLiteral("sshServers"), sshServers},
    };
}

// Takes the menu whole or not at all. The values are read into a local copy, which is returned
// only if the reader met no problem, so a caller never sees a half-filled menu.
std::optional<MiniMenuConfiguration> MiniMenuConfiguration::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    JsonCoding::RecordReader in(value.toObject());
    MiniMenuConfiguration m;
    in.required(QStringLiteral("systemMonitoring"), m.systemMonitoring, JsonCoding::readBool);
    in.required(QStringLiteral("windowManagement"), m.windowManagement, JsonCoding::readBool);
    in.required(QStringLiteral("clipboardHistory"), m.clipboardHistory, JsonCoding::readBool);
    in.required(QStringLiteral("keyboardCleaning"), m.keyboardCleaning, JsonCoding::readBool);
    in.required(QStringLiteral("quitProtection"), m.quitProtection, JsonCoding::readBool);
    in.required(QStringLiteral("keepAwake"), m.keepAwake, JsonCoding::readBool);
    in.required(QStringLiteral("screenDimming"), m.screenDimming, JsonCoding::readBool);
    in.required(QStringLiteral("localhost"), m.localhost, JsonCoding::readBool);
    in.required(QStringLiteral("sshServers"), m.sshServers, JsonCoding::readBool);
    // Checked once after the last key, as the reader remembers failures. A menu with eight good
    // switches and one bad one is dropped entirely, and the settings reader then treats "miniMenu"
    // as a single unreadable key.
    if (!in.ok()) return std::nullopt;
    return m;
}

// The values for keys absent from saved settings, which need not equal those of a newly made
// VaneSettings. Saved settings without "hasCompletedOnboarding" count as having completed it, and
// those without "profile" get the developer one.
VaneSettings VaneSettings::missingKeyDefaults() {
    VaneSettings s;
    s.profile = UserProfile::developer;
    s.hasCompletedOnboarding = true;
    return s;
}

// Writes every key that fromJson reads, including those that hold default values. A new field
// needs a line in both; with a line only here it would be saved but ignored on loading.
QJsonObject VaneSettings::toJson() const {
    return {
        {QStringLiteral("profile"), rawValue(profile)},
        {QStringLiteral("hasCompletedOnboarding"), hasCompletedOnboarding},
        {QStringLiteral("theme"), rawValue(theme)},
        {QStringLiteral("appIcon"), rawValue(appIcon)},
        {QStringLiteral("autoKillOnSleep"), autoKillOnSleep},
        {QStringLiteral("autoKillOnBattery"), autoKillOnBattery},
        {QStringLiteral("autoKillOnBatteryLevel"), autoKillOnBatteryLevel},
        {QStringLiteral("batteryLevelThreshold"), batteryLevelThreshold},
        {QStringLiteral("notifyOnKill"), notifyOnKill},
        {QStringLiteral("notifyOnLongUptime"), notifyOnLongUptime},
        {QStringLiteral("uptimeThresholdDays"), uptimeThresholdDays},
        {QStringLiteral("notifyOnHighEnergyUsage"), notifyOnHighEnergyUsage},
        {QStringLiteral("notifyOnLowDiskSpace"), notifyOnLowDiskSpace},
        {QStringLiteral("notifyOnThermalPressure"), notifyOnThermalPressure},
        {QStringLiteral("enableClipboardHistory"), enableClipboardHistory},
        {QStringLiteral("clipboardMaxItems"), clipboardMaxItems},
        {QStringLiteral("menuBarDisplayMode"), rawValue(menuBarDisplayMode)},
        {QStringLiteral("showSystemStats"), showSystemStats},
        {QStringLiteral("collectSystemMetrics"), collectSystemMetrics},
        {QStringLiteral("miniMenu"), miniMenu.toJson()},
        {QStringLiteral("defaultBrowser"), rawValue(defaultBrowser)},
        {QStringLiteral("ramDisplayMode"), rawValue(ramDisplayMode)},
        {QStringLiteral("browserApplication"), browserApplication},
        {QStringLiteral("terminalApplication"), terminalApplication},
    };
}

QByteArray VaneSettings::encode() const { return JsonCoding::compact(toJson()); }

SettingsDecodeResult VaneSettings::decode(const QByteArray& json) {
    const auto object = JsonCoding::parseObject(json);
    // Bytes that do not parse as a JSON object end here with a default result, without reaching
    // fromJson. An empty object does go on, and there takes the defaults for missing keys.
    if (!object) return {};
    return fromJson(*object);
}

// Reads the keys independently, so that one bad value does not cost the user the other settings.
// Keys not named here are not copied into the result, so a later toJson does not write them back.
SettingsDecodeResult VaneSettings::fromJson(const QJsonObject& object) {
    using namespace JsonCoding;
    // Supplies the fallback for each key below. Using a plain VaneSettings instead would lose the
    // profile and onboarding values set for older saves.
    const VaneSettings d = missingKeyDefaults();
    VaneSettings s;
    RecordReader in(object);
    in.orDefault(QStringLiteral("profile"), s.profile, readRaw<UserProfile>, d.profile);
    in.orDefault(QStringLiteral("hasCompletedOnboarding"), s.hasCompletedOnboarding, readBool, d.hasCompletedOnboarding);
    in.orDefault(QStringLiteral("theme"), s.theme, readTheme, d.theme);
    // An unknown icon name becomes dynamic inside the reader; the fallback matters only when the
    // reader gives no value or the key is absent.
    in.orDefault(QStringLiteral("appIcon"), s.appIcon, tolerantAppIconChoice, d.appIcon);
    in.orDefault(QStringLiteral("autoKillOnSleep"), s.autoKillOnSleep, readBool, d.autoKillOnSleep);
    in.orDefault(QStringLiteral("autoKillOnBattery"), s.autoKillOnBattery, readBool, d.autoKillOnBattery);
    in.orDefault(QStringLiteral("autoKillOnBatteryLevel"), s.autoKillOnBatteryLevel, readBool, d.autoKillOnBatteryLevel);
    in.orDefault(QStringLiteral("batteryLevelThreshold"), s.batteryLevelThreshold, readInt64, d.batteryLevelThreshold);
    in.orDefault(QStringLiteral("notifyOnKill"), s.notifyOnKill, readBool, d.notifyOnKill);
    in.orDefault(QStringLiteral("notifyOnLongUptime"), s.notifyOnLongUptime, readBool, d.notifyOnLongUptime);
    in.orDefault(QStringLiteral("uptimeThresholdDays"), s.uptimeThresholdDays, readInt64, d.uptimeThresholdDays);
    in.orDefault(QStringLiteral("notifyOnHighEnergyUsage"), s.notifyOnHighEnergyUsage, readBool, d.notifyOnHighEnergyUsage);
    in.orDefault(QStringLiteral("notifyOnLowDiskSpace"), s.notifyOnLowDiskSpace, readBool, d.notifyOnLowDiskSpace);
    in.orDefault(QStringLiteral("notifyOnThermalPressure"), s.notifyOnThermalPressure, readBool, d.notifyOnThermalPressure);
    in.orDefault(QStringLiteral("enableClipboardHistory"), s.enableClipboardHistory, readBool, d.enableClipboardHistory);
    in.orDefault(QStringLiteral("clipboardMaxItems"), s.clipboardMaxItems, readInt64, d.clipboardMaxItems);
    in.orDefault(QStringLiteral("menuBarDisplayMode"), s.menuBarDisplayMode, readRaw<MenuBarDisplayMode>, d.menuBarDisplayMode);
    in.orDefault(QStringLiteral("showSystemStats"), s.showSystemStats, readBool, d.showSystemStats);
    in.orDefault(QStringLiteral("collectSystemMetrics"), s.collectSystemMetrics, readBool, d.collectSystemMetrics);
    // The nested menu has one fallback as a whole: its switches are not filled in one by one from
    // the defaults.
    in.orDefault(QStringLiteral("miniMenu"), s.miniMenu, MiniMenuConfiguration::fromJson, d.miniMenu);
    // With "Domyślna macOS" stored, readRaw passes the string to fromRawValue, which returns
    // system, so the key does not fail.
    in.orDefault(QStringLiteral("defaultBrowser"), s.defaultBrowser, readRaw<DefaultBrowserChoice>, d.defaultBrowser);
    in.orDefault(QStringLiteral("ramDisplayMode"), s.ramDisplayMode, readRaw<RAMDisplayMode>, d.ramDisplayMode);
    in.orDefault(QStringLiteral("browserApplication"), s.browserApplication, readString, d.browserApplication);
    in.orDefault(QStringLiteral("terminalApplication"), s.terminalApplication, readString, d.terminalApplication);
    // The settings come back even when some keys failed, and the list of those keys lets the
    // caller tell a full read from a partial one. The move is written out because a local named
    // inside braces would otherwise be copied.
    return {std::move(s), in.failedKeys()};
}
