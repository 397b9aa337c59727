/*
 * Pins the JSON form of the stored settings record: its two sets of defaults, the raw values
 * written for each enumeration, and how decoding copes with input it can't use. Most decoding
 * tests start from the record built by unusualSettings(), turn it into a JSON object, change one
 * or more keys, and pass it through decodeObject() to VaneSettings::decode(). The result carries
 * an optional record and a list of field names that couldn't be read, and the tests check both,
 * since a fallback can be silent or reported. The last two tests leave the blob aside and check
 * the enumeration helpers that the format rests on.
 */
#include "core/VaneSettings.h"
#include "support/JsonLiteral.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// A record with every field away from both default columns, so a fallback shows.
VaneSettings unusualSettings() {
    // Profile and onboarding here equal what a new install has, but differ from
    // missingKeyDefaults(), which is what decoding falls back to. A field added to the record
    // needs a value here that differs from its missing-key default, or a lost field would go
    // unnoticed.
    VaneSettings s;
    s.profile = UserProfile::student;
    s.hasCompletedOnboarding = false;
    s.theme = AppTheme::obsidianGlass;
    s.appIcon = AppIconChoice::light;
    s.autoKillOnSleep = false;
    s.autoKillOnBattery = true;
    s.autoKillOnBatteryLevel = true;
    s.batteryLevelThreshold = 35;
    s.notifyOnKill = false;
    s.notifyOnLongUptime = false;
    s.uptimeThresholdDays = 3;
    s.notifyOnHighEnergyUsage = false;
    s.notifyOnLowDiskSpace = false;
    s.notifyOnThermalPressure = false;
    s.enableClipboardHistory = false;
    s.clipboardMaxItems = 99;
    // This one is written as "Licznik aktywnych", so the encoding test also covers a raw value
    // that differs from the enumerator's name.
    s.menuBarDisplayMode = MenuBarDisplayMode::portCount;
    s.showSystemStats = true;
    s.collectSystemMetrics = false;
    // Two switches off and the other seven left at their default of true: enough to tell this menu
    // from the all-true fallback.
    s.miniMenu.localhost = false;
    s.miniMenu.sshServers = false;
    s.defaultBrowser = DefaultBrowserChoice::arc;
    s.ramDisplayMode = RAMDisplayMode::pressure;
    s.browserApplication = "firefox-esr.desktop";
    s.terminalApplication = "xterm.desktop";
    return s;
}

// Goes through serialized bytes, as a stored blob does, instead of handing over the object.
// toJson() indents by default, so decoding also has to accept whitespace that encode() doesn't
// write.
SettingsDecodeResult decodeObject(const QJsonObject& object) {
    return VaneSettings::decode(QJsonDocument(object).toJson());
}

} // namespace

// A default-constructed record stands for a new install, while missingKeyDefaults() stands for a
// stored blob that lacks a key. Mixing them up would send an existing user with a sparse blob back
// through onboarding as a student.
TEST(VaneSettings, NewInstallAndMissingKeyDefaultsDifferOnlyInProfileAndOnboarding) {
    const VaneSettings fresh;
    EXPECT_EQ(fresh.profile, UserProfile::student);
    EXPECT_FALSE(fresh.hasCompletedOnboarding);
    EXPECT_EQ(fresh.theme, AppTheme::classicDark);
    EXPECT_EQ(fresh.appIcon, AppIconChoice::dynamic);
    EXPECT_TRUE(fresh.autoKillOnSleep);
    EXPECT_FALSE(fresh.autoKillOnBattery);
    EXPECT_FALSE(fresh.autoKillOnBatteryLevel);
    EXPECT_EQ(fresh.batteryLevelThreshold, 20);
    EXPECT_TRUE(fresh.notifyOnKill);
    EXPECT_TRUE(fresh.notifyOnLongUptime);
    EXPECT_EQ(fresh.uptimeThresholdDays, 7);
    EXPECT_TRUE(fresh.notifyOnHighEnergyUsage);
    EXPECT_TRUE(fresh.notifyOnLowDiskSpace);
    EXPECT_TRUE(fresh.notifyOnThermalPressure);
    EXPECT_TRUE(fresh.enableClipboardHistory);
    EXPECT_EQ(fresh.clipboardMaxItems, 40);
    EXPECT_EQ(fresh.menuBarDisplayMode, MenuBarDisplayMode::smartPort);
    EXPECT_FALSE(fresh.showSystemStats);
    EXPECT_TRUE(fresh.collectSystemMetrics);
    // Compares against nine explicit trues, so a switch whose default turns to false fails here.
    EXPECT_EQ(fresh.miniMenu, (MiniMenuConfiguration{true, true, true, true, true, true, true, true, true}));
    EXPECT_EQ(fresh.defaultBrowser, DefaultBrowserChoice::system);
    EXPECT_EQ(fresh.ramDisplayMode, RAMDisplayMode::physical);

    // Built from the fresh record with two fields changed, so the equality below proves that no
    // other field differs between the two sets.
    VaneSettings expected = fresh;
    expected.profile = UserProfile::developer;
    expected.hasCompletedOnboarding = true;
    EXPECT_EQ(VaneSettings::missingKeyDefaults(), expected);

    // An empty blob and one of nulls are a developer who finished the wizard.
    QJsonObject nulls;
    // The keys come from toJson(), so a field added to the encoding is covered by the null case
    // without a change here.
    for (const QString& key : fresh.toJson().keys()) nulls.insert(key, QJsonValue::Null);
    for (const QJsonObject& blob : {QJsonObject(), nulls}) {
        const auto result = decodeObject(blob);
        ASSERT_TRUE(result.settings.has_value());
        EXPECT_EQ(*result.settings, expected);
        // Missing and null keys are normal input, not damage, so neither is reported.
        EXPECT_TRUE(result.unreadableFields.isEmpty());
    }
}

TEST(VaneSettings, EncodingWritesEveryKeyWithRawValues) {
    const QByteArray blob = unusualSettings().encode();
    // The stored form is compact JSON on a single line, unlike the indented text decodeObject()
    // produces.
    EXPECT_FALSE(blob.contains('\n'));
    const QJsonObject json = QJsonDocument::fromJson(blob).object();
    const QJsonObject expected{
        {"profile", "student"}, {"hasCompletedOnboarding", false}, {"theme", "obsidianGlass"},
        {"appIcon", "light"}, {"autoKillOnSleep", false}, {"autoKillOnBattery", true},
        {"autoKillOnBatteryLevel", true}, {"batteryLevelThreshold", 35}, {"notifyOnKill", false},
        {"notifyOnLongUptime", false}, {"uptimeThresholdDays", 3}, {"notifyOnHighEnergyUsage", false},
        {"notifyOnLowDiskSpace", false}, {"notifyOnThermalPressure", false}, {"enableClipboardHistory", false},
        {"clipboardMaxItems", 99}, {"menuBarDisplayMode", "Licznik aktywnych"}, {"showSystemStats", true},
        {"collectSystemMetrics", false},
        {"miniMenu", QJsonObject{{"systemMonitoring", true}, {"windowManagement", true}, {"clipboardHistory", true},
                                 {"keyboardCleaning", true}, {"quitProtection", true}, {"keepAwake", true},
                                 {"screenDimming", true}, {"localhost", false}, {"sshServers", false}}},
        {"defaultBrowser", "Arc"}, {"ramDisplayMode", "pressure"},
        {"browserApplication", "firefox-esr.desktop"}, {"terminalApplication", "xterm.desktop"},
    };
    // Whole objects are compared, so a missing key, an extra key or a changed raw value each fail.
    // Key order doesn't matter to this comparison.
    EXPECT_EQ(json, expected);

    // The Polish raw values go out exactly as written, in UTF-8.
    const QJsonObject fresh = QJsonDocument::fromJson(VaneSettings().encode()).object();
    EXPECT_EQ(fresh.value("menuBarDisplayMode").toString(), QString::fromUtf8("Port (np. :3000)"));
    // The system browser is a neutral word, not another system's browser.
    EXPECT_EQ(fresh.value("defaultBrowser").toString(), "system");
    // Counts top-level keys, with miniMenu and its nine switches as one. A new stored field has to
    // raise this number and join the expected object above.
    EXPECT_EQ(fresh.size(), 24);
}

TEST(VaneSettings, RoundTripKeepsEveryField) {
    // The new-install record matters here: its student profile and unfinished onboarding differ
    // from the missing-key defaults, so a key dropped by encode() would come back as developer and
    // finished.
    for (const VaneSettings& s : {VaneSettings(), VaneSettings::missingKeyDefaults(), unusualSettings()}) {
        const auto result = VaneSettings::decode(s.encode());
        ASSERT_TRUE(result.settings.has_value());
        EXPECT_EQ(*result.settings, s);
        EXPECT_TRUE(result.unreadableFields.isEmpty());
    }
}

// Theme never counts as unreadable in these cases: an unknown string, a wrong case or even a
// non-string gives classicDark without a report. "dark" is an accepted older spelling of
// obsidianGlass, but "Dark" isn't, because matching is case-sensitive.
TEST(VaneSettings, ThemeDecodingIsTolerant) {
    struct Case { const char* json; AppTheme theme; };
    const Case cases[] = {
        {R"("obsidianGlass")", AppTheme::obsidianGlass}, {R"("dark")", AppTheme::obsidianGlass},
        {R"("classicDark")", AppTheme::classicDark},     {R"("light")", AppTheme::classicDark},
        {R"("standard")", AppTheme::classicDark},        {R"("aurora")", AppTheme::classicDark},
        {R"("Dark")", AppTheme::classicDark},            {"5", AppTheme::classicDark},
        {"true", AppTheme::classicDark},                 {"{}", AppTheme::classicDark},
    };
    for (const auto& c : cases) {
        // The starting theme is obsidianGlass, so a classicDark result must come from decoding the
        // inserted value.
        QJsonObject blob = unusualSettings().toJson();
        blob.insert("theme", jsonValue(c.json));
        const auto result = decodeObject(blob);
        ASSERT_TRUE(result.settings.has_value()) << c.json;
        EXPECT_EQ(result.settings->theme, c.theme) << c.json;
        EXPECT_TRUE(result.unreadableFields.isEmpty()) << c.json;
        VaneSettings rest = *result.settings;
        // Puts the theme back so that one comparison shows every other field survived.
        rest.theme = unusualSettings().theme;
        EXPECT_EQ(rest, unusualSettings()) << c.json;
    }

    // A stored "dark" is written back in its current form.
    const auto legacy = VaneSettings::decode(R"({"theme":"dark"})");
    EXPECT_EQ(legacy.settings->toJson().value("theme"), QJsonValue("obsidianGlass"));
}

// Two kinds of bad value are told apart: an unknown string such as "sepia" quietly becomes
// dynamic, while a number or boolean also becomes dynamic but is listed as unreadable. The
// starting icon is light, so the fallback is visible.
TEST(VaneSettings, AppIconDecodingIsTolerantOfStringsOnly) {
    struct Case { const char* json; AppIconChoice icon; bool unreadable; };
    const Case cases[] = {
        {R"("light")", AppIconChoice::light, false},     {R"("dark")", AppIconChoice::dark, false},
        {R"("dynamic")", AppIconChoice::dynamic, false}, {R"("sepia")", AppIconChoice::dynamic, false},
        {R"("")", AppIconChoice::dynamic, false},        {"1", AppIconChoice::dynamic, true},
        {"false", AppIconChoice::dynamic, true},
    };
    for (const auto& c : cases) {
        QJsonObject blob = unusualSettings().toJson();
        blob.insert("appIcon", jsonValue(c.json));
        const auto result = decodeObject(blob);
        ASSERT_TRUE(result.settings.has_value()) << c.json;
        EXPECT_EQ(result.settings->appIcon, c.icon) << c.json;
        EXPECT_EQ(result.unreadableFields, c.unreadable ? QStringList{"appIcon"} : QStringList{}) << c.json;
        // A field far from the icon keeps its 99 instead of the default 40, so one bad value
        // doesn't reset the record.
        EXPECT_EQ(result.settings->clipboardMaxItems, 99) << c.json;
    }
}

// An unreadable field falls back to what a missing key reads as; the rest of the blob is kept
// and the field is named so the caller can keep the original before overwriting it.
TEST(VaneSettings, UnreadableFieldFallsBackAloneAndIsListed) {
    // Types are strict: 1 is no boolean, "20" no number and 20.5 no whole number. Enumerations
    // match the raw value alone, so the enumerator name "smartPort" fails. miniMenu is taken whole
    // or not at all: with one switch missing, null or of the wrong type, the false values beside
    // it are dropped too. A null inside miniMenu is therefore an error, although a null top-level
    // field reads as missing.
    struct Case { const char* key; const char* json; };
    const Case cases[] = {
        {"profile", R"("admin")"},
        {"profile", R"("Developer")"},
        {"profile", "1"},
        {"hasCompletedOnboarding", R"("yes")"},
        {"hasCompletedOnboarding", "1"},
        {"autoKillOnSleep", "0"},
        {"batteryLevelThreshold", R"("20")"},
        {"batteryLevelThreshold", "20.5"},
        {"uptimeThresholdDays", "true"},
        {"clipboardMaxItems", "[]"},
        {"menuBarDisplayMode", R"j("Port (e.g. :3000)")j"},
        {"menuBarDisplayMode", R"("smartPort")"},
        {"defaultBrowser", R"("Firefox")"},
        {"defaultBrowser", R"("macOS default")"},
        {"ramDisplayMode", R"("swap")"},
        {"browserApplication", "5"},
        {"terminalApplication", "[]"},
        {"miniMenu", "{}"},
        {"miniMenu", "true"},
        {"miniMenu", "[]"},
        {"miniMenu", R"({"systemMonitoring":false,"windowManagement":true,"clipboardHistory":true,)"
                     R"("keyboardCleaning":true,"quitProtection":true,"keepAwake":true,"screenDimming":true,)"
                     R"("localhost":false})"},
        {"miniMenu", R"({"systemMonitoring":false,"windowManagement":true,"clipboardHistory":true,)"
                     R"("keyboardCleaning":true,"quitProtection":true,"keepAwake":true,"screenDimming":true,)"
                     R"("localhost":false,"sshServers":"no"})"},
        {"miniMenu", R"({"systemMonitoring":false,"windowManagement":true,"clipboardHistory":true,)"
                     R"("keyboardCleaning":true,"quitProtection":true,"keepAwake":true,"screenDimming":true,)"
                     R"("localhost":false,"sshServers":null})"},
    };
    for (const auto& c : cases) {
        QJsonObject blob = unusualSettings().toJson();
        blob.remove(c.key);
        // The reference is the same blob decoded without the key, so the test needs no table of
        // fallback values.
        const auto withoutKey = decodeObject(blob);
        blob.insert(c.key, jsonValue(c.json));
        const auto result = decodeObject(blob);
        ASSERT_TRUE(result.settings.has_value()) << c.key << " " << c.json;
        EXPECT_EQ(*result.settings, *withoutKey.settings) << c.key << " " << c.json;
        // Guards the comparison above: if the starting value equalled the fallback, the case would
        // pass whether or not the bad value was rejected.
        EXPECT_NE(*result.settings, unusualSettings()) << c.key << " " << c.json;
        EXPECT_EQ(result.unreadableFields, QStringList{c.key}) << c.json;
    }
}

TEST(VaneSettings, SeveralUnreadableFieldsAreListedInFieldOrder) {
    QJsonObject blob = unusualSettings().toJson();
    // Inserted as miniMenu, profile, batteryLevelThreshold, while QJsonObject keeps keys sorted by
    // name. The expected list matches neither order, so it can only follow the order of the
    // record's fields.
    blob.insert("miniMenu", QJsonObject());
    blob.insert("profile", "admin");
    blob.insert("batteryLevelThreshold", "high");
    const auto result = decodeObject(blob);
    ASSERT_TRUE(result.settings.has_value());
    EXPECT_EQ(result.unreadableFields, QStringList({"profile", "batteryLevelThreshold", "miniMenu"}));
    // Each bad field takes its missing-key default, hence developer and not the student of a new
    // install; the last two checks show good fields are kept.
    EXPECT_EQ(result.settings->profile, UserProfile::developer);
    EXPECT_EQ(result.settings->batteryLevelThreshold, 20);
    EXPECT_EQ(result.settings->miniMenu, MiniMenuConfiguration());
    EXPECT_EQ(result.settings->clipboardMaxItems, 99);
    EXPECT_EQ(result.settings->defaultBrowser, DefaultBrowserChoice::arc);
}

// Decoding checks types, not ranges: -5 percent, zero items and 100000 days come back unchanged
// and unreported, so code using these numbers can't assume sensible limits. The unknown key
// "future" is ignored without a report.
TEST(VaneSettings, StoredValuesAreTakenAsTheyAre) {
    const auto result = VaneSettings::decode(
        R"({"batteryLevelThreshold":-5,"clipboardMaxItems":0,"uptimeThresholdDays":100000,"future":{"x":1}})");
    ASSERT_TRUE(result.settings.has_value());
    EXPECT_EQ(result.settings->batteryLevelThreshold, -5);
    EXPECT_EQ(result.settings->clipboardMaxItems, 0);
    EXPECT_EQ(result.settings->uptimeThresholdDays, 100000);
    EXPECT_TRUE(result.unreadableFields.isEmpty());
    // The member's own initial value is false, so true shows that null takes the missing-key
    // default.
    EXPECT_EQ(VaneSettings::decode(R"({"hasCompletedOnboarding":null})").settings->hasCompletedOnboarding, true);
    EXPECT_EQ(VaneSettings::decode(R"({"menuBarDisplayMode":"Tylko ikona"})").settings->menuBarDisplayMode,
              MenuBarDisplayMode::iconOnly);
}

// Files written before the neutral value named the system default browser in words of another
// system: they read as the system default, whole, and are written back with the neutral value.
TEST(VaneSettings, AnOlderFilesSystemBrowserReadsAsTheSystemDefault) {
    QJsonObject blob = unusualSettings().toJson();
    // This exact text is recognised, whereas the English "macOS default" in the unreadable cases
    // above is rejected and reported.
    blob.insert("defaultBrowser", QString::fromUtf8("Domyślna macOS"));
    const auto result = decodeObject(blob);
    ASSERT_TRUE(result.settings.has_value());
    EXPECT_TRUE(result.unreadableFields.isEmpty()) << result.unreadableFields.join(',').toStdString();
    EXPECT_EQ(result.settings->defaultBrowser, DefaultBrowserChoice::system);
    VaneSettings expected = unusualSettings();
    expected.defaultBrowser = DefaultBrowserChoice::system;
    EXPECT_EQ(*result.settings, expected);
    // Encoding the decoded record is what moves the file to the neutral value; nothing of the
    // older text is kept in it.
    EXPECT_EQ(QJsonDocument::fromJson(result.settings->encode()).object().value("defaultBrowser").toString(), "system");
}

// Covers empty input, plain text, arrays (even one holding a valid object), bare scalars, a string
// that merely contains "{}", and an object cut off before its closing brace. None gives a partly
// filled record. The list stays empty, so a caller must test settings to notice this failure; an
// empty object, by contrast, decodes to the missing-key defaults.
TEST(VaneSettings, BlobThatIsNotAJsonObjectGivesNoSettings) {
    for (const char* blob : {"", "not json", "[]", R"([{"profile":"developer"}])", "5", "null", R"("{}")",
                             R"({"profile":"developer")"}) {
        const auto result = VaneSettings::decode(blob);
        EXPECT_FALSE(result.settings.has_value()) << blob;
        EXPECT_TRUE(result.unreadableFields.isEmpty()) << blob;
    }
}

TEST(VaneSettingsEnumerations, RawValuesConvertBothWaysInDeclarationOrder) {
    // The enumeration type is deduced from the list passed in, so one lambda serves all six
    // enumerations.
    auto check = [](auto cases, const QStringList& raws) {
        using E = typename decltype(cases)::value_type;
        // Must stop before the loop, which indexes both lists by the same counter. A fatal
        // assertion returns from this lambda alone, so the checks for the other enumerations still
        // run.
        ASSERT_EQ(cases.size(), raws.size());
        for (int i = 0; i < raws.size(); ++i) {
            EXPECT_EQ(rawValue(cases[i]), raws[i]);
            EXPECT_EQ(fromRawValue<E>(raws[i]), cases[i]) << raws[i].toStdString();
            // Every raw value in use has a lower-case letter, so its upper-case form is a
            // different string: "Arc" becomes "ARC" and must not convert.
            EXPECT_FALSE(fromRawValue<E>(raws[i].toUpper()).has_value()) << raws[i].toStdString();
        }
        EXPECT_FALSE(fromRawValue<E>(QString()).has_value());
    };
    check(allCases<UserProfile>(), {"developer", "student"});
    check(allCases<AppTheme>(), {"obsidianGlass", "classicDark"});
    check(allCases<AppIconChoice>(), {"dynamic", "light", "dark"});
    // These strings are stored data as well as readable text. Rewording or translating one would
    // make existing blobs report menuBarDisplayMode as unreadable.
    check(allCases<MenuBarDisplayMode>(),
          {QString::fromUtf8("Tylko ikona"), QString::fromUtf8("Port (np. :3000)"), QString::fromUtf8("Licznik aktywnych")});
    check(allCases<DefaultBrowserChoice>(), {"system", "Google Chrome", "Arc", "Safari"});
    check(allCases<RAMDisplayMode>(), {"physical", "pressure"});

    // Names the enumerators directly, since the checks above would still pass if two enumerators
    // and their raw values were swapped together.
    EXPECT_EQ(allCases<UserProfile>(), QList<UserProfile>({UserProfile::developer, UserProfile::student}));
    EXPECT_EQ(allCases<DefaultBrowserChoice>().first(), DefaultBrowserChoice::system);
}

TEST(VaneSettingsEnumerations, FixedMembers) {
    EXPECT_TRUE(includesDeveloperTools(UserProfile::developer));
    EXPECT_FALSE(includesDeveloperTools(UserProfile::student));
    EXPECT_EQ(resourceImageName(AppIconChoice::dynamic), "AppIcon-dynamic");
    EXPECT_EQ(resourceImageName(AppIconChoice::light), "AppIcon-light");
    EXPECT_EQ(resourceImageName(AppIconChoice::dark), "AppIcon-dark");
    // Runs over allCases(), so an added icon is held to the same rule.
    for (AppIconChoice icon : allCases<AppIconChoice>()) EXPECT_EQ(id(icon), rawValue(icon));
    // The system choice is left out, so this test doesn't tie its title to the stored word
    // "system".
    for (DefaultBrowserChoice b : {DefaultBrowserChoice::chrome, DefaultBrowserChoice::arc, DefaultBrowserChoice::safari})
        EXPECT_EQ(title(b), rawValue(b));
}
