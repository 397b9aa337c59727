/*
 * Builds the setup page on which AI agents are chosen and their accounts managed. The page reads
 * the choices and the monitor through OnboardingModel; switch rows write back to the model, and
 * its changed signal refreshes the demo scene, the account list and the visibility of the lower
 * groups. Adding an account runs from the menu through chooseAccount, which asks for a folder and
 * hands it to the model, while removal goes straight to the monitor. The monitor may be null, so
 * each use of it is checked first. The model has to outlive the page, since the page's callbacks
 * hold it by reference.
 */
#include "onboarding/views/SetupAgentsPage.h"

#include "agents/AIAgentMonitor.h"
#include "ui/AccessibleControls.h"
#include "core/Localization.h"
#include "onboarding/views/FeatureScenes.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/views/OnboardingRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace OnboardingRows;

namespace {


// A null monitor reads the same as a kind that is not installed. For an installed kind the text
// depends on how many of its accounts the monitor lists: 2 gives "2 accounts found", while 1 and 0
// both give the plain "Found", as a separate ring per account is worth mentioning from the second
// one on.
QString providerDetail(OnboardingModel& model, AIAgentKind kind) {
    AIAgentMonitor* agents = model.agents();
    if (!agents || !agents->installedKinds().contains(kind))
        return locDirect("Nie wykryto na tym komputerze.", "Not found on this computer.");
    int n = 0;
    for (const AgentAccount& account : agents->allAccounts()) n += account.kind == kind ? 1 : 0;
    if (n > 1)
        return locDirect(QStringLiteral("Wykryto kont: %1. Każde dostanie własny ring.").arg(n),
                         QStringLiteral("%1 accounts found. Each gets its own ring.").arg(n));
    return locDirect("Wykryto na tym komputerze.", "Found on this computer.");
}

// The text is handed to the folder chooser, so it names the kind of folder expected for this
// agent.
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
    // Reached by a value outside the cases above. There is no default branch, so a compiler that
    // checks enum switches can point out a kind added later without a message.
    return {};
}

// The account list and its add menu; rebuilt from the monitor whenever something changes.
class AccountsGroup : public Group {
public:
    AccountsGroup(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
        : Group(parent), m_model(model), m_actions(actions) {
        // The group is the connection's context object, so the model stops calling rebuild once
        // the group is destroyed.
        QObject::connect(&model, &OnboardingModel::changed, this, [this] { rebuild(); });
        rebuild();
    }

private:
    // Throws away the whole content and builds it again from the current choices and accounts, so
    // no row has to be matched with an account that came or went. Nothing kept in these widgets
    // survives a change of the model.
    void rebuild() {
        QLayoutItem* item;
        // takeAt gives up ownership of the layout item, so it is deleted by hand. Its widget goes
        // through deleteLater because a rebuild may start inside a handler of one of these
        // widgets, such as the add menu calling the model through choose; deleting it at once
        // would pull the sender away from under its own signal.
        while ((item = box()->takeAt(0))) {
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
        add->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(add);
        // One copy of the chosen kinds filters both the menu and the account rows below, so the
        // two agree within a rebuild.
        const QSet<AIAgentKind> chosen = m_model.choices().aiKinds;
        for (AIAgentKind kind : AIAgentKinds::allCases()) {
            if (!chosen.contains(kind)) continue;
            menu->addAction(AIAgentKinds::displayName(kind), this, [this, kind] { choose(kind); });
        }
        add->setMenu(menu);
        AccessibleControls::markOpensMenu(add);  // a reader's press and menu action open it too
        // With no kind chosen the menu has no entries, and a button that opens nothing is disabled
        // instead.
        add->setEnabled(!chosen.isEmpty());
        hb->addWidget(add, 0, Qt::AlignVCenter);
        box()->addWidget(header);
        // Without a monitor the group still shows its header and, if there is one, the error.
        if (AIAgentMonitor* agents = m_model.agents()) {
            for (const AgentAccount& account : agents->allAccounts()) {
                // Accounts of a kind that is not chosen are left out of the list but stay in the
                // monitor; choosing the kind again brings them back at the next rebuild.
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
                // A detected account gets no remove button; one the user added can be taken out
                // again.
                if (account.isUserAdded) {
                    QPushButton* remove = button(QStringLiteral("−"), false, row);
                    remove->setToolTip(locDirect("Usuń konto", "Remove account"));
                    remove->setAccessibleName(locDirect("Usuń konto", "Remove account"));
                    // The click comes after this loop has ended, when the reference may no longer
                    // be valid, so the handler keeps its own copy of the account.
                    const AgentAccount copy = account;
                    QObject::connect(remove, &QPushButton::clicked, this, [agents, copy] {
                        agents->removeAccount(copy);
                        agents->refreshInstalledKinds();
                    });
                    rb->addWidget(remove);
                }
                box()->addWidget(row);
            }
        }
        // The error stands below the accounts until the model drops it, which chooseAccount
        // requests at the start of each new attempt.
        if (const std::optional<QString> error = m_model.accountError()) {
            box()->addWidget(divider(this));
            QLabel* label = wrapped(*error, 9, false, this);
            label->setContentsMargins(14, 9, 14, 9);
            label->setStyleSheet(QStringLiteral("color: #e8891c;"));
            box()->addWidget(label);
        }
    }

    void choose(AIAgentKind kind) { SetupAgentsPage::chooseAccount(m_model, m_actions, kind); }

    OnboardingModel& m_model;
    // Held by value, unlike the model, so the group does not depend on how long the caller's
    // actions live.
    OnboardingPages::Actions m_actions;
};

}  // namespace

// The old error is cleared before anything else, so it goes even when no chooser is set or the
// user picks nothing. An empty result from the chooser leaves the accounts as they are.
void SetupAgentsPage::chooseAccount(OnboardingModel& model, const OnboardingPages::Actions& actions, AIAgentKind kind) {
    model.clearAccountError();
    if (!actions.chooseFolder) return;
    const std::optional<QString> folder = actions.chooseFolder(folderMessage(kind));
    if (folder) model.addAccount(kind, *folder);
}

SetupAgentsPage::SetupAgentsPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
    : QWidget(parent) {
    QWidget* page = this;
    stack(page, 18);
    // The demo shows the chosen agents in display order, all three while none is chosen.
    auto chosenKinds = [&model] {
        QList<AIAgentKind> kinds;
        // Walking allCases and testing membership gives a stable order, which iterating the QSet
        // would not. With nothing chosen the list is empty; replacing that with all kinds is left
        // to the scene.
        for (AIAgentKind kind : AIAgentKinds::allCases())
            if (model.choices().aiKinds.contains(kind)) kinds << kind;
        return kinds;
    };
    auto* scene = new AgentsScene(chosenKinds(), actions.demoClock);
    // chosenKinds is captured by value because the local lambda ends with the constructor; the
    // copy still reads the live model through its reference. The scene as context ends the
    // connection with it.
    QObject::connect(&model, &OnboardingModel::changed, scene, [scene, chosenKinds] { scene->setKinds(chosenKinds()); });
    add(page, AgentsScene::staged(scene, page));
    auto* watch = new Group(page);
    watch->addRow(choiceRow(model, "Obserwuj agentów AI", "Watch AI agents",
                            text("Limity planu, status pracy i koniec zadania. Treść rozmów nie jest czytana.",
                                 "Plan limits, work status and task completion. Conversation content is never read."),
                            &OnboardingChoices::aiEnabled));
    for (AIAgentKind kind : AIAgentKinds::allCases()) {
        // The row is given functions, not values, so its title, detail and state can be read
        // afresh from the model. Each captures kind by value, as the loop variable is gone by the
        // time they run.
        auto* row = new OptionRow(
            model, [kind] { return AIAgentKinds::displayName(kind); }, [&model, kind] { return providerDetail(model, kind); },
            {[&model, kind] { return model.choices().aiKinds.contains(kind); },
             [&model, kind](bool on) { model.setKindChosen(kind, on); },
             [&model, kind] {
                 // True while watching is off, or when the kind has no monitor or is not
                 // installed; the last two are the cases in which providerDetail says "Not found".
                 // The choice itself is not touched here.
                 return !model.choices().aiEnabled || !model.agents() || !model.agents()->installedKinds().contains(kind);
             }});
        watch->addRow(row);
    }
    add(page, watch);
    auto* accounts = new AccountsGroup(model, actions, page);
    add(page, accounts);
    auto* display = new Group(page);
    display->addRow(choiceRow(model, "Limity w panelu zasobnika", "Usage in the tray panel",
                              text("Ringi z limitem każdego konta; kliknięcie pokazuje szczegóły.",
                                   "Rings with each account's limit; click for details."),
                              &OnboardingChoices::aiInMenu));
    display->addRow(choiceRow(model, "Nad przełącznikiem okien", "Above the window switcher",
                              text("W układzie pionowym widzisz, kto pracuje, podczas przełączania.",
                                   "In the vertical layout you see who is working while switching."),
                              &OnboardingChoices::aiInSwitcher));
    display->addRow(choiceRow(model, "Powiadom, gdy agent skończy", "Notify when an agent finishes",
                              text("Baner i dźwięk. Zgodę na powiadomienia nadasz w kroku Uprawnienia.",
                                   "Banner and sound. Allow notifications in the Permissions step."),
                              &OnboardingChoices::aiNotify));
    add(page, display);
    // The accounts and display groups show while watching is on. The first group is left out
    // because it holds the switch that turns watching back on. Hiding a group leaves its choices
    // unchanged.
    auto sync = [&model, accounts, display] {
        accounts->setVisible(model.choices().aiEnabled);
        display->setVisible(model.choices().aiEnabled);
    };
    // Called once by hand, since the signal reports later changes and would leave the starting
    // state unset.
    sync();
    QObject::connect(&model, &OnboardingModel::changed, page, sync);
}
