/*
 * Holds the preferences tabs' texts and order to literal tables: raw keys, titles, subtitles,
 * symbols, sidebar sections and the README's list of keys. The raw key is a fixed English string
 * that is looked up in both directions, while titles and subtitles are display texts in English or
 * Polish that may differ from it. The tests walk allPreferencesTabs() or compare its size with
 * their own table, so a tab added, removed or moved there has to be matched here. No window is
 * opened; apart from the README and the language set in one test, the checks are plain function
 * calls.
 */
#include "preferences/PreferencesTab.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

TEST(PreferencesTab, RawValuesInDeclarationOrderAndBack) {
    // Nineteen pairs in the order allPreferencesTabs() must return them. The position counts as
    // much as the text, because the loop below compares index by index.
    const std::pair<PreferencesTab, QString> expected[] = {
        {PreferencesTab::general, "General"},
        {PreferencesTab::about, "About"},
        {PreferencesTab::windowManager, "Window Manager"},
        {PreferencesTab::windowSwitcher, "Window Switcher"},
        {PreferencesTab::quitProtection, "Quit Protection"},
        {PreferencesTab::clipboardHistory, "Clipboard History"},
        {PreferencesTab::aiAgents, "AI Agents"},
        {PreferencesTab::servers, "Servers & SSH"},
        {PreferencesTab::keyboardShortcuts, "Keyboard Shortcuts"},
        {PreferencesTab::systemMonitoring, "System Monitoring"},
        {PreferencesTab::processes, "Process Dashboard"},
        {PreferencesTab::diskCleanup, "Disk Cleanup"},
        {PreferencesTab::powerManagement, "Power Management"},
        {PreferencesTab::displays, "Displays"},
        {PreferencesTab::developer, "Developer"},
        {PreferencesTab::appearance, "Appearance"},
        {PreferencesTab::liquidGlass, "Liquid Glass"},
        {PreferencesTab::access, "Privacy & Access"},
        {PreferencesTab::helpFeedback, "Help & Feedback"},
    };
    // Stops the test on a different count, so the loop never indexes past the end of the shorter
    // list.
    ASSERT_EQ(allPreferencesTabs().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& [tab, raw] = expected[i];
        EXPECT_EQ(allPreferencesTabs()[i], tab) << i;
        EXPECT_EQ(preferencesTabRawValue(tab), raw);
        // The way back from text to tab. The lookup yields an optional, and an empty one never
        // equals a tab, so a key that is not recognised fails here too.
        EXPECT_EQ(preferencesTabFromRawValue(raw), tab) << raw.toStdString();
    }
}

// A failed lookup has to give nullopt rather than fall back to some default tab. "Localhost" is
// the title of the developer tab, whose key is "Developer", and "Servers" is only the beginning of
// "Servers & SSH", so neither titles nor prefixes may match.
TEST(PreferencesTab, OnlyAnExactRawValueNamesATab) {
    // Case names, other casing, stray spaces and the sidebar's own label are not raw values.
    for (const QString& raw : {QString(), QStringLiteral("general"), QStringLiteral("GENERAL"),
                               QStringLiteral(" General"), QStringLiteral("General "),
                               QStringLiteral("systemMonitoring"), QStringLiteral("Localhost"),
                               QStringLiteral("Servers &amp; SSH"), QStringLiteral("Servers")})
        EXPECT_EQ(preferencesTabFromRawValue(raw), std::nullopt) << raw.toStdString();
}

// Titles are separate from raw keys: windowManager has the key "Window Manager" but the title
// "Windows & Shortcuts". Rewording a title therefore changes this table and leaves the key table
// above alone.
TEST(PreferencesTab, TitlesSubtitlesAndSymbolsInBothLanguages) {
    // The texts are narrow literals that go through QString::fromUtf8 when compared, which keeps
    // the Polish letters intact.
    struct Row {
        PreferencesTab tab;
        const char *englishTitle, *polishTitle, *symbol, *englishSubtitle, *polishSubtitle;
    };
    const Row rows[] = {
        {PreferencesTab::general, "General", "Ogólne", "gearshape", "Key preferences and project launch behavior.",
         "Najważniejsze preferencje i sposób otwierania projektów."},
        {PreferencesTab::about, "About", "O aplikacji", "info.circle", "Operating system, computer specifications and Tolvane details.",
         "Informacje o systemie, komputerze i aplikacji Tolvane."},
        {PreferencesTab::windowManager, "Windows & Shortcuts", "Okna i skróty", "macwindow.on.rectangle",
         "Window layouts and switcher settings.", "Układanie okien i ustawienia przełącznika."},
        {PreferencesTab::windowSwitcher, "Window Switcher", "Przełącznik okien", "rectangle.on.rectangle",
         "Windows, applications, and tabs under one shortcut.", "Okna, aplikacje i karty pod jednym skrótem."},
        {PreferencesTab::quitProtection, "Ctrl+Q Protection", "Ochrona Ctrl+Q", "xmark.shield",
         "Prevent accidental app quits with Ctrl+Q.",
         "Zapobieganie przypadkowemu zamykaniu aplikacji skrótem Ctrl+Q."},
        {PreferencesTab::clipboardHistory, "Clipboard", "Schowek", "doc.on.clipboard",
         "Clipboard history, always within reach.", "Historia kopiowania, zawsze pod ręką."},
        {PreferencesTab::aiAgents, "AI Agents", "Agenci AI", "sparkles",
         "Tokens, limits and finished work for Claude Code and Codex.",
         "Tokeny, limity i koniec pracy Claude Code i Codex."},
        {PreferencesTab::servers, "Servers & SSH", "Serwery i SSH", "server.rack",
         "Manage VPS connections, remote servers, and Git keys.",
         "Zarządzanie połączeniami VPS, serwerami zdalnymi i kluczami Git."},
        {PreferencesTab::keyboardShortcuts, "Shortcuts", "Skróty klawiszowe", "keyboard", "Fast shortcuts for daily tasks.",
         "Najkrótsza droga do codziennych czynności."},
        {PreferencesTab::systemMonitoring, "System & Battery", "System i bateria", "gauge.with.needle",
         "System stats, displays, and battery automation.", "Statystyki, ekrany i automatyka baterii."},
        {PreferencesTab::processes, "Processes", "Procesy", "cpu", "Resource usage grouped by app and child processes.",
         "Zużycie zasobów z podziałem na aplikacje i procesy potomne."},
        {PreferencesTab::diskCleanup, "Disk Cleanup", "Czyszczenie dysku", "internaldrive",
         "Inspect selected directories and recover disk space.", "Sprawdź wybrane lokalizacje i odzyskaj miejsce."},
        {PreferencesTab::powerManagement, "Battery Protection", "Ochrona baterii", "bolt.shield",
         "Control when local servers are automatically stopped.", "Zdecyduj, kiedy zatrzymywać lokalne serwery."},
        {PreferencesTab::displays, "Displays", "Ekrany", "display", "External monitor dimming and multi-display setup.",
         "Przyciemnianie monitorów zewnętrznych i konfiguracja wielu ekranów."},
        {PreferencesTab::developer, "Localhost", "Localhost", "folder", "Manage projects and local development servers.",
         "Zarządzaj projektami i lokalnymi serwerami."},
        {PreferencesTab::appearance, "Menu & Appearance", "Menu i wygląd", "paintbrush",
         "Choose mini menu modules and its material.", "Wybierz moduły mini menu i jego materiał."},
        {PreferencesTab::liquidGlass, "Glass Style", "Styl szkła", "square.stack.3d.up",
         "Choose glassy or matte surfaces together or per component.",
         "Wybierz szklane lub matowe powierzchnie, wspólnie albo dla każdego komponentu."},
        {PreferencesTab::access, "Privacy & Access", "Dostęp i prywatność", "hand.raised",
         "Linux access statuses, their purpose, and control.",
         "Statusy dostępu w Linuksie, ich zastosowanie i kontrola nad dostępem."},
        {PreferencesTab::helpFeedback, "Help & Feedback", "Pomoc", "questionmark.circle",
         "A few helpful tips to get started.", "Kilka wskazówek na dobry początek."},
    };
    // A new tab needs a row of its own here before the counts agree.
    ASSERT_EQ(std::size(rows), size_t(allPreferencesTabs().size()));
    for (const Row& row : rows) {
        const std::string name = preferencesTabRawValue(row.tab).toStdString();
        // The second argument chooses the language: false gives English, true gives Polish,
        // whatever the interface is set to at that moment.
        EXPECT_EQ(preferencesTabTitle(row.tab, false), QString::fromUtf8(row.englishTitle)) << name;
        EXPECT_EQ(preferencesTabTitle(row.tab, true), QString::fromUtf8(row.polishTitle)) << name;
        EXPECT_EQ(preferencesTabSubtitle(row.tab, false), QString::fromUtf8(row.englishSubtitle)) << name;
        EXPECT_EQ(preferencesTabSubtitle(row.tab, true), QString::fromUtf8(row.polishSubtitle)) << name;
        // The symbol takes no language argument; one name serves both.
        EXPECT_EQ(preferencesTabSymbol(row.tab), QString::fromUtf8(row.symbol)) << name;
    }
}

// Covers the calls without a language argument, which have to use the language in force at the
// time of the call.
TEST(PreferencesTab, CurrentLanguageTextsFollowTheUsersChoice) {
    for (const char* language : {"pl", "en"}) {
        // Made inside the loop body, so it is destroyed at the end of each round, before the next
        // language is set.
        ScopedLanguage scoped(language);
        // Wrapped in QByteArray so that == compares the characters; on two bare char pointers it
        // would compare addresses.
        const bool polish = QByteArray(language) == "pl";
        EXPECT_EQ(preferencesTabTitle(PreferencesTab::processes), polish ? "Procesy" : "Processes");
        EXPECT_EQ(preferencesTabSubtitle(PreferencesTab::helpFeedback),
                  polish ? "Kilka wskazówek na dobry początek." : "A few helpful tips to get started.");
    }
}

// Compares titles and tabs section by section, then works out which tabs no section holds.
TEST(PreferencesTab, SidebarSectionsInOrderAndTheTabsLeftOut) {
    using T = PreferencesTab;
    const struct {
        const char *english, *polish;
        QList<T> tabs;
    } expected[] = {
        {"Application", "Aplikacja", {T::general, T::appearance, T::keyboardShortcuts}},
        {"Localhost", "Localhost", {T::developer}},
        {"Tools", "Narzędzia",
         {T::windowSwitcher, T::windowManager, T::clipboardHistory, T::aiAgents, T::servers, T::quitProtection}},
        {"System", "System", {T::systemMonitoring, T::displays, T::diskCleanup}},
        {"Privacy", "Prywatność", {T::access}},
        {"Information", "Informacje", {T::about}},
    };
    const auto& sections = preferencesSidebarSections();
    // Guards the indexing below, as sections[i] is read for every expected entry.
    ASSERT_EQ(size_t(sections.size()), std::size(expected));
    QList<T> listed;
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(sections[i].title(false), QString::fromUtf8(expected[i].english)) << i;
        EXPECT_EQ(sections[i].title(true), QString::fromUtf8(expected[i].polish)) << i;
        EXPECT_EQ(sections[i].tabs, expected[i].tabs) << i;
        // Gathers the tabs of all sections in one list. The set built from it after the loop would
        // be smaller than the list if a tab stood in two sections.
        listed += sections[i].tabs;
    }
    // Each tab has at most one row; four are reached only from pages or an open request.
    EXPECT_EQ(QSet<T>(listed.begin(), listed.end()).size(), listed.size());
    // Filled by walking allPreferencesTabs(), so the leftovers come out in declaration order, not
    // sidebar order. With 19 tabs and 15 of them listed, four remain.
    QList<T> unlisted;
    for (T tab : allPreferencesTabs())
        if (!listed.contains(tab)) unlisted << tab;
    EXPECT_EQ(unlisted, (QList<T>{T::processes, T::powerManagement, T::liquidGlass, T::helpFeedback}));
}

// The README tells a shell which keys open which page: every key, and nothing else.
TEST(PreferencesTab, TheReadmeListsEveryKeyAShellMayName) {
    // The path climbs two levels from what fixturePath() resolves against, so moving that
    // directory or the README breaks the test at the open below.
    QFile readme(fixturePath("../../README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // This phrase is the anchor that finds the list. Rewording it in the README fails the next
    // assertion even when the keys are right.
    const qsizetype start = text.indexOf("`tab` names the page by its key");
    ASSERT_GE(start, 0) << "the README lists no page keys";
    // The list ends at the first blank line after the anchor, so all the keys must stand in that
    // one paragraph.
    const qsizetype end = text.indexOf("\n\n", start);
    // section(':', 1) keeps what follows the first colon. That drops the introduction, whose own
    // quoted `tab` would otherwise be collected as a key.
    const QString list = text.mid(start, end - start).section(':', 1);
    QStringList listed;
    // Matches text between two backticks and captures it without them. The class also accepts a
    // line break, so a key wrapped over two lines would keep the break and not match.
    static const QRegularExpression quoted("`([^`]+)`");
    for (auto match = quoted.globalMatch(list); match.hasNext();) listed << match.next().captured(1);
    QStringList keys;
    for (PreferencesTab tab : allPreferencesTabs()) keys << preferencesTabRawValue(tab);
    // Lists compare by position, so the README must name the keys in declaration order, with none
    // missing, repeated or added.
    EXPECT_EQ(listed, keys);
}
