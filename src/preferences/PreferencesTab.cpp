/*
 * Answers what a preferences tab is called, how it is stored and where it stands in the sidebar.
 * The lookups by tab go through tabEntry, which searches one constant table, and the reverse
 * lookup from a raw value scans the same table, so the two directions cannot drift apart. Titles
 * and subtitles come either in a language the caller names or, through locDirect, in the current
 * one. The sidebar sections are a separate list that refers to tabs by enum value, so a new tab
 * needs a table row and, if it should have a sidebar row, an entry there too.
 */
#include "preferences/PreferencesTab.h"

#include "core/Localization.h"

namespace {

// One row of the table, filled by position. The fields after the tab all have the same type, so
// two swapped texts would still compile; keep English before Polish in both pairs. The raw value
// is an identifier, not a text to show: the developer tab is stored as "Developer" but titled
// "Localhost". Changing a raw value means that strings saved under the old one no longer match.
struct TabEntry {
    PreferencesTab tab;
    const char* rawValue;
    const char* englishTitle;
    const char* polishTitle;
    const char* symbol;
    const char* englishSubtitle;
    const char* polishSubtitle;
};

// The one table for every tab: raw value both ways, texts and symbol.
const TabEntry kTabs[] = {
    {PreferencesTab::general, "General", "General", "Ogólne", "gearshape",
     "Key preferences and project launch behavior.",
     "Najważniejsze preferencje i sposób otwierania projektów."},
    {PreferencesTab::about, "About", "About", "O aplikacji", "info.circle",
     "Operating system, computer specifications and Tolvane details.", "Informacje o systemie, komputerze i aplikacji Tolvane."},
    {PreferencesTab::windowManager, "Window Manager", "Windows & Shortcuts", "Okna i skróty",
     "macwindow.on.rectangle", "Window layouts and switcher settings.", "Układanie okien i ustawienia przełącznika."},
    {PreferencesTab::windowSwitcher, "Window Switcher", "Window Switcher", "Przełącznik okien",
     "rectangle.on.rectangle", "Windows, applications, and tabs under one shortcut.",
     "Okna, aplikacje i karty pod jednym skrótem."},
    {PreferencesTab::quitProtection, "Quit Protection", "Ctrl+Q Protection", "Ochrona Ctrl+Q", "xmark.shield",
     "Prevent accidental app quits with Ctrl+Q.",
     "Zapobieganie przypadkowemu zamykaniu aplikacji skrótem Ctrl+Q."},
    {PreferencesTab::clipboardHistory, "Clipboard History", "Clipboard", "Schowek", "doc.on.clipboard",
     "Clipboard history, always within reach.", "Historia kopiowania, zawsze pod ręką."},
    {PreferencesTab::aiAgents, "AI Agents", "AI Agents", "Agenci AI", "sparkles",
     "Tokens, limits and finished work for Claude Code and Codex.",
     "Tokeny, limity i koniec pracy Claude Code i Codex."},
    {PreferencesTab::servers, "Servers & SSH", "Servers & SSH", "Serwery i SSH", "server.rack",
     "Manage VPS connections, remote servers, and Git keys.",
     "Zarządzanie połączeniami VPS, serwerami zdalnymi i kluczami Git."},
    {PreferencesTab::keyboardShortcuts, "Keyboard Shortcuts", "Shortcuts", "Skróty klawiszowe", "keyboard",
     "Fast shortcuts for daily tasks.", "Najkrótsza droga do codziennych czynności."},
    {PreferencesTab::systemMonitoring, "System Monitoring", "System & Battery", "System i bateria",
     "gauge.with.needle", "System stats, displays, and battery automation.",
     "Statystyki, ekrany i automatyka baterii."},
    {PreferencesTab::processes, "Process Dashboard", "Processes", "Procesy", "cpu",
     "Resource usage grouped by app and child processes.",
     "Zużycie zasobów z podziałem na aplikacje i procesy potomne."},
    {PreferencesTab::diskCleanup, "Disk Cleanup", "Disk Cleanup", "Czyszczenie dysku", "internaldrive",
     "Inspect selected directories and recover disk space.", "Sprawdź wybrane lokalizacje i odzyskaj miejsce."},
    {PreferencesTab::powerManagement, "Power Management", "Battery Protection", "Ochrona baterii", "bolt.shield",
     "Control when local servers are automatically stopped.", "Zdecyduj, kiedy zatrzymywać lokalne serwery."},
    {PreferencesTab::displays, "Displays", "Displays", "Ekrany", "display",
     "External monitor dimming and multi-display setup.",
     "Przyciemnianie monitorów zewnętrznych i konfiguracja wielu ekranów."},
    {PreferencesTab::developer, "Developer", "Localhost", "Localhost", "folder",
     "Manage projects and local development servers.", "Zarządzaj projektami i lokalnymi serwerami."},
    {PreferencesTab::appearance, "Appearance", "Menu & Appearance", "Menu i wygląd", "paintbrush",
     "Choose mini menu modules and its material.", "Wybierz moduły mini menu i jego materiał."},
    {PreferencesTab::liquidGlass, "Liquid Glass", "Glass Style", "Styl szkła", "square.stack.3d.up",
     "Choose glassy or matte surfaces together or per component.",
     "Wybierz szklane lub matowe powierzchnie, wspólnie albo dla każdego komponentu."},
    {PreferencesTab::access, "Privacy & Access", "Privacy & Access", "Dostęp i prywatność", "hand.raised",
     "Linux access statuses, their purpose, and control.",
     "Statusy dostępu w Linuksie, ich zastosowanie i kontrola nad dostępem."},
    {PreferencesTab::helpFeedback, "Help & Feedback", "Help & Feedback", "Pomoc", "questionmark.circle",
     "A few helpful tips to get started.", "Kilka wskazówek na dobry początek."},
};

// Linear search that returns a pointer into the static table, so the result stays valid for the
// whole run and must not be deleted. Null means the tab has no row, and the callers turn that into
// an empty string.
const TabEntry* tabEntry(PreferencesTab tab) {
    for (const auto& e : kTabs)
        if (e.tab == tab) return &e;
    return nullptr;
}

// Shared by the title and subtitle functions below, which differ only in the last flag. The bytes
// are decoded as UTF-8 because the Polish texts hold letters outside ASCII.
QString tabText(PreferencesTab tab, bool isPolish, bool subtitle) {
    const TabEntry* e = tabEntry(tab);
    if (!e) return {};
    if (subtitle) return QString::fromUtf8(isPolish ? e->polishSubtitle : e->englishSubtitle);
    return QString::fromUtf8(isPolish ? e->polishTitle : e->englishTitle);
}

} // namespace

QString preferencesTabRawValue(PreferencesTab tab) {
    const TabEntry* e = tabEntry(tab);
    return e ? QString::fromUtf8(e->rawValue) : QString();
}

std::optional<PreferencesTab> preferencesTabFromRawValue(const QString& rawValue) {
    // Compares the whole string as it stands: "Disk Cleanup" gives the tab, while "disk cleanup"
    // or a trailing space gives nothing. If two rows shared a raw value, the first would win and
    // the second tab could not be restored from it.
    for (const auto& e : kTabs)
        if (rawValue == QString::fromUtf8(e.rawValue)) return e.tab;
    return std::nullopt;
}

const QList<PreferencesTab>& allPreferencesTabs() {
    // Built on the first call and then shared, so the returned reference stays valid. The order is
    // that of the table rows, not of the enum itself; the rows must therefore be kept in
    // declaration order for the two to agree. A tab without a row would be missing here as well.
    static const QList<PreferencesTab> tabs = [] {
        QList<PreferencesTab> list;
        for (const auto& e : kTabs) list << e.tab;
        return list;
    }();
    return tabs;
}

QString preferencesTabTitle(PreferencesTab tab, bool isPolish) { return tabText(tab, isPolish, false); }
QString preferencesTabSubtitle(PreferencesTab tab, bool isPolish) { return tabText(tab, isPolish, true); }

QString preferencesTabTitle(PreferencesTab tab) {
    // locDirect takes the Polish text first and the English second, hence true before false. Both
    // are looked up on each call, so a language change shows the next time a caller asks.
    return locDirect(preferencesTabTitle(tab, true), preferencesTabTitle(tab, false));
}

QString preferencesTabSubtitle(PreferencesTab tab) {
    return locDirect(preferencesTabSubtitle(tab, true), preferencesTabSubtitle(tab, false));
}

QString preferencesTabSymbol(PreferencesTab tab) {
    const TabEntry* e = tabEntry(tab);
    return e ? QString::fromUtf8(e->symbol) : QString();
}

const QList<PreferencesSidebarSection>& preferencesSidebarSections() {
    using T = PreferencesTab;
    // Sections and their tabs appear in the order written here. Both titles are stored, and the
    // language is chosen only in title(), so this list can be built once and outlive a language
    // change.
    static const QList<PreferencesSidebarSection> sections = {
        {"Application", "Aplikacja", {T::general, T::appearance, T::keyboardShortcuts}},
        {"Localhost", "Localhost", {T::developer}},
        {"Tools", "Narzędzia",
         {T::windowSwitcher, T::windowManager, T::clipboardHistory, T::aiAgents, T::servers, T::quitProtection}},
        {"System", "System", {T::systemMonitoring, T::displays, T::diskCleanup}},
        {"Privacy", "Prywatność", {T::access}},
        {"Information", "Informacje", {T::about}},
    };
    return sections;
}
