/*
 * Tests how the program picks Polish or English and how that choice reaches its texts.
 * SystemInfoProvider derives the system language from the POSIX locale variables;
 * LocalizationManager combines it with the choice stored in defaults, and locDirect() gives the
 * matching text on any thread. Tests that depend on the environment set all four variables through
 * ScopedLocaleEnv, so the machine's own locale has no influence.
 */
#include "core/Localization.h"
#include "core/LocalizedText.h"
#include "platform/Platform.h"
#include "support/FakeDefaults.h"

#include <QtConcurrent>
#include <gtest/gtest.h>

namespace {
// Sets the POSIX locale variables for one test and restores them afterwards.
class ScopedLocaleEnv {
public:
    ScopedLocaleEnv(const char* language, const char* lcAll, const char* lcMessages, const char* lang) {
        // The old values are all saved before the first one is changed. qgetenv() returns an empty
        // array for an unset variable too, so whether it was set is stored separately.
        for (const char* name : kNames) m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        set("LANGUAGE", language);
        set("LC_ALL", lcAll);
        set("LC_MESSAGES", lcMessages);
        set("LANG", lang);
    }
    ~ScopedLocaleEnv() {
        // Instances can be nested: the inner one saved the values of the outer one and, being
        // destroyed first, puts them back.
        for (const auto& s : m_saved) s.wasSet ? qputenv(s.name, s.value) : qunsetenv(s.name);
    }

private:
    // nullptr removes the variable, while "" sets it to empty; the tests treat these as separate
    // inputs.
    static void set(const char* name, const char* value) { value ? qputenv(name, value) : qunsetenv(name); }
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    struct Saved { const char* name; QByteArray value; bool wasSet; };
    QList<Saved> m_saved;
};
}  // namespace

TEST(SystemLanguageRule, FirstDecidingCodeWinsElseTheLocale) {
    struct Case { QStringList languages; QString locale; bool polish; };
    // Only pl and en decide; other languages are passed over. In the first case en comes before
    // pl, so the answer is not Polish even with a Polish locale. Letter case and region do not
    // matter, and without a deciding code the locale is used.
    const Case cases[] = {
        {{"de", "en", "pl"}, "pl_PL", false},
        {{"de", "fr"}, "pl_PL", true},
        {{"de", "fr"}, "de_DE", false},
        {{"PL-pl"}, "en_US", true},
        {{}, "pl_PL", true},
        {{}, "C", false},
        {{"EN"}, "pl_PL", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemInfoProvider::resolveIsPolish(c.languages, c.locale), c.polish)
            << c.languages.join(',').toStdString() << " / " << c.locale.toStdString();
}

TEST(SystemLanguageRule, ReadsLanguageAndLocaleVariables) {
    struct Case { const char* language; const char* lcAll; const char* lcMessages; const char* lang; bool polish; const char* code; };
    // LC_ALL comes before LC_MESSAGES, and that before LANG; an empty LANGUAGE counts as unset.
    // The second case shows that the two results can differ: the code is the first entry, de,
    // while the Polish rule skips de and fr and takes the locale pl_PL. Codes lose the encoding
    // suffix and use a hyphen.
    const Case cases[] = {
        {"de:en:pl", nullptr, nullptr, "pl_PL.UTF-8", false, "de"},
        {"de:fr", nullptr, nullptr, "pl_PL.UTF-8", true, "de"},
        {nullptr, nullptr, nullptr, "pl_PL.UTF-8", true, "pl-PL"},
        {nullptr, "en_GB.UTF-8", nullptr, "pl_PL.UTF-8", false, "en-GB"},
        {nullptr, nullptr, "pl_PL.UTF-8", "en_US.UTF-8", true, "pl-PL"},
        {"", nullptr, nullptr, "de_DE.UTF-8", false, "de-DE"},
        {nullptr, nullptr, nullptr, "C.UTF-8", false, "C"},
    };
    for (const auto& c : cases) {
        ScopedLocaleEnv env(c.language, c.lcAll, c.lcMessages, c.lang);
        EXPECT_EQ(SystemInfoProvider::isSystemPolish(), c.polish) << c.language << " " << c.lang;
        EXPECT_EQ(SystemInfoProvider::systemLanguageCode(), QString(c.code)) << c.language << " " << c.lang;
    }
}

// The row the About page shows: what the program reads, in gettext's order, with the C and POSIX
// locales named for what they mean instead of an empty row.
TEST(SystemLanguageRule, PreferredLanguagesAsShown) {
    struct Case { const char* language; const char* lcAll; const char* lcMessages; const char* lang; const char* en; const char* pl; };
    // A LANGUAGE list is shown in full, one name per entry, and C is explained even inside a list.
    // With no variable set at all the result is C.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "C.UTF-8", "C (no language set)", "C (brak ustawionego języka)"},
        {nullptr, nullptr, nullptr, "C", "C (no language set)", "C (brak ustawionego języka)"},
        {nullptr, "POSIX", nullptr, "pl_PL.UTF-8", "POSIX (no language set)", "POSIX (brak ustawionego języka)"},
        // Each reads as the name the variable gives.
        {nullptr, nullptr, nullptr, "POSIX", "POSIX (no language set)", "POSIX (brak ustawionego języka)"},
        {"POSIX", nullptr, nullptr, "C", "POSIX (no language set)", "POSIX (brak ustawionego języka)"},
        {nullptr, nullptr, nullptr, nullptr, "C (no language set)", "C (brak ustawionego języka)"},
        {"", nullptr, nullptr, "C.UTF-8", "C (no language set)", "C (brak ustawionego języka)"},
        {"pl:en", nullptr, nullptr, "C.UTF-8", "pl, en", "pl, en"},
        {"de_DE.UTF-8:C", nullptr, nullptr, "en_US.UTF-8", "de-DE, C (no language set)", "de-DE, C (brak ustawionego języka)"},
        {nullptr, "en_GB.UTF-8", "pl_PL.UTF-8", "C.UTF-8", "en-GB", "en-GB"},
        {nullptr, nullptr, "pl_PL.UTF-8", "C.UTF-8", "pl-PL", "pl-PL"},
    };
    for (const auto& c : cases) {
        ScopedLocaleEnv env(c.language, c.lcAll, c.lcMessages, c.lang);
        const LocalizedText shown = SystemInfoProvider::preferredLanguagesText();
        EXPECT_EQ(shown.en, QString(c.en)) << c.language << " " << c.lcAll << " " << c.lang;
        EXPECT_EQ(shown.pl, QString::fromUtf8(c.pl)) << c.language << " " << c.lcAll << " " << c.lang;
    }
}

TEST(LocalizationManager, StoredChoiceDecidesAndIsNotWrittenBack) {
    // The system is English here, so a Polish result can come only from the stored choice or the
    // default.
    ScopedLocaleEnv env("en", nullptr, nullptr, "en_US.UTF-8");
    struct Case { std::optional<QString> stored; AppLanguage selected; bool polish; };
    // An unknown code such as "de" is handled like a missing one and gives Polish. The system
    // language is used only when "system" is stored.
    const Case cases[] = {
        {std::nullopt, AppLanguage::Polish, true},
        {QString("de"), AppLanguage::Polish, true},
        {QString("pl"), AppLanguage::Polish, true},
        {QString("en"), AppLanguage::English, false},
        {QString("system"), AppLanguage::System, false},
    };
    for (const auto& c : cases) {
        FakeDefaults defaults;
        if (c.stored) defaults.setString(LocalizationManager::kLanguageKey, *c.stored);
        const auto before = defaults.value(LocalizationManager::kLanguageKey);
        LocalizationManager manager(&defaults);
        EXPECT_EQ(manager.selectedLanguage(), c.selected);
        EXPECT_EQ(manager.isPolish(), c.polish);
        // Also compares absence: a default or a replaced unknown code must not be written to the
        // store.
        EXPECT_EQ(defaults.value(LocalizationManager::kLanguageKey), before);
    }
}

TEST(LocalizationManager, ChangingTheChoiceStoresItAndReevaluates) {
    ScopedLocaleEnv env("en", nullptr, nullptr, "en_US.UTF-8");
    FakeDefaults defaults;
    LocalizationManager manager(&defaults);
    int notified = 0;
    QObject::connect(&manager, &LocalizationManager::isPolishChanged, [&](bool) { ++notified; });

    manager.setLanguage(AppLanguage::English);
    EXPECT_EQ(defaults.string(LocalizationManager::kLanguageKey), QString("en"));
    EXPECT_FALSE(manager.isPolish());
    EXPECT_EQ(manager.loc("Tak", "Yes"), "Yes");

    // The result stays English, but the stored choice changes, and that is announced as well.
    manager.setLanguage(AppLanguage::System);
    EXPECT_EQ(defaults.string(LocalizationManager::kLanguageKey), QString("system"));
    EXPECT_FALSE(manager.isPolish());

    manager.setLanguage(AppLanguage::Polish);
    manager.setLanguage(AppLanguage::Polish);  // unchanged, still stored and announced
    EXPECT_TRUE(manager.isPolish());
    // One signal for each of the four setLanguage() calls, including the two that left isPolish()
    // as it was.
    EXPECT_EQ(notified, 4);
}

TEST(LocalizationManager, SystemChoiceNamesTheResolvedLanguage) {
    ScopedLocaleEnv env(nullptr, nullptr, nullptr, "pl_PL.UTF-8");
    EXPECT_EQ(AppLanguages::displayName(AppLanguage::System), "Automatyczny (polski)");
    EXPECT_EQ(AppLanguages::englishDisplayName(AppLanguage::System), "Automatic (Polish)");
    // Placed over the first environment, which is still alive. The name must be worked out from
    // the variables at each call, not kept from the first one.
    ScopedLocaleEnv english("en_US", nullptr, nullptr, "en_US.UTF-8");
    EXPECT_EQ(AppLanguages::displayName(AppLanguage::System), "Automatyczny (angielski)");
    EXPECT_EQ(AppLanguages::englishDisplayName(AppLanguage::System), "Automatic (English)");
}

// Texts made on worker threads must follow the user's choice too, not the system's language.
TEST(LocDirect, FollowsTheChoiceOnEveryThread) {
    // System and default choice differ on purpose: a worker that asked the system would return
    // "English" in the first checks.
    ScopedLocaleEnv env("en", nullptr, nullptr, "en_US.UTF-8");
    FakeDefaults defaults;
    Platform services;
    services.defaults = &defaults;
    Platform::install(services);
    // Must follow install(), so that the next shared manager reads the defaults installed above.
    LocalizationManager::resetShared();

    EXPECT_EQ(locDirect("Polski", "English"), "Polski");
    // result() waits for the worker, so the lambda has finished before the choice is changed.
    EXPECT_EQ(QtConcurrent::run([] { return locDirect("Polski", "English"); }).result(), "Polski");

    LocalizationManager::shared().setLanguage(AppLanguage::English);
    EXPECT_EQ(locDirect("Polski", "English"), "English");
    // The change was made on the main thread and has to be visible to a worker started after it.
    EXPECT_EQ(QtConcurrent::run([] { return locDirect("Polski", "English"); }).result(), "English");
    EXPECT_EQ(formattingLocaleName(), "en_US");

    // The shared manager and the platform refer to the local defaults, so both are reset before
    // that object is destroyed.
    LocalizationManager::resetShared();
    Platform::install({});
}
