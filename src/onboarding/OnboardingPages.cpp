/*
 * Builds the widget page for each step of the onboarding tour. make() picks the builder for a
 * step, and most builders stack an animated scene above groups of switch rows. Rows read the
 * working copies through model.choices() and write them back through model.edit() or a model
 * setter; the model's changed signal then runs the sync lambdas that bring labels, buttons and
 * scenes in line again. Some lists skip the working copies and act on the live project, SSH and
 * agent managers. Lambdas hold the model by reference and managers by raw pointer, so both must
 * outlive the pages.
 */
#include "onboarding/OnboardingPages.h"

#include "agents/AIAgentMonitor.h"
#include "core/LaunchAtLogin.h"
#include "core/Localization.h"
#include "onboarding/FeatureScenes.h"
#include "onboarding/MenuPreviewModel.h"
#include "onboarding/OnboardingMenuPreview.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingRows.h"
#include "onboarding/OnboardingScenes.h"
#include "projects/ProjectHub.h"
#include "ssh/SSHManager.h"
#include "system/BatteryVane.h"
#include "ui/SymbolIcons.h"
#include "ssh/ServerEditSheet.h"
#include "ui/VaneStyle.h"
#include "ui/VaneSurface.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace OnboardingRows;

namespace {

using Choices = OnboardingChoices;

// A switch row bound to one Bool of the working copies.
OptionRow* choiceRow(OnboardingModel& model, const char* pl, const char* en, std::function<QString()> detail,
                     bool Choices::*field, std::function<bool()> disabled = {}) {
    // The literals become QStrings here, so the title lambda owns its text instead of holding the
    // caller's pointers.
    const QString titlePl = QString::fromUtf8(pl), titleEn = QString::fromUtf8(en);
    // The member pointer lets one helper serve any bool of Choices: the getter reads that field
    // afresh on each call, and the setter hands edit() a small function that changes only that
    // field. With &Choices::clipboard, switching on runs c.clipboard = true inside the edit. The
    // disabled predicate may be empty, which is the default.
    return new OptionRow(
        model, [titlePl, titleEn] { return locDirect(titlePl, titleEn); }, std::move(detail),
        {[&model, field] { return model.choices().*field; },
         [&model, field](bool on) { model.edit([field, on](Choices& c) { c.*field = on; }); }, std::move(disabled)});
}

// Returns a producer rather than a finished string, so the language is chosen each time the row
// asks for its text and not once when the page is built.
std::function<QString()> text(const char* pl, const char* en) {
    const QString p = QString::fromUtf8(pl), e = QString::fromUtf8(en);
    return [p, e] { return locDirect(p, e); };
}

// Works like choiceRow, but the field sits one level deeper, in the menu configuration held by the
// choices. The empty detail producer means the row has a title only.
OptionRow* menuRow(OnboardingModel& model, const char* pl, const char* en, bool MiniMenuConfiguration::*field) {
    return new OptionRow(model, text(pl, en), {},
                         {[&model, field] { return model.choices().menu.*field; },
                          [&model, field](bool on) { model.edit([field, on](Choices& c) { c.menu.*field = on; }); }});
}

// The gauges switch goes through the model's gauges() and setGauges() pair instead of a single
// field. The developer page and the menu page both use this helper, so they show and change the
// same value.
OptionRow* gaugesRow(OnboardingModel& model, const char* pl, const char* en, std::function<QString()> detail) {
    return new OptionRow(model, text(pl, en), std::move(detail),
                         {[&model] { return model.gauges(); }, [&model](bool on) { model.setGauges(on); }});
}

// Makes a page with a vertical layout already installed and no outer margins; add() relies on that
// layout.
QWidget* column(QWidget* parent, int spacing) {
    auto* page = new QWidget(parent);
    auto* box = new QVBoxLayout(page);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    return page;
}

// The cast is unchecked, so the page must come from column() or carry a QVBoxLayout of its own.
// Pages laid out in a row, such as profilePage and menuPage, add to their own layouts instead.
void add(QWidget* page, QWidget* child) { static_cast<QVBoxLayout*>(page->layout())->addWidget(child); }

// Keeps a label's text current with the model and the language.
void follow(OnboardingModel& model, QLabel* label, std::function<QString()> produce) {
    label->setText(produce());
    QObject::connect(&model, &OnboardingModel::changed, label, [label, produce] { label->setText(produce()); });
}

QWidget* card(QWidget* parent, int radius = 20) {
    auto* surface = new VaneSurface(radius, parent);
    return surface;
}

// ---- welcome and profile -----------------------------------------------------------------------

QWidget* welcomePage(OnboardingModel&, const OnboardingPages::Actions& actions, QWidget* parent) {
    // The model parameter is unnamed because nothing here depends on a choice. Texts are resolved
    // once during the build, with no connection to the model, so they keep the language that was
    // in force at that moment.
    QWidget* page = column(parent, 16);
    add(page, WelcomeScene::staged(actions.demoClock));
    auto* cards = new QWidget(page);
    auto* row = new QHBoxLayout(cards);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The table holds raw UTF-8 literals; each pair goes through QString::fromUtf8 and locDirect
    // in the loop below. Another card needs just another line here.
    const struct {
        const char *titlePl, *titleEn, *detailPl, *detailEn;
    } values[] = {
        {"Szybciej", "Faster", "Okna, schowek i narzędzia pod skrótem.", "Windows, clipboard and tools on a shortcut."},
        {"Lokalnie", "Local", "Dane zostają na tym Macu.", "Data stays on this Mac."},
        {"Po Twojemu", "Your way", "Włączasz tylko to, czego używasz.", "Turn on only what you use."},
    };
    for (const auto& v : values) {
        QWidget* c = card(cards);
        auto* box = new QVBoxLayout(c);
        box->setContentsMargins(16, 16, 16, 16);
        box->setSpacing(8);
        QLabel* title = heading(locDirect(QString::fromUtf8(v.titlePl), QString::fromUtf8(v.titleEn)), 11.5, c);
        box->addWidget(title);
        box->addWidget(wrapped(locDirect(QString::fromUtf8(v.detailPl), QString::fromUtf8(v.detailEn)), 8.5, true, c));
        // Equal stretch gives the cards the same share of the width, whatever the length of their
        // texts.
        row->addWidget(c, 1);
    }
    add(page, cards);
    auto* info = new QWidget(page);
    auto* line = new QHBoxLayout(info);
    line->setContentsMargins(4, 0, 4, 0);
    line->addWidget(wrapped(locDirect("Najlepiej zostawić Tolvane w folderze instalacji, zanim nadasz zgody.",
                                      "Keep Tolvane in its installed folder before granting permissions."),
                            8.5, true, info),
                    1);
    QPushButton* reveal = button(locDirect("Pokaż w menedżerze plików", "Show in Files"), false, info);
    // The callbacks are captured by value because the click comes long after this function has
    // returned, when the caller's reference may be gone. The test is needed since calling an empty
    // std::function throws.
    QObject::connect(reveal, &QPushButton::clicked, info, [actions] {
        if (actions.revealProgram) actions.revealProgram();
    });
    line->addWidget(reveal);
    add(page, info);
    return page;
}

// Builds a whole card as one checkable button, with labels laid out inside it. Which card looks
// chosen is decided by the model's profile, not by the button's own toggling.
QWidget* profileCard(OnboardingModel& model, UserProfile profile, QWidget* parent) {
    const bool dev = profile == UserProfile::developer;
    auto* button = new QPushButton(parent);
    button->setObjectName(dev ? QStringLiteral("profileDeveloper") : QStringLiteral("profileStudent"));
    button->setCheckable(true);
    // In a dialog a push button is auto-default, so Enter could press the card and apply a
    // profile; this turns that off.
    button->setAutoDefault(false);
    button->setFlat(true);
    // QPushButton computes its size hint from its own text and icon and ignores a layout placed
    // inside it. Without a minimum height the card would shrink to the height of an empty button
    // and cut off its labels.
    button->setMinimumHeight(260);
    auto* box = new QVBoxLayout(button);
    box->setContentsMargins(18, 18, 18, 18);
    box->setSpacing(8);
    QLabel* title = heading(dev ? locDirect("Programista", "Developer") : QStringLiteral("Student"), 15, button);
    box->addWidget(title);
    box->addWidget(wrapped(dev ? locDirect("Wszystko ze Studenta oraz projekty i serwery lokalne",
                                           "Everything in Student, plus projects and local servers")
                               : locDirect("Okna, schowek i codzienne narzędzia Maca",
                                           "Windows, clipboard, and everyday Mac tools"),
                           9, true, button));
    const QStringList points =
        dev ? QStringList{locDirect("Wszystko ze Studenta", "Everything in Student"),
                          locDirect("Localhost i serwery SSH", "Localhost and SSH servers"),
                          locDirect("Monitor CPU, pamięci i dysku", "CPU, memory and disk monitor"),
                          locDirect("Sprzątanie po aplikacjach", "App leftover cleanup")}
            : QStringList{locDirect("Przełącznik i układanie okien", "Window switcher and layouts"),
                          locDirect("Historia schowka", "Clipboard history"),
                          locDirect("Ochrona przed ⌘Q", "⌘Q protection"),
                          locDirect("Agenci AI i bez uśpienia", "AI agents and keep awake")};
    // Each point becomes its own label, and the stretch after the loop takes the spare height, so
    // cards with texts of different lengths still start their lines at the top.
    for (const QString& point : points) box->addWidget(wrapped(QStringLiteral("✓  ") + point, 9.5, false, button));
    box->addStretch(1);
    // The button has no text of its own, so the heading is passed on as the name that assistive
    // tools read out.
    button->setAccessibleName(title->text());
    // Compares this card's profile with the model's, so after a change one card gains the check
    // and the other loses it without a button group. The blocker keeps setChecked() from emitting
    // toggled while the state is only being mirrored.
    auto sync = [button, &model, profile] {
        const QSignalBlocker block(button);
        button->setChecked(model.choices().profile == profile);
    };
    sync();
    QObject::connect(&model, &OnboardingModel::changed, button, sync);
    // Every click applies the profile's defaults, also on the card already chosen.
    QObject::connect(button, &QPushButton::clicked, button, [&model, profile, sync] {
        // Qt flips a checkable button before clicked arrives, so a click on the chosen card has
        // just unchecked it. The explicit sync() restores the check from the model even if
        // applying the profile changed nothing and no signal came.
        model.applyProfile(profile);
        sync();
    });
    return button;
}

QWidget* profilePage(OnboardingModel& model, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // Both cards get stretch 1 and top alignment, so they split the width evenly and keep their
    // own height instead of growing with the page.
    row->addWidget(profileCard(model, UserProfile::student, page), 1, Qt::AlignTop);
    row->addWidget(profileCard(model, UserProfile::developer, page), 1, Qt::AlignTop);
    return page;
}

// ---- switcher and windows ----------------------------------------------------------------------

QString demoShortcut(const OnboardingModel& model) {
    // The ⌘Tab choice wins over the configured shortcut. With commandTab on, the scene shows ⌘Tab;
    // with it off, it shows the label of the shortcut that the model reports as in force.
    return model.choices().commandTab ? QStringLiteral("⌘Tab") : model.switcherShortcutInForce().label();
}

// The scene at the top and the controls below never talk to each other directly. A control edits
// the model, and the model's signal updates the scene, so a change made elsewhere reaches the
// scene as well.
QWidget* switcherPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent) {
    QWidget* page = column(parent, 18);
    // The scene starts from the current layout and shortcut because the connection below covers
    // later changes only.
    auto* scene = new SwitcherScene(model.choices().layout, demoShortcut(model), OnboardingDesign::switcherItems(),
                                    actions.demoClock);
    scene->setObjectName(QStringLiteral("switcherScene"));
    // The scene follows the layout and the shortcut choices as they change.
    QObject::connect(&model, &OnboardingModel::changed, scene, [scene, &model] {
        scene->setLayout(model.choices().layout);
        scene->setShortcut(demoShortcut(model));
    });
    add(page, SwitcherScene::staged(scene, page));

    auto* group = new Group(page);
    auto* layoutRow = new QWidget(group);
    auto* lr = new QHBoxLayout(layoutRow);
    lr->setContentsMargins(14, 12, 14, 12);
    auto* texts = new QVBoxLayout();
    QLabel* title = wrapped(locDirect("Układ", "Layout"), 10.5, false, layoutRow);
    texts->addWidget(title);
    texts->addWidget(wrapped(locDirect("Poziomy pasek kart albo pionowa lista z podglądem agentów AI.",
                                       "A horizontal strip of cards or a vertical list with AI agent status."),
                             8.5, true, layoutRow));
    lr->addLayout(texts, 1);
    // The two segments act as an exclusive pair without a QButtonGroup, because each compares its
    // own layout with the model's. A click on Vertical stores vertical; the sync functions then
    // check Vertical and uncheck Horizontal.
    for (WindowSwitcherLayout layout : {WindowSwitcherLayout::horizontal, WindowSwitcherLayout::vertical}) {
        QPushButton* segment = button(layout == WindowSwitcherLayout::horizontal ? locDirect("Poziomy", "Horizontal")
                                                                                 : locDirect("Pionowy", "Vertical"),
                                      false, layoutRow);
        segment->setCheckable(true);
        auto sync = [segment, &model, layout] {
            const QSignalBlocker block(segment);
            segment->setChecked(model.choices().layout == layout);
        };
        sync();
        QObject::connect(&model, &OnboardingModel::changed, segment, sync);
        QObject::connect(segment, &QPushButton::clicked, segment, [&model, layout, sync] {
            model.edit([layout](Choices& c) { c.layout = layout; });
            // A click on the segment that is already active has just unchecked it, while the edit
            // stores the same value again. This call puts the check back without relying on the
            // model to signal a change.
            sync();
        });
        lr->addWidget(segment);
    }
    group->addRow(layoutRow);
    group->addRow(choiceRow(model, "Pisz, aby wyszukać", "Type to search",
                            text("Litery od razu filtrują okna i karty.", "Letters filter windows and tabs right away."),
                            &Choices::typeToSearch));
    // The label doesn't depend on the model, so it is computed once and captured by value. The
    // detail lambda still picks the language and inserts the label on each call.
    const QString optionTab = VaneShortcut{48, 0x800}.label();
    group->addRow(choiceRow(
        model, "Zastąp systemowy ⌘Tab", "Replace system ⌘Tab",
        [optionTab] {
            return locDirect(QStringLiteral("Wymaga sesji X11. Do tego czasu działa %1.").arg(optionTab),
                             QStringLiteral("Needs an X11 session. Until then %1 works.").arg(optionTab));
        },
        &Choices::commandTab));
    add(page, group);
    return page;
}

QWidget* windowsPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent) {
    QWidget* page = column(parent, 18);
    add(page, WindowsScene::staged(actions.demoClock, page));
    auto* group = new Group(page);
    // One predicate serves the two rows that make sense only with layouts switched on. It reads
    // snapEnabled on each call, so turning the first row off disables them. Their own flags are
    // not written here, so the page itself resets neither choice.
    auto layoutsOff = [&model] { return !model.choices().snapEnabled; };
    group->addRow(choiceRow(model, "Układanie okien", "Window layouts",
                            text("Skróty ⌃⌥← i ⌃⌥→ oraz własne strefy.", "⌃⌥← and ⌃⌥→ shortcuts plus custom zones."),
                            &Choices::snapEnabled));
    group->addRow(choiceRow(model, "Przeciągnij do krawędzi", "Drag to an edge",
                            text("Upuść okno przy krawędzi ekranu, aby je dopasować.",
                                 "Drop a window at a screen edge to fit it."),
                            &Choices::dragToSnap, layoutsOff));
    group->addRow(choiceRow(model, "Zaproponuj drugie okno", "Suggest a second window",
                            text("Po ułożeniu połówki podpowiemy okno na drugą stronę.",
                                 "After snapping one half, we suggest a window for the other."),
                            &Choices::suggestSameApp, layoutsOff));
    add(page, group);
    return page;
}

// ---- clipboard, agents, keep awake, developer --------------------------------------------------

QString delayText(qint64 seconds, bool polish) {
    // Whole minutes are written as minutes, anything else as seconds. 60 gives "a minute", 120
    // gives "2 minutes", and 90 stays "90 seconds" because 90 % 60 is 30. The second test keeps 0
    // out of the minutes branch, since 0 % 60 is also 0. The Polish single minute is in the case
    // needed after "po", so the result fits only behind that word.
    if (seconds % 60 == 0 && seconds >= 60) {
        const qint64 minutes = seconds / 60;
        if (minutes == 1) return polish ? QStringLiteral("minucie") : QStringLiteral("a minute");
        return polish ? QStringLiteral("%1 min").arg(minutes) : QStringLiteral("%1 minutes").arg(minutes);
    }
    return polish ? QStringLiteral("%1 s").arg(seconds) : QStringLiteral("%1 seconds").arg(seconds);
}

QWidget* clipboardPage(OnboardingModel& model, Clock* clock, QWidget* parent) {
    QWidget* page = column(parent, 18);
    // The scene takes the current value now and later ones through the connection, so the demo
    // links change as soon as the clean links row below is switched.
    auto* scene = new ClipboardScene(model.choices().cleanLinks, clock);
    QObject::connect(&model, &OnboardingModel::changed, scene,
                     [scene, &model] { scene->setCleanLinks(model.choices().cleanLinks); });
    add(page, ClipboardScene::staged(scene, page));
    auto* group = new Group(page);
    // The detail is a lambda instead of text() because it contains the shortcut. The label is
    // fetched on each call, so a reassigned shortcut is named correctly.
    group->addRow(choiceRow(
        model, "Historia schowka", "Clipboard history",
        [&model] {
            const QString keys = model.clipboardShortcut().label();
            return locDirect(QStringLiteral("Otwierasz ją skrótem %1. Hasła z menedżerów haseł są pomijane.").arg(keys),
                             QStringLiteral("Open it with %1. Password manager items are skipped.").arg(keys));
        },
        &Choices::clipboard));
    group->addRow(choiceRow(model, "Czyste linki", "Clean links",
                            text("Usuwa parametry śledzące, np. utm_ i fbclid, z linków w historii.",
                                 "Removes tracking parameters such as utm_ and fbclid from links in history."),
                            &Choices::cleanLinks));
    // The title names the delay and the shortcut that are configured, not the defaults.
    auto* clear = new OptionRow(
        model,
        [&model] {
            // choiceRow() takes fixed titles, so this row is put together by hand. Both languages
            // are composed and locDirect picks one; a delay of 120 gives "Clear clipboard after 2
            // minutes".
            const qint64 s = model.autoClearSeconds();
            return locDirect(QStringLiteral("Czyść schowek po ") + delayText(s, true),
                             QStringLiteral("Clear clipboard after ") + delayText(s, false));
        },
        text("Schowek systemowy się czyści, historia zostaje.", "The system clipboard clears; history stays."),
        {[&model] { return model.choices().autoClear; },
         [&model](bool on) { model.edit([on](Choices& c) { c.autoClear = on; }); }});
    group->addRow(clear);
    // Follows the same pattern as the history row: the shortcut is looked up when the detail is
    // read, not when the page is built.
    group->addRow(choiceRow(
        model, "Wklej jako czysty tekst", "Paste as plain text",
        [&model] {
            const QString keys = model.plainTextPasteShortcut().label();
            return locDirect(QStringLiteral("Skrót %1 wkleja bez formatowania.").arg(keys),
                             QStringLiteral("%1 pastes without formatting.").arg(keys));
        },
        &Choices::plainTextShortcut));
    add(page, group);
    return page;
}

// Chooses the line under an agent's name. No monitor at all is treated like an agent that isn't
// installed.
QString providerDetail(OnboardingModel& model, AIAgentKind kind) {
    AIAgentMonitor* agents = model.agents();
    if (!agents || !agents->installedKinds().contains(kind))
        return locDirect("Nie wykryto na tym Macu.", "Not found on this Mac.");
    // Counts the accounts of this kind only. The number is mentioned from two upward; zero or one
    // account falls through to the plain "Found" text, so with two Codex accounts and one Claude
    // account just Codex shows a count.
    int n = 0;
    for (const AgentAccount& account : agents->allAccounts()) n += account.kind == kind ? 1 : 0;
    if (n > 1)
        return locDirect(QStringLiteral("Wykryto kont: %1. Każde dostanie własny ring.").arg(n),
                         QStringLiteral("%1 accounts found. Each gets its own ring.").arg(n));
    return locDirect("Wykryto na tym Macu.", "Found on this Mac.");
}

// Shortens a path below the home folder for display. With a home of /home/me, the folder itself
// becomes "~" and /home/me/.codex becomes "~/.codex".
QString tilde(const QString& path) {
    const QString home = QDir::homePath();
    if (path == home) return QStringLiteral("~");
    // The slash is part of the test so that a sibling with the same beginning is left alone:
    // /home/me2/x does not start with /home/me/ and is returned unchanged.
    if (path.startsWith(home + '/')) return QStringLiteral("~") + path.mid(home.size());
    return path;
}

// Gives the prompt for the folder dialog. A kind without a case gets an empty string, so a new
// agent kind needs its own message here.
QString folderMessage(AIAgentKind kind) {
    switch (kind) {
    case AIAgentKind::Claude:
        return locDirect("Wybierz folder konfiguracji Claude Code (CLAUDE_CONFIG_DIR), np. ~/.claude-praca.",
                         "Choose a Claude Code config folder (CLAUDE_CONFIG_DIR), e.g. ~/.claude-work.");
    case AIAgentKind::Codex:
        return locDirect("Wybierz folder Codex (CODEX_HOME), np. ~/.codex-praca.",
                         "Choose a Codex folder (CODEX_HOME), e.g. ~/.codex-work.");
    case AIAgentKind::Gemini:
        return locDirect("Wybierz folder Gemini z danymi Antigravity, np. ~/.gemini innego konta.",
                         "Choose a Gemini folder with Antigravity data, e.g. another account's ~/.gemini.");
    }
    return {};
}

// Asks for an account folder of the kind and adds it; a refused folder shows its error.
void chooseAccount(OnboardingModel& model, const OnboardingPages::Actions& actions, AIAgentKind kind) {
    // Clearing first drops the message of an earlier attempt, even if the dialog is then
    // cancelled. It has to come before addAccount(), because that call may set a new error that
    // must stay visible.
    model.clearAccountError();
    if (!actions.chooseFolder) return;
    // An empty optional means that no folder was picked, and then nothing is added. Otherwise the
    // folder goes to the model as it is, and any refusal comes back through accountError().
    const std::optional<QString> folder = actions.chooseFolder(folderMessage(kind));
    if (folder) model.addAccount(kind, *folder);
}

// The account list and its add menu; rebuilt from the monitor whenever something changes.
class AccountsGroup : public Group {
public:
    AccountsGroup(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
        : Group(parent), m_model(model), m_actions(actions) {
        // Rebuilding on the model's signal is the only way this list refreshes. The call is
        // direct, so it can run while a button inside the list is still handling its click.
        QObject::connect(&model, &OnboardingModel::changed, this, [this] { rebuild(); });
        rebuild();
    }

private:
    void rebuild() {
        QLayoutItem* item;
        // takeAt() hands the layout item to the caller, so it must be deleted here, while the
        // widget still belongs to its parent and has to be disposed of separately. Skipping either
        // would leak items or leave old rows on screen.
        while ((item = box()->takeAt(0))) {
            // deleteLater() rather than delete: the rebuild may have been set off by one of these
            // very widgets, which must survive until its signal has finished.
            if (QWidget* w = item->widget()) w->deleteLater();
            delete item;
        }
        auto* header = new QWidget(this);
        auto* hb = new QHBoxLayout(header);
        hb->setContentsMargins(14, 12, 14, 12);
        auto* texts = new QVBoxLayout();
        texts->addWidget(wrapped(locDirect("Konta", "Accounts"), 10.5, false, header));
        texts->addWidget(wrapped(
            locDirect("Każde konto ma osobny ring. Kolejne to osobne foldery, np. ~/.claude-praca lub ~/.codex-praca; "
                      "konta Google wykrywamy z działającego Antigravity.",
                      "Each account gets its own ring. Extra accounts are separate folders, e.g. ~/.claude-work or "
                      "~/.codex-work; Google accounts are found from running Antigravity."),
            8.5, true, header));
        hb->addLayout(texts, 1);
        auto* add = new QToolButton(header);
        add->setText(locDirect("Dodaj konto", "Add account"));
        add->setObjectName(QStringLiteral("addAccount"));
        // InstantPopup opens the menu on a plain click; the button has no action of its own.
        add->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(add);
        // A copy of the chosen kinds is taken once per rebuild, so the menu, its enabled state and
        // the account rows below all work from the same set.
        const QSet<AIAgentKind> chosen = m_model.choices().aiKinds;
        for (AIAgentKind kind : AIAgentKinds::allCases()) {
            if (!chosen.contains(kind)) continue;
            menu->addAction(AIAgentKinds::displayName(kind), this, [this, kind] { choose(kind); });
        }
        add->setMenu(menu);
        // With no kind chosen the loop above adds no entries, so the button is disabled instead of
        // opening an empty menu.
        add->setEnabled(!chosen.isEmpty());
        hb->addWidget(add, 0, Qt::AlignVCenter);
        box()->addWidget(header);
        // Without a monitor the group still shows its header and any error, just no account rows.
        if (AIAgentMonitor* agents = m_model.agents()) {
            for (const AgentAccount& account : agents->allAccounts()) {
                // Accounts of a kind that isn't chosen are left out of the list but not removed;
                // they return once the kind is chosen again.
                if (!chosen.contains(account.kind)) continue;
                box()->addWidget(divider(this));
                auto* row = new QWidget(this);
                auto* rb = new QHBoxLayout(row);
                rb->setContentsMargins(14, 8, 14, 8);
                auto* names = new QVBoxLayout();
                names->setSpacing(2);
                names->addWidget(wrapped(account.defaultName, 10, false, row));
                names->addWidget(wrapped(tilde(account.basePath), 8.5, true, row));
                rb->addLayout(names, 1);
                rb->addWidget(wrapped(account.isUserAdded ? locDirect("dodane", "added") : locDirect("wykryte", "detected"),
                                      8.5, true, row));
                // Only accounts added by the user get a remove button. Detected ones are marked as
                // such and offer no control here.
                if (account.isUserAdded) {
                    QPushButton* remove = button(QStringLiteral("−"), false, row);
                    remove->setToolTip(locDirect("Usuń konto", "Remove account"));
                    remove->setAccessibleName(locDirect("Usuń konto", "Remove account"));
                    // The loop variable is a reference that is no longer valid when the click
                    // arrives, so the handler keeps its own copy of the account.
                    const AgentAccount copy = account;
                    QObject::connect(remove, &QPushButton::clicked, this, [agents, copy] {
                        // The refresh follows the removal so that it works from the account list
                        // without this entry.
                        agents->removeAccount(copy);
                        agents->refreshInstalledKinds();
                    });
                    rb->addWidget(remove);
                }
                box()->addWidget(row);
            }
        }
        // The error is read from the model on each rebuild and stays until chooseAccount() clears
        // it at the next attempt. MenuAgentList reads the same value, so a refused folder can show
        // up on either page.
        if (const std::optional<QString> error = m_model.accountError()) {
            box()->addWidget(divider(this));
            QLabel* label = wrapped(*error, 9, false, this);
            label->setContentsMargins(14, 9, 14, 9);
            label->setStyleSheet(QStringLiteral("color: #e8891c;"));
            box()->addWidget(label);
        }
    }

    void choose(AIAgentKind kind) { chooseAccount(m_model, m_actions, kind); }

    // The model is shared and kept by reference. The actions are kept by value, so the callbacks
    // remain usable after the builder's argument has gone out of scope.
    OnboardingModel& m_model;
    OnboardingPages::Actions m_actions;
};

// Three groups share this page: which agents to watch, their accounts, and where results are
// shown. The last two depend on the main watch switch.
QWidget* agentsPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent) {
    QWidget* page = column(parent, 18);
    // The demo shows the chosen agents in display order, all three while none is chosen.
    auto chosenKinds = [&model] {
        QList<AIAgentKind> kinds;
        // aiKinds is a QSet and has no fixed order. Walking allCases() and testing membership
        // gives the same sequence each time, whatever order the kinds were chosen in.
        for (AIAgentKind kind : AIAgentKinds::allCases())
            if (model.choices().aiKinds.contains(kind)) kinds << kind;
        return kinds;
    };
    auto* scene = new AgentsScene(chosenKinds(), actions.demoClock);
    QObject::connect(&model, &OnboardingModel::changed, scene, [scene, chosenKinds] { scene->setKinds(chosenKinds()); });
    add(page, AgentsScene::staged(scene, page));
    auto* watch = new Group(page);
    watch->addRow(choiceRow(model, "Obserwuj agentów AI", "Watch AI agents",
                            text("Limity planu, status pracy i koniec zadania. Treść rozmów nie jest czytana.",
                                 "Plan limits, work status and task completion. Conversation content is never read."),
                            &Choices::aiEnabled));
    // These rows stand for membership in a set rather than a bool field, so choiceRow() doesn't
    // fit; reading tests the set and writing goes through setKindChosen().
    for (AIAgentKind kind : AIAgentKinds::allCases()) {
        auto* row = new OptionRow(
            model, [kind] { return AIAgentKinds::displayName(kind); }, [&model, kind] { return providerDetail(model, kind); },
            {[&model, kind] { return model.choices().aiKinds.contains(kind); },
             [&model, kind](bool on) { model.setKindChosen(kind, on); },
             [&model, kind] {
                 // A kind can't be switched while watching is off, while there is no monitor, or
                 // while the agent isn't installed. The null test must stay in front of
                 // installedKinds(), which the short circuit then protects.
                 return !model.choices().aiEnabled || !model.agents() || !model.agents()->installedKinds().contains(kind);
             }});
        watch->addRow(row);
    }
    add(page, watch);
    auto* accounts = new AccountsGroup(model, actions, page);
    add(page, accounts);
    auto* display = new Group(page);
    display->addRow(choiceRow(model, "Limity w menu paska", "Usage in the menu bar",
                              text("Ringi z limitem każdego konta; kliknięcie pokazuje szczegóły.",
                                   "Rings with each account's limit; click for details."),
                              &Choices::aiInMenu));
    display->addRow(choiceRow(model, "Nad przełącznikiem okien", "Above the window switcher",
                              text("W układzie pionowym widzisz, kto pracuje, podczas przełączania.",
                                   "In the vertical layout you see who is working while switching."),
                              &Choices::aiInSwitcher));
    display->addRow(choiceRow(model, "Powiadom, gdy agent skończy", "Notify when an agent finishes",
                              text("Baner i dźwięk. Zgodę na powiadomienia nadasz w kroku Uprawnienia.",
                                   "Banner and sound. Allow notifications in the Permissions step."),
                              &Choices::aiNotify));
    add(page, display);
    // The account and display groups are hidden, not just disabled, while watching is off. Their
    // stored choices are untouched by this, so they look the same when watching is turned on
    // again.
    auto sync = [&model, accounts, display] {
        accounts->setVisible(model.choices().aiEnabled);
        display->setVisible(model.choices().aiEnabled);
    };
    sync();
    // The page is the context because it is the parent of both groups; the connection can't
    // outlive the widgets that the lambda uses.
    QObject::connect(&model, &OnboardingModel::changed, page, sync);
    return page;
}

QWidget* awakePage(OnboardingModel& model, Clock* clock, QWidget* parent) {
    QWidget* page = column(parent, 18);
    add(page, AwakeScene::staged(clock, page));
    auto* group = new Group(page);
    group->addRow(choiceRow(model, "Gdy działa serwer localhost", "While a localhost server runs",
                            text("Długie buildy i serwery dev nie zostaną przerwane uśpieniem.",
                                 "Long builds and dev servers are not cut off by sleep."),
                            &Choices::awakeServers));
    // This row depends on agent watching from another step. The same aiEnabled value disables the
    // switch and changes the detail to say why, so the two can't disagree.
    group->addRow(choiceRow(
        model, "Gdy pracuje agent AI", "While an AI agent works",
        [&model] {
            return model.choices().aiEnabled
                       ? locDirect("Mac poczeka, aż agent skończy zadanie.",
                                   "The Mac waits until the agent finishes its task.")
                       : locDirect("Wymaga obserwowania agentów AI z poprzedniego kroku.",
                                   "Requires watching AI agents from the previous step.");
        },
        &Choices::awakeAgents, [&model] { return !model.choices().aiEnabled; }));
    add(page, group);
    add(page, hint(locDirect("Praca z zamkniętą klapą, timer i inne warunki są w Ustawieniach → System i bateria.",
                             "Lid-closed mode, a timer and more conditions are in Settings → System & Battery."),
                   page));
    return page;
}

QWidget* developerPage(OnboardingModel& model, Clock* clock, QWidget* parent) {
    QWidget* page = column(parent, 18);
    add(page, DeveloperScene::staged(clock, page));
    auto* group = new Group(page);
    // This switch and the SSH one below edit the same menu fields as the Localhost and Servers
    // cards on the menu page. A choice made here is already set when that page is shown, and the
    // other way round.
    group->addRow(new OptionRow(model, text("Localhost w menu", "Localhost in the menu"),
                                text("Uruchamiaj projekty i zatrzymuj serwery. Dodawaj tylko zaufane foldery.",
                                     "Start projects and stop servers. Add only folders you trust."),
                                {[&model] { return model.choices().menu.localhost; },
                                 [&model](bool on) { model.edit([on](Choices& c) { c.menu.localhost = on; }); }}));
    group->addRow(new OptionRow(model, text("Serwery SSH w menu", "SSH servers in the menu"),
                                text("Połączenie z VPS jednym kliknięciem.", "Connect to a VPS in one click."),
                                {[&model] { return model.choices().menu.sshServers; },
                                 [&model](bool on) { model.edit([on](Choices& c) { c.menu.sshServers = on; }); }}));
    group->addRow(gaugesRow(model, "Wskaźniki CPU, pamięci i dysku", "CPU, memory and disk gauges",
                            text("Odczyt na bieżąco, bez zapisywania historii.", "Live readings, no stored history.")));
    add(page, group);
    return page;
}

// ---- menu, cleanup, permissions, ready ---------------------------------------------------------


// A list that is drawn again from the live managers whenever the model reports a change.
class LiveList : public QWidget {
public:
    // fill() isn't called here: during a base class constructor a virtual call doesn't reach the
    // subclass, and fill() is pure virtual. Each subclass therefore has to call fill() at the end
    // of its own constructor, or it stays empty until the first change.
    LiveList(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
        : QWidget(parent), m_model(model), m_actions(actions) {
        m_box = new QVBoxLayout(this);
        m_box->setContentsMargins(0, 0, 0, 0);
        m_box->setSpacing(0);
        // Queued: a row's own button may be what changed the list.
        QObject::connect(&model, &OnboardingModel::changed, this, [this] { rebuild(); }, Qt::QueuedConnection);
    }

protected:
    // Contract for subclasses: append to m_box and assume it is empty. It runs once from the
    // subclass constructor and again after each clearing in rebuild(), so it must read the
    // managers afresh and keep no pointers to rows of an earlier run.
    virtual void fill() = 0;
    void rebuild() {
        QLayoutItem* item;
        while ((item = m_box->takeAt(0))) {
            // Only items that hold a widget are cleaned up with their content. fill() must
            // therefore put rows into m_box as widgets; a bare nested layout would leave its
            // children behind on screen.
            if (QWidget* w = item->widget()) w->deleteLater();
            delete item;
        }
        fill();
    }
    // One item row: title and detail at the leading edge, then badge and trailing controls.
    QHBoxLayout* itemRow(const QString& name, const QString& title, const QString& detail) {
        // Each row brings the divider above it, so a list can follow a switch row or another list
        // without the caller placing separators.
        m_box->addWidget(divider(this));
        auto* row = new QWidget(this);
        row->setObjectName(name);
        auto* rb = new QHBoxLayout(row);
        rb->setContentsMargins(14, 8, 14, 8);
        rb->setSpacing(12);
        auto* names = new QVBoxLayout();
        names->setSpacing(2);
        QLabel* t = wrapped(title, 10, false, row);
        // Title and detail stay on one line each, so a long path or host name doesn't wrap and
        // change the row's height.
        t->setWordWrap(false);
        QLabel* d = wrapped(detail, 8.5, true, row);
        d->setWordWrap(false);
        names->addWidget(t);
        names->addWidget(d);
        rb->addLayout(names, 1);
        m_box->addWidget(row);
        // The row's layout is returned so that the caller can append its own controls; they end up
        // to the right because the names column takes all the stretch.
        return rb;
    }
    // The button starts without a parent and is adopted by the row's widget through addWidget().
    // The help text is also its accessible name, since the visible text is just a minus sign.
    // Connecting the click is left to the caller.
    QPushButton* removeButton(QHBoxLayout* row, const QString& help) {
        QPushButton* remove = button(QStringLiteral("−"), false);
        remove->setToolTip(help);
        remove->setAccessibleName(help);
        row->addWidget(remove);
        return remove;
    }
    // Draws the closing "+" line of a list as a flat, left-aligned button. The caller connects it,
    // because adding means something different in each list.
    QPushButton* addRow(const QString& name, const QString& title) {
        m_box->addWidget(divider(this));
        QPushButton* add = button(QStringLiteral("+  ") + title, false, this);
        add->setObjectName(name);
        add->setFlat(true);
        add->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px 14px; }"));
        m_box->addWidget(add);
        return add;
    }
    // Without a confirm callback the answer is false, so a removal never goes ahead unasked.
    bool confirm(const MenuRemoval& removal) {
        return m_actions.confirm && m_actions.confirm(removal.title(), removal.message());
    }

    OnboardingModel& m_model;
    OnboardingPages::Actions m_actions;
    // Holds the rows and nothing else; rebuild() empties it completely, so anything put in by
    // other means would be lost at the next change.
    QVBoxLayout* m_box = nullptr;
};

// Lists the hub's projects with a way to remove each stopped one and a line for adding another.
class ProjectList : public LiveList {
public:
    ProjectList(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
        : LiveList(model, actions, parent) {
        fill();
    }

private:
    void fill() override {
        ProjectHub* hub = m_model.projects();
        // Without a hub there is nothing to list or to add to, so the widget stays empty and
        // leaves out the add button as well.
        if (!hub) return;
        for (const Project& project : hub->projects()) {
            QHBoxLayout* row = itemRow(QStringLiteral("project"), project.name, tilde(project.path));
            // A running project shows a label in place of the remove button; continue skips the
            // rest of the loop, so it can't be removed from here until it has stopped and the list
            // is redrawn.
            if (project.isRunning) {
                row->addWidget(wrapped(locDirect("działa", "running"), 8.5, true));
                continue;
            }
            // The removal carries the kind, id and name by value. The handler needs nothing from
            // the loop's project reference, which is gone by the time of the click.
            const MenuRemoval removal{MenuRemoval::Kind::project, project.id, project.name};
            QObject::connect(removeButton(row, locDirect("Usuń", "Remove")), &QPushButton::clicked, this,
                             [this, removal] {
                                 // The question comes first, and only a yes reaches the model,
                                 // which then does the removal. The row itself isn't deleted here;
                                 // it goes away when the model reports a change.
                                 if (confirm(removal)) m_model.confirmRemoval(removal);
                             });
        }
        QObject::connect(addRow(QStringLiteral("addProject"), locDirect("Dodaj projekt…", "Add project…")),
                         &QPushButton::clicked, this, [hub] { hub->chooseAndAddProject(); });
    }
};

// Lists the SSH servers with a pin switch and a remove button each. Changes to the pin go straight
// to the SSH manager, while removals go through the model after a confirmation.
class ServerList : public LiveList {
public:
    ServerList(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
        : LiveList(model, actions, parent) {
        fill();
    }

private:
    void fill() override {
        SSHManager* ssh = m_model.ssh();
        if (!ssh) return;
        for (const SSHServer& server : ssh->servers()) {
            QHBoxLayout* row = itemRow(QStringLiteral("server"), server.name, server.user + '@' + server.host);
            auto* pin = new QCheckBox();
            // The state is set before toggled is connected further down. In the other order,
            // drawing a pinned server would itself call updateServer() and write back what was
            // just read.
            pin->setChecked(server.isPinnedToMenu);
            pin->setToolTip(locDirect("Przypnij do menu", "Pin to the menu"));
            pin->setAccessibleName(locDirect("Przypnij do menu", "Pin to the menu") + QStringLiteral(": ") + server.name);
            row->addWidget(pin);
            QObject::connect(pin, &QCheckBox::toggled, this, [ssh, server](bool on) {
                // The captured server is const inside the lambda, so a copy takes the new pin
                // state. updateServer() gets the whole record as it was when the row was drawn,
                // with only the pin changed, so rows have to be redrawn after other edits to a
                // server.
                SSHServer copy = server;
                copy.isPinnedToMenu = on;
                ssh->updateServer(copy);
            });
            // Differs from the project list only in the kind, which tells the model what the id
            // refers to.
            const MenuRemoval removal{MenuRemoval::Kind::server, server.id, server.name};
            QObject::connect(removeButton(row, locDirect("Usuń", "Remove")), &QPushButton::clicked, this,
                             [this, removal] {
                                 if (confirm(removal)) m_model.confirmRemoval(removal);
                             });
        }
        QObject::connect(addRow(QStringLiteral("addServer"), locDirect("Dodaj serwer…", "Add server…")),
                         &QPushButton::clicked, this, [this, ssh] {
                             // No existing server is passed, so the sheet starts out for a new
                             // one. open() returns at once, so the sheet lives on the heap and
                             // deletes itself when closed; its parent window makes it modal to the
                             // tour rather than to this small list.
                             auto* sheet = new ServerEditSheet(ssh, std::nullopt, window());
                             sheet->setAttribute(Qt::WA_DeleteOnClose);
                             sheet->open();
                         });
    }
};

// Shows a chip per agent kind, then the accounts of the chosen kinds, then an add menu and the
// last account error. Chips edit the model's choices, while the account controls act directly on
// the monitor.
class MenuAgentList : public LiveList {
public:
    MenuAgentList(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
        : LiveList(model, actions, parent) {
        fill();
    }

private:
    void fill() override {
        // The monitor may be null. The chips are still drawn then, though disabled, and the
        // account rows are skipped.
        AIAgentMonitor* agents = m_model.agents();
        m_box->addWidget(divider(this));
        auto* chips = new QWidget(this);
        auto* cb = new QHBoxLayout(chips);
        cb->setContentsMargins(14, 11, 14, 11);
        cb->setSpacing(8);
        for (AIAgentKind kind : AIAgentKinds::allCases()) {
            const bool installed = agents && agents->installedKinds().contains(kind);
            // A chip counts as selected only if the agent is installed too. A kind that is chosen
            // but missing on this machine therefore shows "+", unchecked and disabled, while its
            // entry in aiKinds stays as it is.
            const bool selected = installed && m_model.choices().aiKinds.contains(kind);
            QPushButton* chip = button(AIAgentKinds::displayName(kind) + (selected ? QStringLiteral("  ✓") : QStringLiteral("  +")),
                                       false, chips);
            chip->setObjectName(QStringLiteral("chip-") + AIAgentKinds::rawValue(kind));
            chip->setCheckable(true);
            chip->setChecked(selected);
            chip->setEnabled(installed);
            chip->setToolTip(installed ? AIAgentKinds::displayName(kind)
                                       : locDirect("Nie wykryto na tym Macu.", "Not found on this Mac."));
            // The click has already flipped the chip's checked state, but its text and the account
            // rows are brought up to date by the redraw that follows the model's change.
            QObject::connect(chip, &QPushButton::clicked, this, [this, kind] { m_model.toggleChip(kind); });
            cb->addWidget(chip);
        }
        cb->addStretch(1);
        m_box->addWidget(chips);
        if (agents) {
            // Hidden accounts are kept by id in the monitor's configuration, as an exclusion list:
            // an account that isn't in it starts out checked.
            const QStringList hidden = agents->configuration().hiddenAccounts;
            for (const AgentAccount& account : agents->allAccounts()) {
                if (!m_model.choices().aiKinds.contains(account.kind)) continue;
                QHBoxLayout* row = itemRow(QStringLiteral("account"), account.defaultName, tilde(account.basePath));
                auto* visible = new QCheckBox();
                // Set before the connection below, so that drawing the row doesn't call
                // setAccount().
                visible->setChecked(!hidden.contains(account.id));
                visible->setToolTip(locDirect("Pokaż w menu", "Show in the menu"));
                visible->setAccessibleName(locDirect("Pokaż w menu", "Show in the menu") + QStringLiteral(": ") +
                                           account.defaultName);
                row->addWidget(visible);
                // The id is copied on its own because the handler outlives the loop's account
                // reference.
                const QString id = account.id;
                // The switch is passed to the monitor directly, not through model.edit(), so it
                // isn't part of the working copies.
                QObject::connect(visible, &QCheckBox::toggled, this, [agents, id](bool on) { agents->setAccount(id, on); });
                if (account.isUserAdded) {
                    const AgentAccount copy = account;
                    QObject::connect(removeButton(row, locDirect("Usuń", "Remove")), &QPushButton::clicked, this,
                                     [agents, copy] {
                                         agents->removeAccount(copy);
                                         agents->refreshInstalledKinds();
                                     });
                }
            }
        }
        m_box->addWidget(divider(this));
        auto* add = new QToolButton(this);
        add->setText(QStringLiteral("+  ") + locDirect("Dodaj konto…", "Add account…"));
        add->setObjectName(QStringLiteral("menuAddAccount"));
        add->setPopupMode(QToolButton::InstantPopup);
        add->setAutoRaise(true);
        auto* menu = new QMenu(add);
        // Offers every agent kind, unlike the add menu in AccountsGroup, which is limited to the
        // chosen ones. The rest of the path is shared through chooseAccount().
        for (AIAgentKind kind : AIAgentKinds::allCases())
            menu->addAction(AIAgentKinds::displayName(kind), this, [this, kind] { chooseAccount(m_model, m_actions, kind); });
        add->setMenu(menu);
        // The holder wraps the button in a widget, as rebuild() needs, and its stretch keeps the
        // button at its natural width at the left edge.
        auto* holder = new QWidget(this);
        auto* hb = new QHBoxLayout(holder);
        hb->setContentsMargins(14, 10, 14, 10);
        hb->addWidget(add);
        hb->addStretch(1);
        m_box->addWidget(holder);
        // Placed last, right under the add button, so the reason for a refused folder appears
        // where the attempt was made.
        if (const std::optional<QString> error = m_model.accountError()) {
            m_box->addWidget(divider(this));
            QLabel* label = wrapped(*error, 9, true, this);
            label->setContentsMargins(14, 9, 14, 9);
            m_box->addWidget(label);
        }
    }
};

// The live preview of the panel beside the menu page's choices, with its caption.
QWidget* menuPreviewColumn(OnboardingModel& model, Clock* clock, QWidget* parent) {
    QWidget* right = column(parent, 10);
    // Created without a parent; the holder adopts the preview when it is added to the padded
    // layout below, and the stage then takes the holder.
    auto* preview = new OnboardingMenuPreview(nullptr, clock);
    preview->setObjectName(QStringLiteral("menuPreview"));
    auto* holder = new QWidget;
    auto* pad = new QVBoxLayout(holder);
    pad->setContentsMargins(20, 20, 20, 20);
    pad->addWidget(preview, 0, Qt::AlignHCenter);
    auto* stage = new OnboardingStage(std::nullopt, false, holder, right);
    // The fixed width keeps the preview from resizing when the choices beside it change or the
    // window grows; the extra room goes to the choices column.
    stage->setFixedWidth(300);
    // Goes to the layout directly because add() has no way to pass an alignment.
    static_cast<QVBoxLayout*>(right->layout())->addWidget(stage, 0, Qt::AlignHCenter);
    auto* caption = new QWidget(right);
    auto* line = new QHBoxLayout(caption);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(5);
    auto* eye = new QLabel(caption);
    // Colour and pixel ratio are read once here, so the icon keeps the palette that was active
    // when the page was built.
    eye->setPixmap(SymbolIcons::pixmap(QStringLiteral("eye"), 12, VaneStyle::secondary(caption->palette()),
                                       caption->devicePixelRatioF()));
    line->addWidget(eye);
    QLabel* captionText = wrapped(locDirect("Podgląd na żywo", "Live preview"), 8.5, true, caption);
    captionText->setWordWrap(false);
    line->addWidget(captionText);
    static_cast<QVBoxLayout*>(right->layout())->addWidget(caption, 0, Qt::AlignHCenter);
    static_cast<QVBoxLayout*>(right->layout())->addStretch(1);

    // Rebuilt from the working copies and the live engines on every change of either.
    auto refresh = [preview, &model] { preview->setInput(MenuPreview::input(model)); };
    refresh();
    QObject::connect(&model, &OnboardingModel::changed, preview, refresh);
    // Each manager is optional and is tested before connecting; without one, the preview follows
    // the remaining sources. These connections are needed because pins, accounts and running
    // projects can change without an edit to the choices.
    if (model.ssh()) QObject::connect(model.ssh(), &SSHManager::changed, preview, refresh);
    if (model.agents()) QObject::connect(model.agents(), &AIAgentMonitor::changed, preview, refresh);
    if (model.projects()) QObject::connect(model.projects(), &ProjectBoard::changed, preview, refresh);
    if (model.batteryVane()) QObject::connect(model.batteryVane(), &BatteryVane::changed, preview, refresh);
    return right;
}

// Declared ahead because menuPage() uses it before its definition.
QWidget* menuChoices(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent);

QWidget* menuPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    // The choices take the remaining width with stretch 1, and the preview keeps its own. Both are
    // aligned to the top, so the shorter one isn't centred beside the longer.
    row->addWidget(menuChoices(model, actions, page), 1, Qt::AlignTop);
    row->addWidget(menuPreviewColumn(model, actions.demoClock, page), 0, Qt::AlignTop);
    return page;
}

// Builds the scrolling column of the menu step, one group per card of the panel. Groups with live
// content have a switch row first and a LiveList below it.
QWidget* menuChoices(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent) {
    QWidget* page = column(parent, 14);
    add(page, sectionLabel(QStringLiteral("Panel"), page));
    auto* panel = new Group(page);
    // Passes an empty detail producer, so the same gauges switch as on the developer page appears
    // here with its title alone.
    panel->addRow(gaugesRow(model, "Pierścienie CPU, pamięci i dysku", "CPU, memory and disk rings", {}));
    panel->addRow(menuRow(model, "Zarządzanie oknami", "Window management", &MiniMenuConfiguration::windowManagement));
    panel->addRow(menuRow(model, "Historia schowka", "Clipboard history", &MiniMenuConfiguration::clipboardHistory));
    panel->addRow(menuRow(model, "Ochrona przed ⌘Q", "⌘Q protection", &MiniMenuConfiguration::quitProtection));
    panel->addRow(menuRow(model, "Nie usypiaj", "Keep awake", &MiniMenuConfiguration::keepAwake));
    panel->addRow(menuRow(model, "Czyszczenie klawiatury", "Keyboard cleaning", &MiniMenuConfiguration::keyboardCleaning));
    panel->addRow(menuRow(model, "Przyciemnianie ekranów", "Screen dimming", &MiniMenuConfiguration::screenDimming));
    add(page, panel);

    add(page, sectionLabel(QStringLiteral("Localhost"), page));
    auto* localhost = new Group(page);
    localhost->addRow(new OptionRow(model, text("Karta Localhost", "Localhost card"),
                                    text("Uruchamiaj i zatrzymuj projekty z menu. Dodawaj tylko zaufane foldery.",
                                         "Start and stop projects from the menu. Add only folders you trust."),
                                    {[&model] { return model.choices().menu.localhost; },
                                     [&model](bool on) { model.edit([on](Choices& c) { c.menu.localhost = on; }); }}));
    // The list goes into the group's box and not through addRow(), since it draws a divider above
    // each of its own rows. The same holds for the agent and server lists below.
    localhost->box()->addWidget(new ProjectList(model, actions, localhost));
    add(page, localhost);

    add(page, sectionLabel(locDirect("Agenci AI", "AI agents"), page));
    auto* agents = new Group(page);
    // The card needs both flags, so the switch shows on only if agents are watched and the card is
    // enabled. With aiInMenu set but aiEnabled off, it reads as off.
    agents->addRow(new OptionRow(
        model, text("Karta limitów AI", "AI usage card"),
        text("Ringi limitów pod kartą Localhost. Włącza obserwowanie agentów.",
             "Usage rings below the Localhost card. Turns on agent watching."),
        {[&model] { return model.choices().aiEnabled && model.choices().aiInMenu; },
         [&model](bool on) {
             // The two directions are not symmetrical. Switching on sets both flags in one edit,
             // so there is no state in between with a card but no watching. Switching off clears
             // only aiInMenu, because watching also serves notifications, the switcher and keep
             // awake.
             model.edit([on](Choices& c) {
                 c.aiInMenu = on;
                 if (on) c.aiEnabled = true;
             });
         }}));
    agents->box()->addWidget(new MenuAgentList(model, actions, agents));
    add(page, agents);

    add(page, sectionLabel(locDirect("Serwery VPS", "VPS servers"), page));
    auto* servers = new Group(page);
    servers->addRow(new OptionRow(model, text("Karta serwerów", "Servers card"),
                                  text("Połączenie z VPS jednym kliknięciem. Hasła i klucze zostają w ~/.ssh.",
                                       "Connect to a VPS in one click. Passwords and keys stay in ~/.ssh."),
                                  {[&model] { return model.choices().menu.sshServers; },
                                   [&model](bool on) { model.edit([on](Choices& c) { c.menu.sshServers = on; }); }}));
    servers->box()->addWidget(new ServerList(model, actions, servers));
    add(page, servers);

    add(page, sectionLabel(locDirect("Wygląd", "Look"), page));
    auto* look = new Group(page);
    look->addRow(choiceRow(model, "Liquid Glass", "Liquid Glass",
                           text("Szklany wygląd na macOS 26; respektuje Ogranicz przezroczystość. Ten przewodnik zmienia się od razu.",
                                "Glass look on macOS 26; respects Reduce Transparency. This tour updates right away."),
                           &Choices::glass));
    add(page, look);
    return page;
}

// The page stores one choice, cleanUninstaller, and touches no files itself.
QWidget* cleanupPage(OnboardingModel& model, Clock* clock, QWidget* parent) {
    QWidget* page = column(parent, 18);
    add(page, CleanupScene::staged(clock, page));
    auto* group = new Group(page);
    group->addRow(choiceRow(model, "Pokaż pozostałości po aplikacji", "Show an app's leftovers",
                            text("Nic nie usuwamy samodzielnie. Ty wybierasz pliki.",
                                 "Nothing is deleted on its own. You choose the files."),
                            &Choices::cleanUninstaller));
    add(page, group);
    return page;
}

// One permission: granted shows a badge, otherwise the button that asks.
QWidget* permissionCard(OnboardingModel& model, const QString& title, const QString& why, std::function<bool()> granted,
                        const QString& action, std::function<void()> run, QWidget* parent) {
    // The badge and the button are both created at once, and exactly one is visible at a time, so
    // a permission granted or revoked later needs no rebuilt card.
    QWidget* c = card(parent);
    auto* row = new QHBoxLayout(c);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    QLabel* t = heading(title, 11, c);
    texts->addWidget(t);
    texts->addWidget(wrapped(why, 8.5, true, c));
    row->addLayout(texts, 1);
    QLabel* badge = wrapped(locDirect("✓ Nadano", "✓ Granted"), 9, true, c);
    QPushButton* ask = button(action, false, c);
    ask->setAccessibleName(title + QStringLiteral(": ") + action);
    // The action may be empty and is then ignored. The card doesn't assume success after a click:
    // it waits for the model to report a change and asks granted() again.
    QObject::connect(ask, &QPushButton::clicked, c, [run] {
        if (run) run();
    });
    row->addWidget(badge);
    row->addWidget(ask);
    // granted() is called without a test, so callers must pass a real function. It runs on each
    // model change and should be cheap and free of side effects.
    auto sync = [granted, badge, ask] {
        const bool on = granted();
        badge->setVisible(on);
        ask->setVisible(!on);
    };
    sync();
    QObject::connect(&model, &OnboardingModel::changed, c, sync);
    return c;
}

// Unlike the permission cards, this one has a switch that works in both directions and a line for
// the last error. Its state comes from LaunchAtLogin and not from the working copies.
QWidget* loginItemCard(OnboardingModel& model, QWidget* parent) {
    QWidget* c = card(parent);
    auto* row = new QHBoxLayout(c);
    row->setContentsMargins(16, 16, 16, 16);
    auto* texts = new QVBoxLayout();
    QLabel* t = heading(locDirect("Uruchamiaj przy logowaniu", "Open at login"), 11, c);
    texts->addWidget(t);
    QLabel* status = wrapped(QString(), 8.5, true, c);
    QLabel* error = wrapped(QString(), 8.5, true, c);
    texts->addWidget(status);
    texts->addWidget(error);
    row->addLayout(texts, 1);
    auto* toggle = new QCheckBox(c);
    toggle->setObjectName(QStringLiteral("loginItemSwitch"));
    toggle->setAccessibleName(t->text());
    row->addWidget(toggle);
    LaunchAtLogin* launch = model.launchAtLogin();
    auto sync = [launch, status, error, toggle] {
        status->setText(locDirect("Tolvane startuje w pasku menu razem z macOS.", "Tolvane starts in the menu bar with macOS."));
        // A missing manager counts as having no error. The label is hidden when there is none, so
        // it doesn't leave an empty line under the status.
        const std::optional<QString> last = launch ? launch->lastError() : std::nullopt;
        error->setText(last.value_or(QString()));
        error->setVisible(last.has_value());
        // toggled is connected to setEnabled() below, so without the blocker each refresh that
        // changes the switch would be taken for a user's request and sent back to the manager.
        const QSignalBlocker block(toggle);
        // Shows what the manager reports and not what was clicked, so a request that didn't take
        // effect flips the switch back at the next refresh. Without a manager it is off and
        // disabled.
        toggle->setChecked(launch && launch->isOn());
        toggle->setEnabled(launch != nullptr);
    };
    sync();
    QObject::connect(&model, &OnboardingModel::changed, c, sync);
    QObject::connect(toggle, &QCheckBox::toggled, c, [launch](bool on) {
        if (launch) launch->setEnabled(on);  // acts at once; the status comes back through changed()
    });
    return c;
}

QWidget* permissionsPage(OnboardingModel& model, QWidget* parent) {
    QWidget* page = column(parent, 12);
    // Each permission card gets a function that reads the state and one that asks for it, both
    // through the model, so the card itself knows nothing about the platform.
    add(page, permissionCard(model, locDirect("Dostęp do okien", "Window access"),
                             locDirect("Przełączanie i układanie okien, ⌘Tab oraz wklejanie Enterem. Dostępne w sesji X11.",
                                       "Switching and arranging windows, ⌘Tab and paste on Return. Available in an X11 session."),
                             [&model] { return model.windowAccessGranted(); }, locDirect("Sprawdź ponownie", "Check again"),
                             [&model] { model.requestWindowAccess(); }, page));
    // The answer about notifications is optional: value_or(false) treats "not known yet" as not
    // granted, so the card offers the button until there is a definite yes.
    add(page, permissionCard(model, locDirect("Powiadomienia", "Notifications"),
                             locDirect("Koniec pracy agenta AI, pozostałości po aplikacjach i ostrzeżenia o baterii.",
                                       "AI agent completion, app leftovers and battery warnings."),
                             [&model] { return model.notificationsAllowed().value_or(false); },
                             locDirect("Sprawdź ponownie", "Check again"), [&model] { model.requestNotifications(); }, page));
    add(page, loginItemCard(model, page));
    // The profile is read once during the build and not followed. After a change of profile the
    // page has to be made again for this card to appear or go away.
    if (model.choices().profile == UserProfile::developer)
        add(page, permissionCard(model, locDirect("Dostęp do plików", "File access"),
                                 locDirect("Pozostałości w Twoich folderach są czytelne bez osobnej zgody.",
                                           "Leftovers in your own folders are readable without a separate permission."),
                                 [&model] { return model.hasFullDiskAccess(); }, locDirect("Sprawdź ponownie", "Check again"),
                                 [&model] { model.refreshPermissions(); }, page));
    QLabel* privacy = hint(locDirect("Nie zapisujemy wpisywanych klawiszy i niczego nie wysyłamy. Zgody cofniesz w ustawieniach systemu.",
                                     "We never record keystrokes or send data anywhere. Revoke access anytime in your system settings."),
                           page);
    privacy->setContentsMargins(4, 4, 4, 0);
    add(page, privacy);
    return page;
}

// Makes one tile of the final summary. Title, value and state come in as functions and are
// evaluated again on each model change, so the tile is current even if the user goes back and
// changes something.
QWidget* summaryTile(OnboardingModel& model, const QString& name, std::function<QString()> title,
                     std::function<QString()> value, std::function<bool()> on, QWidget* parent) {
    QWidget* c = card(parent, 18);
    c->setObjectName(name);
    auto* row = new QHBoxLayout(c);
    row->setContentsMargins(14, 14, 14, 14);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    QLabel* t = heading(QString(), 10, c);
    QLabel* v = wrapped(QString(), 8.5, true, c);
    v->setObjectName(QStringLiteral("value"));
    v->setWordWrap(false);
    texts->addWidget(t);
    texts->addWidget(v);
    row->addLayout(texts, 1);
    QLabel* mark = new QLabel(c);
    mark->setObjectName(QStringLiteral("mark"));
    row->addWidget(mark);
    // Captures by value copy the three functions and the label pointers. A by-reference capture
    // would dangle, since these are parameters and locals of a function that has returned when the
    // signal fires.
    auto sync = [=] {
        t->setText(title());
        v->setText(value());
        const bool isOn = on();
        mark->setText(isOn ? QStringLiteral("✓") : QStringLiteral("−"));
        // The state is also kept as a dynamic property on the tile, readable from outside without
        // interpreting the mark.
        c->setProperty("on", isOn);
        // Must come after both setText() calls, because it puts the name together from what the
        // labels show, for example "Clipboard: off".
        c->setAccessibleName(t->text() + QStringLiteral(": ") + v->text());
    };
    sync();
    QObject::connect(&model, &OnboardingModel::changed, c, sync);
    return c;
}

QWidget* readyPage(OnboardingModel& model, Clock* clock, QWidget* parent) {
    QWidget* page = column(parent, 18);
    add(page, ReadyScene::staged(clock, page));
    auto* grid = new QWidget(page);
    auto* g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(12);
    // Pointer to const: the tiles can only read the model. The lambdas copy the pointer, so they
    // don't depend on this local variable after the function returns.
    const OnboardingModel* m = &model;
    // The order of this list is the reading order in the grid. The switcher tile is always on, as
    // it has no off state here, while the agents tile needs both watching and at least one chosen
    // kind.
    QList<QWidget*> tiles{
        summaryTile(model, QStringLiteral("tileSwitcher"), text("Przełącznik", "Switcher"),
                    [m] { return m->switcherSummary(); }, [] { return true; }, grid),
        summaryTile(model, QStringLiteral("tileWindows"), text("Układanie okien", "Window layouts"),
                    [m] { return m->choices().snapEnabled ? QStringLiteral("⌃⌥← ⌃⌥→") : locDirect("wyłączone", "off"); },
                    [m] { return m->choices().snapEnabled; }, grid),
        summaryTile(model, QStringLiteral("tileClipboard"), text("Schowek", "Clipboard"),
                    [m] { return m->choices().clipboard ? m->clipboardShortcut().label() : locDirect("wyłączony", "off"); },
                    [m] { return m->choices().clipboard; }, grid),
        summaryTile(model, QStringLiteral("tileAgents"), text("Agenci AI", "AI agents"), [m] { return m->aiSummary(); },
                    [m] { return m->choices().aiEnabled && !m->choices().aiKinds.isEmpty(); }, grid),
        // Automatic only when what finishing stores will keep the machine awake.
        summaryTile(model, QStringLiteral("tileAwake"), text("Bez uśpienia", "Keep awake"),
                    [m] {
                        // One of the two reasons is enough for "automatic". The state function
                        // below repeats the same condition, and the two have to stay in step, or
                        // the mark would contradict the text.
                        return m->keepsAwakeForServers() || m->keepsAwakeForAgents() ? locDirect("automatycznie", "automatic")
                                                                                      : locDirect("ręcznie", "manual");
                    },
                    [m] { return m->keepsAwakeForServers() || m->keepsAwakeForAgents(); }, grid),
        summaryTile(model, QStringLiteral("tileLogin"), text("Start z macOS", "Open at login"),
                    [m] {
                        // Only the status Enabled counts as on; any other status, or no manager at
                        // all, reads as off. The state function below uses the same test.
                        const bool on = m->launchAtLogin() && m->launchAtLogin()->status() == LoginItem::Status::Enabled;
                        return on ? locDirect("włączony", "on") : locDirect("wyłączony", "off");
                    },
                    [m] { return m->launchAtLogin() && m->launchAtLogin()->status() == LoginItem::Status::Enabled; },
                    grid),
    };
    // Fills two columns row by row: index 3 lands in row 1, column 1, and index 4 starts row 2. A
    // further tile needs no change here.
    for (int i = 0; i < tiles.size(); ++i) g->addWidget(tiles[i], i / 2, i % 2);
    add(page, grid);
    return page;
}

}  // namespace

namespace OnboardingPages {

// The entry point for the tour. The parent owns the returned page. Builders that need callbacks
// get the full actions and copy what they use later; the others get just the demo clock.
QWidget* make(SetupStep step, OnboardingModel& model, const Actions& actions, QWidget* parent) {
    QWidget* page = nullptr;
    // Each step must have a case that assigns page, because it is dereferenced right after the
    // switch. A new SetupStep without one would reach that line with a null pointer.
    switch (step) {
    case SetupStep::welcome: page = welcomePage(model, actions, parent); break;
    case SetupStep::profile: page = profilePage(model, parent); break;
    case SetupStep::switcher: page = switcherPage(model, actions, parent); break;
    case SetupStep::windows: page = windowsPage(model, actions, parent); break;
    case SetupStep::clipboard: page = clipboardPage(model, actions.demoClock, parent); break;
    case SetupStep::agents: page = agentsPage(model, actions, parent); break;
    case SetupStep::awake: page = awakePage(model, actions.demoClock, parent); break;
    case SetupStep::developer: page = developerPage(model, actions.demoClock, parent); break;
    case SetupStep::menu: page = menuPage(model, actions, parent); break;
    case SetupStep::cleanup: page = cleanupPage(model, actions.demoClock, parent); break;
    case SetupStep::permissions: page = permissionsPage(model, parent); break;
    case SetupStep::ready: page = readyPage(model, actions.demoClock, parent); break;
    }
    // The name is derived from the step's raw value, so a page can be found in the widget tree by
    // its step. It overrides any object name a builder may have set on the page itself.
    page->setObjectName(QStringLiteral("page-") + SetupSteps::rawValue(step));
    return page;
}

}  // namespace OnboardingPages
