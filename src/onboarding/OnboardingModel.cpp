/*
 * Seeds one editable set of choices from the live settings and engines, lets pages change it while
 * a step cursor moves, and writes it back in a single pass. Edits go through edit() and
 * setChoices(), or applyProfile() for a whole preset, and announce themselves with changed(). The
 * list of steps depends on the chosen profile, so a profile change can move the cursor. A stored
 * flag, m_done, separates a first run, which suggests values, from a reopened wizard, which
 * compares choices with the seed to leave untouched rules alone. Account additions, removals and
 * permission requests bypass the choices and act at once.
 */
#include "onboarding/OnboardingModel.h"

#include "agents/AIAgentMonitor.h"
#include "cleanup/DiskCleanupManager.h"
#include "clipboard/ClipboardExtras.h"
#include "core/LaunchAtLogin.h"
#include "core/LiquidGlassSettings.h"
#include "core/Localization.h"
#include "platform/Defaults.h"
#include "projects/ProjectHub.h"
#include "ssh/SSHManager.h"
#include "system/keepawake/SleepPreventer.h"
#include "windows/switcher/WindowSwitcherManager.h"
#include "windows/layouts/WindowManager.h"

#include <QPointer>
#include <QTimer>

namespace {
SwitcherSettings switcherSettings(WindowSwitcherManager* switcher) {
    // A null switcher yields default settings, so callers can read the result without a check of
    // their own.
    return switcher ? switcher->settings() : SwitcherSettings{};
}

// The shortcut the switcher changes to when Command-Tab is given up.
VaneShortcut customInForce(const SwitcherSettings& s) {
    // A stored custom shortcut can itself be Command-Tab. Giving up Command-Tab would then change
    // nothing, so Option-Tab stands in for it.
    return SwitcherSettings::isCommandTab(s.customShortcut) ? SwitcherSettings::kOptionTab : s.customShortcut;
}
}  // namespace

OnboardingModel::OnboardingModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    // Seeding comes before the connections, so a signal an engine emits while it is being read is
    // not passed on as changed().
    seedChoices();
    if (m_services.agents)
        connect(m_services.agents, &AIAgentMonitor::changed, this, &OnboardingModel::changed);
    if (m_services.launchAtLogin)
        connect(m_services.launchAtLogin, &LaunchAtLogin::changed, this, &OnboardingModel::changed);
    if (m_services.projects) connect(m_services.projects, &ProjectBoard::changed, this, &OnboardingModel::changed);
    if (m_services.ssh) connect(m_services.ssh, &SSHManager::changed, this, &OnboardingModel::changed);
}

OnboardingModel::~OnboardingModel() = default;

// Fills the seed and the working copy from whichever services exist, and from default
// configurations for the rest. On a first run some values are suggestions rather than what is
// stored; on a reopened wizard they reflect the stored state.
void OnboardingModel::seedChoices() {
    const VaneSettings settings = m_services.settings ? m_services.settings() : VaneSettings{};
    // Must be set before the choices below, because several of them branch on it.
    m_done = settings.hasCompletedOnboarding;
    OnboardingChoices c;
    c.profile = settings.profile;
    const SwitcherSettings switcher = switcherSettings(m_services.switcher);
    c.layout = switcher.layout;
    c.typeToSearch = switcher.typeToSearch;
    c.commandTab = switcher.preset() == SwitcherShortcutPreset::commandTab;

    if (m_services.windows) {
        c.snapEnabled = m_services.windows->enabled();
        c.suggestSameApp = m_services.windows->suggestSameApp();
        c.dragToSnap = m_services.windows->dragToSnap();
    }

    // A first run offers clipboard history switched on even if the stored setting is off; a
    // reopened wizard shows the stored value. The link cleaning choice below follows the same
    // pattern.
    c.clipboard = m_done ? settings.enableClipboardHistory : true;
    const ClipboardExtrasConfiguration extras =
        m_services.clipboardExtras ? m_services.clipboardExtras->configuration() : ClipboardExtrasConfiguration{};
    c.cleanLinks = m_done ? extras.cleanLinks : true;
    c.autoClear = extras.autoClear;
    c.plainTextShortcut = extras.plainTextShortcutEnabled;

    QSet<AIAgentKind> installed;
    AIAgentConfiguration agents;
    if (m_services.agents) {
        // The scan for installed agents has to run before the set is read, or the suggestions
        // below would rest on an older result.
        m_services.agents->refreshInstalledKinds();
        installed = m_services.agents->installedKinds();
        agents = m_services.agents->configuration();
    }
    // On a first run one installed agent is enough to suggest watching. When reopened, only the
    // stored switch counts.
    c.aiEnabled = agents.enabled || (!m_done && !installed.isEmpty());
    // When reopened, only kinds that are both installed and enabled appear chosen. With Claude and
    // Codex enabled but only Codex installed, the set holds just Codex; finish() relies on the
    // seed having the same gap to keep Claude on.
    c.aiKinds = m_done ? (installed & agents.enabledKinds()) : installed;
    c.aiInMenu = agents.showInMenu;
    c.aiInSwitcher = agents.showInSwitcher;
    c.aiNotify = agents.notifyOnFinish;

    const KeepAwakeConfiguration awake =
        m_services.keepAwake ? m_services.keepAwake->configuration() : KeepAwakeConfiguration{};
    // Before the first completion the server rule follows the profile, and the agent rule follows
    // whether an agent was found.
    c.awakeServers = m_done ? awake.whileServersRun : settings.profile == UserProfile::developer;
    c.awakeAgents = m_done ? awake.whileAgentsWork : !installed.isEmpty();

    c.menu = settings.miniMenu;
    c.glass = m_services.glass ? m_services.glass->configuration().enabled : false;
    c.showSystemStats = settings.showSystemStats;
    c.collectSystemMetrics = settings.collectSystemMetrics;
    c.cleanUninstaller = m_services.cleanup ? m_services.cleanup->trashMonitorEnabled() : true;
    // Without a probe, disk access counts as granted but window access, below, as missing.
    m_hasFullDiskAccess = m_services.hasFullDiskAccess ? m_services.hasFullDiskAccess() : true;
    m_windowAccess = m_services.windowAccess ? m_services.windowAccess() : false;
    // The seed is taken once all choices are filled in and stays fixed afterwards. Later
    // comparisons with it tell a user's change from a value that was merely shown.
    m_seed = c;
    m_choices = c;
}

// ---- cursor ------------------------------------------------------------------------------------

SetupStep OnboardingModel::currentStep() const {
    const QList<SetupStep> list = steps();
    // setChoices() can change the profile without moving the cursor, so m_step may lie past the
    // end of a shorter list. With m_step 6 and five steps, index 4 is used. The list must not be
    // empty.
    return list[std::min(m_step, int(list.size()) - 1)];
}

void OnboardingModel::go(int index) {
    if (m_finished) return;
    // Out-of-range requests are clamped: with five steps, 9 becomes 4 and -1 becomes 0. That makes
    // next() on the last step and back() on the first do nothing, since the target then equals the
    // current step.
    const int target = std::min(count() - 1, std::max(index, 0));
    if (target == m_step) return;
    m_forward = m_step < target;
    m_step = target;
    // Going back does not lower this mark, so it keeps the furthest step reached.
    m_furthest = std::max(m_furthest, target);
    emit stepChanged();
    emit changed();
}

void OnboardingModel::next() { go(m_step + 1); }
void OnboardingModel::back() { go(m_step - 1); }

void OnboardingModel::skipToPermissions() {
    // The index is -1 when the profile's list has no such step; passing that to go() would jump to
    // the first step.
    const qsizetype index = steps().indexOf(SetupStep::permissions);
    if (index >= 0) go(int(index));
}

void OnboardingModel::primary() {
    if (currentStep() == SetupStep::ready) finish();
    else next();
}

// ---- working copies ----------------------------------------------------------------------------

void OnboardingModel::setChoices(const OnboardingChoices& choices) {
    if (m_finished || choices == m_choices) return;
    // Compared before the assignment, while the old profile is still there. The step list is
    // derived from the profile alone, so no other field calls for stepChanged().
    const bool stepsChange = choices.profile != m_choices.profile;
    m_choices = choices;
    if (stepsChange) emit stepChanged();
    emit changed();
}

void OnboardingModel::edit(const std::function<void(OnboardingChoices&)>& change) {
    // The change runs on a copy so that setChoices() can compare old and new. An edit that ends
    // with equal values emits nothing.
    OnboardingChoices next = m_choices;
    change(next);
    setChoices(next);
}

// Applies a profile's preset over the working copy, replacing earlier edits to the fields it sets
// and leaving the others, such as the clipboard and agent choices, as they are. It assigns
// m_choices directly instead of calling setChoices(), so the cursor is already corrected when the
// signals go out.
void OnboardingModel::applyProfile(UserProfile profile) {
    if (m_finished) return;
    // Read before the profile changes, because the same index may mean another step in the new
    // list.
    const SetupStep current = currentStep();
    const int oldStep = m_step;
    OnboardingChoices c = m_choices;
    c.profile = profile;
    const bool dev = profile == UserProfile::developer;
    c.menu.localhost = dev;
    c.menu.systemMonitoring = dev;
    c.menu.sshServers = dev;
    c.menu.keyboardCleaning = dev;
    c.menu.screenDimming = dev;
    c.menu.keepAwake = dev;
    c.menu.quitProtection = true;
    c.menu.clipboardHistory = true;
    c.menu.windowManagement = true;
    c.typeToSearch = true;
    c.dragToSnap = true;
    c.suggestSameApp = dev;
    c.cleanUninstaller = dev;
    c.showSystemStats = dev;
    // Only the developer profile touches this, and only to turn it on; another profile keeps the
    // current value.
    if (dev) c.collectSystemMetrics = true;
    c.awakeServers = dev;
    m_choices = c;
    const QList<SetupStep> list = steps();
    const qsizetype index = list.indexOf(current);
    // The user stays on the same step wherever it now sits. If the new list lacks it, the old
    // index is kept within bounds: index 5 in a list of four becomes 3.
    m_step = index >= 0 ? int(index) : std::min(oldStep, int(list.size()) - 1);
    m_furthest = std::max(m_furthest, m_step);
    emit stepChanged();
    emit changed();
}

void OnboardingModel::setGauges(bool on) {
    // All three fields change in one edit, so listeners get one changed() and do not see a
    // half-switched state.
    edit([on](OnboardingChoices& c) {
        c.menu.systemMonitoring = on;
        c.showSystemStats = on;
        c.collectSystemMetrics = on;
    });
}

void OnboardingModel::setKindChosen(AIAgentKind kind, bool chosen) {
    edit([kind, chosen](OnboardingChoices& c) {
        if (chosen) c.aiKinds.insert(kind);
        else c.aiKinds.remove(kind);
    });
}

// ---- what finishing stores ---------------------------------------------------------------------

VaneShortcut OnboardingModel::switcherShortcutInForce() const {
    // Command-Tab wins if chosen. Otherwise an unchanged reopened wizard reports the live
    // shortcut, and the remaining cases report the custom one that finish() would switch to.
    const SwitcherSettings s = switcherSettings(m_services.switcher);
    if (m_choices.commandTab) return SwitcherSettings::kCommandTab;
    // A reopened wizard whose choice is unchanged leaves the switcher's shortcut as it is.
    if (m_done && m_choices.commandTab == m_seed.commandTab) return s.shortcut;
    return customInForce(s);
}

VaneShortcut OnboardingModel::customShortcut() const {
    return switcherSettings(m_services.switcher).customShortcut;
}

bool OnboardingModel::keepsAwakeForServers() const { return m_choices.awakeServers; }

// Predicts the rule as finish() will leave it. If a reopened wizard changed neither the agent
// switch nor this one, the live value is reported, because finish() will not write it. Otherwise
// both must be on: awakeAgents on with aiEnabled off gives false.
bool OnboardingModel::keepsAwakeForAgents() const {
    if (m_done && m_choices.aiEnabled == m_seed.aiEnabled && m_choices.awakeAgents == m_seed.awakeAgents)
        return m_services.keepAwake ? m_services.keepAwake->configuration().whileAgentsWork : m_seed.awakeAgents;
    return m_choices.aiEnabled && m_choices.awakeAgents;
}

QString OnboardingModel::switcherSummary() const {
    const QString keys = m_choices.commandTab ? SwitcherSettings::kCommandTab.label() : switcherShortcutInForce().label();
    const QString layout = m_choices.layout == WindowSwitcherLayout::vertical ? locDirect("Pionowy", "Vertical")
                                                                             : locDirect("Poziomy", "Horizontal");
    return keys + QStringLiteral(" · ") + layout;
}

QString OnboardingModel::aiSummary() const {
    if (!m_choices.aiEnabled || m_choices.aiKinds.isEmpty()) return locDirect("wyłączone", "off");
    int accounts = 0;
    if (m_services.agents)
        for (const AgentAccount& account : m_services.agents->allAccounts())
            if (m_choices.aiKinds.contains(account.kind)) ++accounts;
    QStringList names;
    // A QSet has no fixed order, so the names are gathered by walking allCases(), which keeps the
    // text stable.
    for (AIAgentKind kind : AIAgentKinds::allCases())
        if (m_choices.aiKinds.contains(kind)) names.append(AIAgentKinds::displayName(kind));
    const QString joined = names.join(QStringLiteral(", "));
    // The count is added only when it exceeds the number of names. Two kinds with three accounts
    // get "3 accounts" appended; two kinds with two accounts show names only, as does a missing
    // monitor, where the count stays 0.
    if (names.size() >= accounts) return joined;
    return joined + QStringLiteral(" · ") +
           locDirect(QStringLiteral("kont: %1").arg(accounts), QStringLiteral("%1 accounts").arg(accounts));
}

VaneShortcut OnboardingModel::clipboardShortcut() const {
    return m_services.clipboardShortcut ? m_services.clipboardShortcut() : VaneShortcut{9, 0x800};
}

// The delay is not among the working choices, so it is read live and finish() carries it over
// unchanged.
qint64 OnboardingModel::autoClearSeconds() const {
    return m_services.clipboardExtras ? m_services.clipboardExtras->configuration().autoClearSeconds
                                      : ClipboardExtrasConfiguration{}.autoClearSeconds;
}

VaneShortcut OnboardingModel::plainTextPasteShortcut() const {
    return m_services.clipboardExtras ? m_services.clipboardExtras->configuration().plainTextShortcut
                                      : ClipboardExtrasConfiguration{}.plainTextShortcut;
}

// ---- actions that take effect at once ----------------------------------------------------------

void OnboardingModel::requestWindowAccess() {
    if (m_services.requestWindowAccess) m_services.requestWindowAccess();
    // Reads the state straight after the request. Access granted later shows up at the next
    // refresh.
    refreshPermissions();
}

void OnboardingModel::refreshPermissions() {
    // A missing probe leaves the earlier value in place rather than resetting it.
    if (m_services.windowAccess) m_windowAccess = m_services.windowAccess();
    if (m_services.hasFullDiskAccess) m_hasFullDiskAccess = m_services.hasFullDiskAccess();
    if (m_services.launchAtLogin) m_services.launchAtLogin->refresh();
    if (m_services.agents) m_services.agents->refreshInstalledKinds();
    // Emitted before the notification query, so pages show the other results without waiting for
    // its answer.
    emit changed();
    if (!m_services.queryNotifications) return;
    // Each query gets a higher number, which answerNotifications() uses to put late answers in
    // order.
    const quint64 generation = ++m_notificationQuery;
    // The answer may arrive after the wizard is gone; the guarded pointer is then null and the
    // answer is dropped.
    QPointer<OnboardingModel> self(this);
    m_services.queryNotifications([self, generation](std::optional<bool> allowed) {
        if (self) self->answerNotifications(generation, allowed);
    });
}

void OnboardingModel::requestNotifications() {
    // The desktop shows notifications without asking; the request is the query itself.
    refreshPermissions();
}

void OnboardingModel::answerNotifications(quint64 generation, std::optional<bool> allowed) {
    // An answer to an older query that arrives after a newer one is stale.
    if (generation <= m_notificationAnswered) return;
    // Recorded even if the value turns out the same, so older answers are still refused. If query
    // 2 answers before query 1, this becomes 2 and the answer numbered 1 is ignored.
    m_notificationAnswered = generation;
    if (m_notificationsAllowed == allowed) return;
    m_notificationsAllowed = allowed;
    emit changed();
}

void OnboardingModel::addAccount(AIAgentKind kind, const QString& path) {
    // An error from an earlier attempt must not outlast a new one.
    m_accountError.reset();
    if (!m_services.agents) return;
    if (m_services.agents->addAccount(kind, path)) {
        m_services.agents->refreshInstalledKinds();
    } else {
        const QString name = AIAgentKinds::displayName(kind);
        m_accountError = LocalizedText{"Ten folder nie wygląda na konto %1.", "This folder does not look like a %1 account."}
                             .arg(name);
    }
    emit changed();
}

QString MenuRemoval::title() const {
    // The name goes in as it is, quotation marks and all.
    const bool project = kind == Kind::project;
    // The closing mark fits both languages' opening marks, so it stays outside the choice. Joining
    // the parts, rather than filling a placeholder, keeps a name containing "%1" intact.
    return locDirect(project ? QStringLiteral("Usunąć projekt „") : QStringLiteral("Usunąć serwer „"),
                     project ? QStringLiteral("Remove the project “") : QStringLiteral("Remove the server “")) +
           name + QStringLiteral("”?");
}

QString MenuRemoval::message() const {
    if (kind == Kind::project)
        return locDirect("Folder projektu zostaje na dysku. Znika tylko z listy Localhost.",
                         "The project folder stays on disk. It only leaves the Localhost list.");
    return locDirect("Wpis znika z Tolvane. Klucze w ~/.ssh zostają.", "The entry leaves Tolvane. Keys in ~/.ssh stay.");
}

// Acts on the engine directly, without waiting for finish(). It emits nothing itself; pages hear
// of the removal through the engines' own signals, connected in the constructor.
void OnboardingModel::confirmRemoval(const MenuRemoval& removal) {
    if (removal.kind == MenuRemoval::Kind::server) {
        if (m_services.ssh) m_services.ssh->deleteServer(removal.id);
    } else if (m_services.projects) {
        m_services.projects->removeProject(removal.id);
    }
}

void OnboardingModel::toggleChip(AIAgentKind kind) {
    // A chosen kind that is not installed counts as unselected. Toggling it therefore keeps it in
    // the set and turns watching on, instead of removing it. Removing the last kind does not turn
    // watching off.
    const bool installed = m_services.agents && m_services.agents->installedKinds().contains(kind);
    const bool selected = installed && m_choices.aiKinds.contains(kind);
    edit([kind, selected](OnboardingChoices& c) {
        if (selected) {
            c.aiKinds.remove(kind);
        } else {
            c.aiKinds.insert(kind);
            c.aiEnabled = true;
        }
    });
}

void OnboardingModel::clearAccountError() {
    if (!m_accountError) return;
    m_accountError.reset();
    emit changed();
}

// ---- finishing ---------------------------------------------------------------------------------

void OnboardingModel::writeWindows() {
    const OnboardingChoices& c = m_choices;
    // The manager keeps each switch and stores it under its own keys.
    if (WindowManager* windows = m_services.windows) {
        windows->setEnabled(c.snapEnabled);
        windows->setSuggestSameApp(c.suggestSameApp);
        windows->setDragToSnap(c.dragToSnap);
    }
}

void OnboardingModel::writeSwitcher() {
    const OnboardingChoices& c = m_choices;
    // A reopened wizard whose shortcut choice is unchanged leaves the shortcuts alone.
    const bool shortcutChanged = !m_done || c.commandTab != m_seed.commandTab;
    WindowSwitcherManager* switcher = m_services.switcher;
    if (!switcher) return;
    switcher->setLayout(c.layout);
    switcher->setTypeToSearch(c.typeToSearch);
    if (shortcutChanged) {
        if (c.commandTab) switcher->useCommandTabShortcut();
        else switcher->useCustomShortcut();
    }
}

void OnboardingModel::finish() {
    // Return pressed twice, or a click racing a key: the choices are written once.
    if (m_finished) return;
    // Set before any write, so a listener reacting to an engine's signal cannot start a second
    // pass. It also makes setChoices() and applyProfile() return early, which keeps the reference
    // below stable.
    m_finished = true;
    const OnboardingChoices& c = m_choices;

    // True when the agent rule is to be written; it is the opposite of the condition under which
    // keepsAwakeForAgents() reports the live value.
    const bool keepAgentsRule = !(m_done && c.aiEnabled == m_seed.aiEnabled && c.awakeAgents == m_seed.awakeAgents);
    const bool whileAgents = keepsAwakeForAgents();

    // Starts from the live record, so fields the wizard does not handle are carried over. The
    // engine configurations below are read, changed and written back for the same reason.
    VaneSettings settings = m_services.settings ? m_services.settings() : VaneSettings{};
    settings.profile = c.profile;
    settings.enableClipboardHistory = c.clipboard;
    settings.hasCompletedOnboarding = true;
    settings.miniMenu = c.menu;
    settings.collectSystemMetrics = c.collectSystemMetrics;
    const bool statsUnchanged = m_done && c.menu.systemMonitoring == m_seed.menu.systemMonitoring &&
                                c.showSystemStats == m_seed.showSystemStats;
    // Statistics need the panel section: with systemMonitoring off and showSystemStats on, false
    // is stored. A reopened wizard that changed neither keeps the stored value, even if the two
    // disagree.
    if (!statsUnchanged) settings.showSystemStats = c.menu.systemMonitoring && c.showSystemStats;

    if (m_services.glass) {
        LiquidGlassConfiguration glass = m_services.glass->configuration();
        glass.enabled = c.glass;
        m_services.glass->setConfiguration(glass);
    }
    writeWindows();
    writeSwitcher();

    if (m_services.clipboardExtras) {
        ClipboardExtrasConfiguration extras = m_services.clipboardExtras->configuration();
        extras.cleanLinks = c.cleanLinks;
        extras.autoClear = c.autoClear;
        extras.plainTextShortcutEnabled = c.plainTextShortcut;
        m_services.clipboardExtras->setConfiguration(extras);
    }

    if (m_services.agents) {
        AIAgentConfiguration agents = m_services.agents->configuration();
        agents.enabled = c.aiEnabled;
        // Indexed by the numeric value of the kind, so this order must match the enum. A new kind
        // in allCases() needs an entry here, or the loop reads past the end.
        bool AIAgentConfiguration::*flags[] = {&AIAgentConfiguration::claudeEnabled, &AIAgentConfiguration::codexEnabled,
                                               &AIAgentConfiguration::geminiEnabled};
        for (AIAgentKind kind : AIAgentKinds::allCases()) {
            // A reopened wizard writes a kind only when the user changed it: a kind that is on but
            // not found right now stays on.
            const bool changed = c.aiKinds.contains(kind) != m_seed.aiKinds.contains(kind);
            // An enabled kind that was not installed at seeding is missing from both seed and
            // choices, so it counts as unchanged and its flag survives.
            if (!m_done || changed) agents.*flags[int(kind)] = c.aiKinds.contains(kind);
        }
        agents.showInMenu = c.aiInMenu;
        agents.showInSwitcher = c.aiInSwitcher;
        agents.notifyOnFinish = c.aiNotify;
        m_services.agents->setConfiguration(agents);
    }

    if (m_services.keepAwake) {
        KeepAwakeConfiguration awake = m_services.keepAwake->configuration();
        awake.whileServersRun = c.awakeServers;
        if (keepAgentsRule) awake.whileAgentsWork = whileAgents;
        m_services.keepAwake->setConfiguration(awake);
    }

    if (DiskCleanupManager* cleanup = m_services.cleanup) {
        // Switched once the window has begun closing; the manager outlives the wizard.
        const bool on = c.cleanUninstaller;
        // The value is captured by copy and the manager is the timer's context, so the call does
        // not depend on the wizard still existing and is dropped if the manager is destroyed
        // first.
        QTimer::singleShot(0, cleanup, [cleanup, on] { cleanup->setTrashMonitorEnabled(on); });
    }

    // The record is handed over after the engines have been set, and before the signals, so
    // listeners to completed() run once saving has been requested.
    if (m_services.saveSettings) m_services.saveSettings(settings);
    emit changed();
    emit completed();
}
