// The quit protection's stored choices: what each stored value loads as, what every assignment
// writes, and which applications are protected.
#include "quit/LiveQuitProtectionPreferences.h"
#include "support/FakeDefaults.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// Builds the expected JSON list in the order given, so comparing it with a stored value checks the
// order of the ids as well as their presence.
QJsonArray array(const QStringList& list) { return QJsonArray::fromStringList(list); }

TEST(QuitProtectionPreferences, NothingStoredGivesTheDefaultsAndWritesNothing) {
    FakeDefaults defaults;
    int calls = 0;
    LiveQuitProtectionPreferences prefs(&defaults);
    // Connected once the constructor has returned, so this counts only signals raised while the
    // getters below are read. What the constructor itself might store is covered by the write
    // counter.
    QObject::connect(&prefs, &QuitProtectionPreferences::configChanged, [&] { ++calls; });
    EXPECT_TRUE(prefs.enabled());
    EXPECT_EQ(prefs.scope(), QuitProtectionScope::selectedOnly);
    EXPECT_EQ(prefs.mode(), QuitProtectionMode::hold);
    EXPECT_DOUBLE_EQ(prefs.holdDurationMs(), 800);
    EXPECT_DOUBLE_EQ(prefs.doublePressIntervalMs(), 600);
    EXPECT_EQ(prefs.targetIds(), LiveQuitProtectionPreferences::defaultTargetIds());
    // The size is pinned on its own because the comparison above takes both sides from the same
    // default list and would still pass if that list became empty.
    EXPECT_EQ(prefs.targetIds().size(), 13);
    EXPECT_TRUE(prefs.showFeedbackHUD());
    EXPECT_FALSE(prefs.useEnglishHUDText());
    EXPECT_EQ(defaults.writes, 0);
    EXPECT_EQ(calls, 0);
}

TEST(QuitProtectionPreferences, StoredValuesLoadByTypeAndMistypedOnesFallBack) {
    struct Case {
        const char* key;
        QJsonValue stored;
        // A predicate instead of an expected value, since the getters return bools, enums, doubles
        // and lists, and one table has to hold them all.
        std::function<bool(const LiveQuitProtectionPreferences&)> loaded;
    };
    using P = const LiveQuitProtectionPreferences&;
    // A value of the wrong JSON type gives the default instead of being converted: 0 does not
    // switch the protection off, and "900" leaves the hold at 800. Enum names must match in case.
    // A hold of 50 loads unchanged, although holdMs() would use 250. For the list, an empty array
    // is a real choice and stays empty, while a single non-string element, as in ["code", 3],
    // discards the whole list in favour of the defaults.
    const Case cases[] = {
        {"QuitProtection.enabled", false, [](P p) { return !p.enabled(); }},
        {"QuitProtection.enabled", "false", [](P p) { return p.enabled(); }},
        {"QuitProtection.enabled", 0, [](P p) { return p.enabled(); }},
        {"QuitProtection.scope", "all", [](P p) { return p.scope() == QuitProtectionScope::all; }},
        {"QuitProtection.scope", "allExceptSelected",
         [](P p) { return p.scope() == QuitProtectionScope::allExceptSelected; }},
        {"QuitProtection.scope", "All", [](P p) { return p.scope() == QuitProtectionScope::selectedOnly; }},
        {"QuitProtection.scope", "everything", [](P p) { return p.scope() == QuitProtectionScope::selectedOnly; }},
        {"QuitProtection.mode", "doublePress", [](P p) { return p.mode() == QuitProtectionMode::doublePress; }},
        {"QuitProtection.mode", "DoublePress", [](P p) { return p.mode() == QuitProtectionMode::hold; }},
        {"QuitProtection.mode", 1, [](P p) { return p.mode() == QuitProtectionMode::hold; }},
        {"QuitProtection.holdDurationMs", 50, [](P p) { return p.holdDurationMs() == 50; }},
        {"QuitProtection.holdDurationMs", 1234.5, [](P p) { return p.holdDurationMs() == 1234.5; }},
        {"QuitProtection.holdDurationMs", "900", [](P p) { return p.holdDurationMs() == 800; }},
        {"QuitProtection.doublePressIntervalMs", 250, [](P p) { return p.doublePressIntervalMs() == 250; }},
        {"QuitProtection.doublePressIntervalMs", true, [](P p) { return p.doublePressIntervalMs() == 600; }},
        {"QuitProtection.targetBundleIDs", QJsonArray(), [](P p) { return p.targetIds().isEmpty(); }},
        {"QuitProtection.targetBundleIDs", array({"zed", "Code"}),
         [](P p) { return p.targetIds() == QStringList({"zed", "Code"}); }},
        {"QuitProtection.targetBundleIDs", QJsonArray({"code", 3}),
         [](P p) { return p.targetIds() == LiveQuitProtectionPreferences::defaultTargetIds(); }},
        {"QuitProtection.targetBundleIDs", "code",
         [](P p) { return p.targetIds() == LiveQuitProtectionPreferences::defaultTargetIds(); }},
        {"QuitProtection.showFeedbackHUD", false, [](P p) { return !p.showFeedbackHUD(); }},
        {"QuitProtection.showFeedbackHUD", "no", [](P p) { return p.showFeedbackHUD(); }},
        {"QuitProtection.useEnglishHUDText", true, [](P p) { return p.useEnglishHUDText(); }},
        {"QuitProtection.useEnglishHUDText", 1, [](P p) { return !p.useEnglishHUDText(); }},
    };
    for (const Case& c : cases) {
        FakeDefaults defaults;
        // Put straight into the backing map, so the write counter stays at 0 and any write found
        // below comes from loading.
        defaults.values.insert(c.key, c.stored);
        LiveQuitProtectionPreferences prefs(&defaults);
        EXPECT_TRUE(c.loaded(prefs)) << c.key << " = " << c.stored.toVariant().toString().toStdString();
        EXPECT_EQ(defaults.writes, 0) << c.key;
    }
}

TEST(QuitProtectionPreferences, EveryAssignmentWritesItsKeyThenNotifiesEvenWhenUnchanged) {
    FakeDefaults defaults;
    LiveQuitProtectionPreferences prefs(&defaults);
    QStringList seen;
    // Records how many writes had happened when each signal arrived. A signal sent before its own
    // write would make the list start with "0" instead of "1".
    QObject::connect(&prefs, &QuitProtectionPreferences::configChanged, [&] { seen << QString::number(defaults.writes); });

    // Enabled is already true by default, so this is the unchanged assignment: it must still store
    // the key and notify.
    prefs.setEnabled(true);
    EXPECT_EQ(defaults.values["QuitProtection.enabled"], QJsonValue(true));
    prefs.setScope(QuitProtectionScope::allExceptSelected);
    EXPECT_EQ(defaults.values["QuitProtection.scope"], QJsonValue("allExceptSelected"));
    prefs.setMode(QuitProtectionMode::doublePress);
    EXPECT_EQ(defaults.values["QuitProtection.mode"], QJsonValue("doublePress"));
    prefs.setHoldDurationMs(1500);
    EXPECT_EQ(defaults.values["QuitProtection.holdDurationMs"], QJsonValue(1500.0));
    prefs.setDoublePressIntervalMs(300);
    EXPECT_EQ(defaults.values["QuitProtection.doublePressIntervalMs"], QJsonValue(300.0));
    prefs.setShowFeedbackHUD(false);
    EXPECT_EQ(defaults.values["QuitProtection.showFeedbackHUD"], QJsonValue(false));
    prefs.setUseEnglishHUDText(true);
    EXPECT_EQ(defaults.values["QuitProtection.useEnglishHUDText"], QJsonValue(true));
    // Deliberately out of order: a list set as a whole is stored as given, and sorting happens
    // only in addTarget.
    prefs.setTargetIds({"b", "a"});
    EXPECT_EQ(defaults.values["QuitProtection.targetBundleIDs"], QJsonValue(array({"b", "a"})));
    // Each call came after its own write.
    EXPECT_EQ(seen, QStringList({"1", "2", "3", "4", "5", "6", "7", "8"}));

    // What was written loads back the same.
    LiveQuitProtectionPreferences again(&defaults);
    // The second object shares nothing with the first but the storage, so these values can only
    // have come through the written keys.
    EXPECT_EQ(again.rules().scope, QuitProtectionScope::allExceptSelected);
    EXPECT_EQ(again.rules().mode, QuitProtectionMode::doublePress);
    EXPECT_DOUBLE_EQ(again.holdDurationMs(), 1500);
    EXPECT_EQ(again.targetIds(), QStringList({"b", "a"}));
    EXPECT_TRUE(again.useEnglishHUDText());
}

TEST(QuitProtectionPreferences, AddTrimsRefusesRepeatsAndSortsByCodeUnits) {
    FakeDefaults defaults;
    LiveQuitProtectionPreferences prefs(&defaults);
    int calls = 0;
    QObject::connect(&prefs, &QuitProtectionPreferences::configChanged, [&] { ++calls; });

    prefs.addTarget(" \n org.gnome.TextEditor\t\n");
    EXPECT_EQ(calls, 2);  // appended, then sorted: two stores
    QStringList expected = LiveQuitProtectionPreferences::defaultTargetIds() + QStringList{"org.gnome.TextEditor"};
    // QString's less-than compares code units and ignores the locale, which is the order addTarget
    // has to produce.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(prefs.targetIds(), expected);
    EXPECT_EQ(defaults.values["QuitProtection.targetBundleIDs"], QJsonValue(array(expected)));
    // Code-unit order: every upper-case letter before every lower-case one.
    prefs.setTargetIds({"b", "a"});
    // The list before this call is "b", "a", so the add must sort everything, not just place the
    // new id. "C" is 0x43 and "a" is 0x61, hence C, a, b; a dictionary order would give a, b, C.
    prefs.addTarget("C");
    EXPECT_EQ(prefs.targetIds(), QStringList({"C", "a", "b"}));

    calls = 0;
    const int writes = defaults.writes;
    // "c" repeats "C" when case is ignored, " A " repeats "a" once trimmed, and the other three
    // trim to nothing. A refused id neither stores nor notifies, unlike an unchanged assignment
    // through a setter.
    for (const char* ignored : {"c", " A ", "   ", "", "\n"}) prefs.addTarget(ignored);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(prefs.targetIds(), QStringList({"C", "a", "b"}));
    EXPECT_EQ(defaults.writes, writes);
}

TEST(QuitProtectionPreferences, RemoveMatchesWithoutCaseButUntrimmedAndAlwaysStores) {
    FakeDefaults defaults;
    LiveQuitProtectionPreferences prefs(&defaults);
    // "Code" and "code" could not both get in through addTarget, but setTargetIds does not look
    // for repeats, so removal has to cope with both.
    prefs.setTargetIds({"firefox-esr", "Code", "code", "slack"});
    int calls = 0;
    QObject::connect(&prefs, &QuitProtectionPreferences::configChanged, [&] { ++calls; });

    // The leading space is kept in the comparison, so nothing matches. The unchanged list is
    // stored all the same, which is why one signal is expected.
    prefs.removeTarget(" CODE");
    EXPECT_EQ(prefs.targetIds(), QStringList({"firefox-esr", "Code", "code", "slack"}));
    EXPECT_EQ(calls, 1);
    // One call takes out every entry that matches without regard to case, here both spellings, and
    // stores once.
    prefs.removeTarget("CODE");
    EXPECT_EQ(prefs.targetIds(), QStringList({"firefox-esr", "slack"}));
    EXPECT_EQ(defaults.values["QuitProtection.targetBundleIDs"], QJsonValue(array({"firefox-esr", "slack"})));
    EXPECT_EQ(calls, 2);
}

TEST(QuitProtectionPreferences, ShouldProtectFollowsScopeListAndSwitch) {
    struct Case {
        bool enabled;
        QuitProtectionScope scope;
        const char* id;
        bool protect;
    };
    using S = QuitProtectionScope;
    // The switch decides first: off protects nothing, whatever the scope. Scope all then protects
    // even an empty id. With the other two scopes an empty id is never protected, although under
    // allExceptSelected it is not in the list either. Otherwise the id is looked up ignoring case
    // but not spaces, and allExceptSelected inverts the answer.
    const Case cases[] = {
        {true, S::selectedOnly, "org.gnome.Terminal", true},
        {true, S::selectedOnly, "ORG.GNOME.TERMINAL", true},
        {true, S::selectedOnly, " org.gnome.Terminal", false},
        {true, S::selectedOnly, "org.gnome.Nautilus", false},
        {true, S::selectedOnly, "", false},
        {true, S::allExceptSelected, "ORG.GNOME.TERMINAL", false},
        {true, S::allExceptSelected, "org.gnome.Nautilus", true},
        {true, S::allExceptSelected, "", false},
        {true, S::all, "org.gnome.Nautilus", true},
        {true, S::all, "", true},
        {false, S::all, "", false},
        {false, S::all, "org.gnome.Terminal", false},
        {false, S::selectedOnly, "org.gnome.Terminal", false},
    };
    for (const Case& c : cases) {
        // The rules are a plain value that decides without preferences or storage behind it, so
        // each case fills in just the fields that matter.
        QuitProtectionRules rules;
        rules.enabled = c.enabled;
        rules.scope = c.scope;
        rules.targetIds = {"org.gnome.Terminal", "code"};
        EXPECT_EQ(rules.shouldProtect(c.id), c.protect) << c.id << " scope " << int(c.scope) << " on " << c.enabled;
    }
}

TEST(QuitProtectionPreferences, DurationsGetTheirFloorsOnlyWhereUsed) {
    // The floors are 250 for the hold and 200 for the double press: 100 becomes 250, 50 becomes
    // 200, and exactly 250 and 200 pass unchanged. The last case needs the upper limit of
    // 1000000000, because 1e300 does not fit a qint64 and converting it directly would be
    // undefined.
    const struct { double hold, doublePress; qint64 holdMs, doublePressMs; } cases[] = {
        {100, 50, 250, 200}, {800, 600, 800, 600}, {250, 200, 250, 200}, {-5, 0, 250, 200}, {1e300, 1e300, 1000000000, 1000000000}};
    for (const auto& c : cases) {
        QuitProtectionRules rules;
        rules.holdDurationMs = c.hold;
        rules.doublePressIntervalMs = c.doublePress;
        EXPECT_EQ(rules.holdMs(), c.holdMs) << c.hold;
        EXPECT_EQ(rules.doublePressMs(), c.doublePressMs) << c.doublePress;
    }
}

}  // namespace
