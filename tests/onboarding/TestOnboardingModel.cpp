/*
 * Drives the onboarding model through a test rig and checks both its live state and what reaches
 * the settings store. A typical test opens the model, changes choices through edit or
 * applyProfile, walks to the ready page, calls primary to finish, then reads the stored values
 * back through the rig. Choices stay in the model's working copy until that finish, while agent
 * accounts are stored at once. Part of finishing runs from the event loop, so tests that compare
 * the whole store pump events first.
 */
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingRig.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// An empty field name picks the value itself, so one table can hold plain values and members of
// JSON objects. A missing member comes back Undefined, which equals none of the expected values,
// not even false.
QJsonValue at(const QJsonValue& value, const QString& field) {
    return field.isEmpty() ? value : value.toObject().value(field);
}

struct StoredKey {
    const char* key;
    const char* field;  // empty: the value itself
    QJsonValue expected;
};

class OnboardingModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Claude Code and Codex installed, Gemini not.
        rig.mkdir(".claude/projects");
        rig.mkdir(".codex/sessions");
        rig.startEngines();
    }
    // Uses EXPECT and prints key and field, so a single run reports every wrong row instead of
    // stopping at the first.
    void expectStored(const QList<StoredKey>& table) {
        for (const StoredKey& row : table)
            EXPECT_EQ(at(rig.stored(row.key), row.field), row.expected) << row.key << " " << row.field;
    }
    // A new fixture, and so a new rig, is built for each test. Within one test, open() can be
    // called again to reopen the wizard over what an earlier run stored.
    OnboardingRig rig;
};

TEST_F(OnboardingModelTest, FirstRunSeedsFromWhatIsInstalledAndTheStoredProfile) {
    OnboardingModel& model = rig.open();
    const OnboardingChoices& c = model.choices();
    EXPECT_FALSE(model.reopened());
    EXPECT_TRUE(c.aiEnabled);
    // Gemini is left out because SetUp made no folder for it.
    EXPECT_EQ(c.aiKinds, (QSet<AIAgentKind>{AIAgentKind::Claude, AIAgentKind::Codex}));
    EXPECT_TRUE(c.awakeAgents);
    EXPECT_FALSE(c.awakeServers);  // the stored profile of a new install is student
    EXPECT_TRUE(c.clipboard);
    EXPECT_TRUE(c.cleanLinks);
    EXPECT_TRUE(c.commandTab);
    // Ten steps is the student's list; the developer's has twelve.
    EXPECT_EQ(model.count(), 10);
}

TEST_F(OnboardingModelTest, FinishingTheDeveloperProfileStoresEveryChoiceOnce) {
    OnboardingModel& model = rig.open();
    model.next();
    ASSERT_EQ(model.currentStep(), SetupStep::profile);
    model.applyProfile(UserProfile::developer);
    // Applying a profile swaps the list under the current index: the step stays 1 while the count
    // goes from 10 to 12.
    EXPECT_EQ(model.step(), 1);
    EXPECT_EQ(model.count(), 12);
    rig.walkToReady();
    // The ready page is the last of twelve steps, so its index is 11.
    EXPECT_EQ(model.step(), 11);
    model.primary();
    model.primary();  // Return pressed twice: written once, closed once
    EXPECT_EQ(rig.completions, 1);
    QCoreApplication::processEvents();  // the trash monitor is switched after finishing

    VaneSettings expected;
    expected.profile = UserProfile::developer;
    expected.hasCompletedOnboarding = true;
    expected.showSystemStats = true;
    const std::optional<QByteArray> settings = rig.defaults->data("TolvaneSettings");
    // Stops the test here when nothing was stored, since the next line dereferences the optional.
    ASSERT_TRUE(settings);
    EXPECT_EQ(VaneSettings::decode(*settings).settings, expected);  // every other field untouched

    // Rows with an empty field compare the whole stored value, the others one member of a stored
    // object. geminiEnabled is false because only the installed kinds were seeded.
    expectStored({
        {"Appearance.liquidGlass", "enabled", false},
        {"WindowSwitcher.layout", "", "horizontal"},
        {"WindowSwitcher.typeToSearch", "", true},
        {"WindowSwitcher.preferSystemShortcut", "", true},
        {"WindowManager.enabled", "", false},
        {"WindowManager.drag", "", true},
        {"WindowManager.suggestSameApp", "", true},
        {"Clipboard.extras", "cleanLinks", true},
        {"Clipboard.extras", "autoClear", false},
        {"Clipboard.extras", "autoClearSeconds", 60},
        {"Clipboard.extras", "plainTextShortcutEnabled", false},
        {"AIAgents.configuration", "enabled", true},
        {"AIAgents.configuration", "claudeEnabled", true},
        {"AIAgents.configuration", "codexEnabled", true},
        {"AIAgents.configuration", "geminiEnabled", false},
        {"AIAgents.configuration", "showInMenu", true},
        {"AIAgents.configuration", "minimumTaskSeconds", 20},
        {"KeepAwake.configuration", "whileServersRun", true},
        {"KeepAwake.configuration", "whileAgentsWork", true},
        {"KeepAwake.configuration", "whileOnPower", false},
        {"DiskCleanup.trashMonitorEnabled", "", true},
    });
    EXPECT_EQ(SwitcherSettings::load(rig.defaults.get()).shortcut, SwitcherSettings::kCommandTab);
}

TEST_F(OnboardingModelTest, ClosingWithoutFinishingLeavesStorageByteForByte) {
    // A complete first run with unchanged choices, so that the store holds real values to compare
    // against.
    rig.open();
    rig.walkToReady();
    rig.model->primary();
    QCoreApplication::processEvents();
    rig.startEngines();
    // Taken after the engines have started again, so anything they write on starting is already in
    // the snapshot and is not put down to the wizard.
    const QByteArray before = rig.storedBytes();
    // Two empty stores would compare equal and prove nothing.
    ASSERT_FALSE(before.isEmpty());

    OnboardingModel& model = rig.open();
    EXPECT_TRUE(model.reopened());
    // A first run seeds clipboard, aiEnabled and commandTab as on, so turning them off would
    // change the stored bytes if edit wrote through to the store.
    model.edit([](OnboardingChoices& c) {
        c.clipboard = false;
        c.aiEnabled = false;
        c.glass = true;
        c.commandTab = false;
        c.cleanUninstaller = false;
    });
    model.applyProfile(UserProfile::student);
    rig.walkToReady();
    rig.model.reset();  // the window closed by hand
    // Lets queued work run, so that a write arriving late would also show up in the comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.storedBytes(), before);
    // Zero although the first run finished: the rig does not add completions up across runs.
    EXPECT_EQ(rig.completions, 0);
}

TEST_F(OnboardingModelTest, ReopenedAndFinishedUnchangedWritesTheSameValues) {
    OnboardingModel& first = rig.open();
    // Both are set because whileAgentsWork is stored as on only while agent watching is on too.
    first.edit([](OnboardingChoices& c) {
        c.awakeAgents = true;
        c.aiEnabled = true;
    });
    rig.walkToReady();
    first.primary();
    QCoreApplication::processEvents();
    rig.startEngines();
    const QByteArray before = rig.storedBytes();

    // Claude's folder is gone for the moment: its kind is not offered, yet stays on.
    rig.removeFolder(".claude");
    OnboardingModel& model = rig.open();
    EXPECT_EQ(model.choices().aiKinds, QSet<AIAgentKind>{AIAgentKind::Codex});
    rig.walkToReady();
    model.primary();
    QCoreApplication::processEvents();
    // The working copy holds Codex alone. Storing that set as it stands would turn claudeEnabled
    // off and change the bytes, so finishing has to leave a kind that was not offered as it was.
    EXPECT_EQ(rig.storedBytes(), before);
    EXPECT_TRUE(rig.stored("AIAgents.configuration").toObject().value("claudeEnabled").toBool());
}

// What finishing stores for choices that depend on each other, and what the ready page says.
TEST_F(OnboardingModelTest, FinishStoresDependentChoicesAsTheReadyPageShowsThem) {
    // One dependency between choices: change edits the working copy before the walk to the ready
    // page, check reads the store after finishing.
    struct Case {
        const char* name;
        std::function<void(OnboardingChoices&)> change;
        std::function<void(OnboardingRig&)> check;
    };
    const QList<Case> cases{
        {"statistics need the panel section",
         [](OnboardingChoices& c) {
             c.menu.systemMonitoring = false;
             c.showSystemStats = true;
         },
         [](OnboardingRig& r) {
             // The working copy still says true; it is the missing panel section that makes the
             // stored value false.
             EXPECT_FALSE(VaneSettings::decode(*r.defaults->data("TolvaneSettings")).settings->showSystemStats);
         }},
        {"agents keep awake only while watched",
         [](OnboardingChoices& c) {
             c.aiEnabled = false;
             c.awakeAgents = true;
             // With servers off as well, nothing is left to keep the computer awake, so the
             // comparison after the check expects false on both sides.
             c.awakeServers = false;
         },
         [](OnboardingRig& r) {
             EXPECT_FALSE(r.stored("KeepAwake.configuration").toObject().value("whileAgentsWork").toBool());
             EXPECT_FALSE(r.stored("AIAgents.configuration").toObject().value("enabled").toBool());
         }},
        {"only the chosen kinds",
         [](OnboardingChoices& c) { c.aiKinds = {AIAgentKind::Gemini}; },
         [](OnboardingRig& r) {
             // Only Claude's folder exists in this rig, yet the choice decides: Gemini is stored
             // as on and Claude as off.
             const QJsonObject a = r.stored("AIAgents.configuration").toObject();
             EXPECT_FALSE(a.value("claudeEnabled").toBool());
             EXPECT_FALSE(a.value("codexEnabled").toBool());
             EXPECT_TRUE(a.value("geminiEnabled").toBool());
         }},
        {"own shortcut instead of the system one",
         [](OnboardingChoices& c) { c.commandTab = false; },
         [](OnboardingRig& r) {
             const SwitcherSettings s = SwitcherSettings::load(r.defaults.get());
             EXPECT_EQ(s.shortcut, SwitcherSettings::kOptionTab);
             EXPECT_FALSE(s.preferSystemShortcut);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the fixture's rig, so that no case sees what an earlier one stored.
        OnboardingRig rig;
        rig.mkdir(".claude/projects");
        rig.startEngines();
        // A custom shortcut of Command-Tab becomes Option-Tab when it takes over.
        SwitcherSettings stored;
        stored.customShortcut = SwitcherSettings::kCommandTab;
        // Has to be stored before open, which seeds the choices from the store.
        stored.persist(rig.defaults.get());
        OnboardingModel& model = rig.open();
        model.edit(c.change);
        rig.walkToReady();
        // Read before finishing, as the ready page shows them, and compared afterwards with what
        // was stored.
        const bool awake = model.keepsAwakeForServers() || model.keepsAwakeForAgents();
        const QString switcherTile = model.switcherSummary();
        model.primary();
        c.check(rig);
        const QJsonObject k = rig.stored("KeepAwake.configuration").toObject();
        EXPECT_EQ(awake, k.value("whileServersRun").toBool() || k.value("whileAgentsWork").toBool());
        // Only the start is compared, because the tile's text goes on after the shortcut with the
        // layout.
        EXPECT_TRUE(switcherTile.startsWith(SwitcherSettings::load(rig.defaults.get()).shortcut.label()))
            << switcherTile.toStdString();
    }
}

TEST_F(OnboardingModelTest, StepsMoveWithinTheProfilesList) {
    OnboardingModel& model = rig.open();
    // Out of range indexes are clamped, not refused: -3 gives 0, and 99 gives 9 in the student's
    // list of ten.
    model.go(-3);
    EXPECT_EQ(model.step(), 0);
    model.go(99);
    EXPECT_EQ(model.step(), model.count() - 1);
    EXPECT_EQ(model.furthest(), 9);
    model.go(2);
    // Going from 9 to 2 is a move back, so the direction is no longer forward.
    EXPECT_FALSE(model.forward());
    model.go(2);  // the same step changes nothing, not even the direction
    EXPECT_FALSE(model.forward());

    model.skipToPermissions();
    EXPECT_EQ(model.step(), 8);  // a student's list has ten steps
    model.go(1);
    model.applyProfile(UserProfile::developer);
    model.go(2);
    model.skipToPermissions();
    // Permissions come just before the ready page in both lists: index 8 of ten steps, 10 of
    // twelve.
    EXPECT_EQ(model.step(), 10);
    model.go(7);
    ASSERT_EQ(model.currentStep(), SetupStep::developer);
    // Back to a list without this step: the index stays, clamped to the new list.
    model.applyProfile(UserProfile::student);
    // 7 still fits a list whose last index is 9, so the number is kept and only the step it names
    // changes, from developer to menu.
    EXPECT_EQ(model.step(), 7);
    EXPECT_EQ(model.currentStep(), SetupStep::menu);
    model.edit([](OnboardingChoices& c) { c.collectSystemMetrics = false; });
    model.applyProfile(UserProfile::student);
    EXPECT_FALSE(model.choices().collectSystemMetrics);  // left as it was
    // The developer profile sets this choice itself, while the student one leaves it alone.
    model.applyProfile(UserProfile::developer);
    EXPECT_TRUE(model.choices().collectSystemMetrics);
}

TEST_F(OnboardingModelTest, AnOlderNotificationAnswerNeverOverwritesANewerOne) {
    OnboardingModel& model = rig.open();
    model.refreshPermissions();
    model.requestNotifications();
    // Each of the two calls above left one unanswered request, the older at index 0. The lines
    // below index the list, so a wrong size has to stop the test.
    ASSERT_EQ(rig.pendingNotificationAnswers.size(), 2);
    rig.pendingNotificationAnswers[1](true);
    EXPECT_EQ(model.notificationsAllowed(), true);
    rig.pendingNotificationAnswers[0](false);  // late
    EXPECT_EQ(model.notificationsAllowed(), true);

    // An answer after the wizard is gone reaches nothing.
    model.refreshPermissions();
    // A copy of the callback, which can still be called once the model is destroyed. The test
    // passes if that call touches nothing of the model.
    auto late = rig.pendingNotificationAnswers.last();
    rig.model.reset();
    late(false);
}

TEST_F(OnboardingModelTest, AgentAccountsActAtOnceAndARefusedFolderSaysWhy) {
    OnboardingModel& model = rig.open();
    rig.mkdir("work/.codex-work/sessions");
    rig.mkdir("work/not-an-account");
    model.addAccount(AIAgentKind::Codex, rig.homePath + "/work/not-an-account");
    EXPECT_EQ(model.accountError(), "This folder does not look like a Codex account.");
    model.addAccount(AIAgentKind::Codex, rig.homePath + "/work/.codex-work");
    // An account that is accepted also clears the error left by the refused folder.
    EXPECT_FALSE(model.accountError());
    // Stored at once, whatever becomes of the wizard.
    EXPECT_EQ(rig.stored("AIAgents.configuration").toObject().value("extraAccounts").toArray().size(), 1);
    model.edit([](OnboardingChoices& c) { c.aiKinds = {AIAgentKind::Claude, AIAgentKind::Codex}; });
    // Three accounts: the installed Claude and Codex folders plus the Codex one just added.
    EXPECT_EQ(model.aiSummary(), "Claude Code, Codex · 3 accounts");
    model.edit([](OnboardingChoices& c) { c.aiKinds = {AIAgentKind::Claude}; });
    // With Claude alone there is one account, and the count is dropped from the text.
    EXPECT_EQ(model.aiSummary(), "Claude Code");
    model.edit([](OnboardingChoices& c) { c.aiEnabled = false; });
    // Watching switched off outweighs the kinds that are still chosen.
    EXPECT_EQ(model.aiSummary(), "off");
}

TEST_F(OnboardingModelTest, ARefusedFolderSaidInOneLanguageReadsInTheOtherAfterASwitch) {
    OnboardingModel& model = rig.open();
    rig.mkdir("work/not-an-account");
    model.addAccount(AIAgentKind::Codex, rig.homePath + "/work/not-an-account");
    ASSERT_EQ(model.accountError(), "This folder does not look like a Codex account.");
    // The folder is not added again after the switch, so the model has to keep the reason and word
    // it when asked; a stored sentence would stay English.
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(model.accountError(), QString::fromUtf8("Ten folder nie wygląda na konto Codex."));
}

}  // namespace
