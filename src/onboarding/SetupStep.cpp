/*
 * Maps each setup step to its raw string and its bilingual texts, and picks the list of steps a
 * profile walks through. Two constant tables carry the data: one pairs steps with raw strings and
 * supplies the full list, the other holds symbol and texts and is indexed by the step's numeric
 * value. Title, headline and subtitle look up their row and choose a language on every call, so
 * nothing is cached. A new step therefore needs its enum value, a row in the first table and a row
 * at the matching position in the second.
 */
#include "onboarding/SetupStep.h"

#include "core/Localization.h"
#include "core/RawValueTable.h"

namespace {
// allCases() takes its list from here, so a step needs a row to appear in the wizard as well as to
// have a raw string.
constexpr auto kTable = rawValueTable<SetupStep>({
    {SetupStep::welcome, "welcome"},
    {SetupStep::profile, "profile"},
    {SetupStep::switcher, "switcher"},
    {SetupStep::windows, "windows"},
    {SetupStep::clipboard, "clipboard"},
    {SetupStep::agents, "agents"},
    {SetupStep::awake, "awake"},
    {SetupStep::developer, "developer"},
    {SetupStep::menu, "menu"},
    {SetupStep::cleanup, "cleanup"},
    {SetupStep::permissions, "permissions"},
    {SetupStep::ready, "ready"},
});

// One row of texts as UTF-8 literals. The fields are plain pointers filled by position, so the
// English and Polish columns must keep this order in every row.
struct StepTexts {
    const char* symbol;
    const char* titleEn;
    const char* titlePl;
    const char* headlineEn;
    const char* headlinePl;
    const char* subtitleEn;
    const char* subtitlePl;
};

// In declaration order of SetupStep.
constexpr StepTexts kTexts[] = {
    {"hand.wave", "Welcome", "Witaj", "A computer that keeps up with you.", "Komputer, który nadąża za Tobą.",
     "A few steps and Tolvane works the way you like. Every choice can be changed later in Settings.",
     "Kilka kroków i Tolvane będzie działać tak, jak lubisz. Każdą decyzję zmienisz później w Ustawieniach."},
    {"person.crop.circle", "Profile", "Profil", "How do you work?", "Jak pracujesz?",
     "A profile picks sensible defaults. It does not lock anything.",
     "Profil dobiera rozsądne ustawienia startowe. Niczego nie blokuje."},
    {"rectangle.on.rectangle", "Window Switcher", "Przełącznik okien", "Any window in a split second.",
     "Każde okno w ułamku sekundy.",
     "Hold the shortcut, hop between windows and release to choose. Start typing to search.",
     "Przytrzymaj skrót, przeskakuj między oknami i puść, aby wybrać. Zacznij pisać, aby wyszukać."},
    {"rectangle.split.2x1", "Window Layouts", "Układanie okien", "Order in one shortcut.", "Porządek jednym skrótem.",
     "Screen halves, zones and dragging to edges.", "Połówki ekranu, strefy i przeciąganie do krawędzi."},
    {"doc.on.clipboard", "Clipboard", "Schowek", "Nothing you copy gets lost.", "Nic, co skopiujesz, nie ginie.",
     "History stays on this computer. Pick an item and paste it with one Enter.",
     "Historia zostaje na tym komputerze. Wybierz wpis i wklej go jednym Enterem."},
    {"sparkles", "AI Agents", "Agenci AI", "Keep an eye on your AI agents.", "Twoi agenci AI na oku.",
     "Limits, work status and a notification when an agent finishes. Read locally.",
     "Limity, status pracy i powiadomienie, gdy agent skończy. Dane czytamy lokalnie."},
    {"cup.and.saucer", "Keep Awake", "Bez uśpienia", "Work runs, the computer stays awake.", "Praca trwa, komputer nie zasypia.",
     "While a server or an AI agent runs, the computer will not fall asleep mid-task.",
     "Gdy działa serwer albo agent AI, komputer nie uśnie w trakcie."},
    {"terminal", "For Developers", "Dla programistów", "Servers and resources in check.",
     "Serwery i zasoby pod kontrolą.", "Localhost, SSH and a resource monitor in the tray.",
     "Localhost, SSH i monitor zasobów w zasobniku."},
    {"menubar.rectangle", "Menu & Look", "Menu i wygląd", "Your menu, your look.", "Twoje menu, Twój wygląd.",
     "Choose what stays at hand in the tray.", "Wybierz, co ma być pod ręką w zasobniku."},
    {"trash", "App Cleanup", "Sprzątanie aplikacji", "Remove apps completely.", "Usuwaj aplikacje do końca.",
     "After you uninstall an app or move its AppImage to the Trash, we show the files it left behind.",
     "Po odinstalowaniu aplikacji lub przeniesieniu jej AppImage do Kosza pokażemy pliki, które zostawiła."},
    {"hand.raised", "Permissions", "Uprawnienia", "Access only where needed.", "Dostęp tylko tam, gdzie trzeba.",
     "Every permission is optional. Without it, the rest of the app works normally.",
     "Każda zgoda jest opcjonalna. Bez niej reszta aplikacji działa normalnie."},
    {"checkmark", "Ready", "Gotowe", "You're all set.", "Wszystko gotowe.",
     "Tolvane is waiting in the tray. Reopen this tour from Settings.",
     "Tolvane czeka w zasobniku. Ten przewodnik otworzysz ponownie w Ustawieniach."},
};

// The enum value is the row index, with no bounds check: welcome is 0, developer is 7 and reads
// the eighth row, ready is 11 and reads the last. Inserting a step in the middle of the enum
// shifts every later step to another row unless kTexts gets its row at the same place.
const StepTexts& texts(SetupStep step) { return kTexts[int(step)]; }
// Takes Polish first, the reverse of the column order in StepTexts. The conversion must be UTF-8
// because the Polish texts hold letters outside ASCII.
QString pick(const char* pl, const char* en) { return locDirect(QString::fromUtf8(pl), QString::fromUtf8(en)); }
}  // namespace

namespace SetupSteps {
const QList<SetupStep>& allCases() {
    // Built on the first call and kept for the rest of the run, so callers may hold on to the
    // returned reference.
    static const QList<SetupStep> all = kTable.cases();
    return all;
}
QString rawValue(SetupStep step) { return kTable.raw(step); }
std::optional<SetupStep> fromRawValue(const QString& raw) { return kTable.parse(raw); }
QString title(SetupStep step) { return pick(texts(step).titlePl, texts(step).titleEn); }
QString headline(SetupStep step) { return pick(texts(step).headlinePl, texts(step).headlineEn); }
QString subtitle(SetupStep step) { return pick(texts(step).subtitlePl, texts(step).subtitleEn); }
QString symbol(SetupStep step) { return QString::fromLatin1(texts(step).symbol); }

// Starts from a copy of the full list, so the removals leave the shared one untouched and the
// remaining steps keep their order. Any profile other than developer gets 10 of the 12 steps.
QList<SetupStep> stepsFor(UserProfile profile) {
    if (profile == UserProfile::developer) return allCases();
    QList<SetupStep> steps = allCases();
    steps.removeAll(SetupStep::developer);
    steps.removeAll(SetupStep::cleanup);
    return steps;
}
}  // namespace SetupSteps
