// tolvane-test: display
#include "agents/AgentQuotaRing.h"
#include "onboarding/FeatureScenes.h"
#include "onboarding/OnboardingRig.h"
#include "agents/AgentQuotaRing.h"
#include "onboarding/OnboardingMenuPreview.h"
#include "onboarding/OnboardingView.h"
#include "support/DemoSceneHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class OnboardingWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.mkdir(".claude/projects");
        rig.startEngines();
    }
    OnboardingView& show() {
        OnboardingModel& model = rig.open();
        OnboardingPages::Actions actions;
        actions.demoClock = demoClock;
        actions.chooseFolder = [this](const QString&) -> std::optional<QString> { return chosenFolder; };
        actions.confirm = [this](const QString& title, const QString&) {
            asked.append(title);
            return confirmAnswer;
        };
        view = std::make_unique<OnboardingView>(model, actions);
        view->resize(980, 760);
        view->show();
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        return *view;
    }
    void screenshot(const QString& name) {
        const QString dir = QCoreApplication::applicationDirPath() + "/artefacts";
        QDir().mkpath(dir);
        view->grab().save(dir + "/onboarding-" + name + ".png");
    }
    QCheckBox* switchNamed(const QString& name) {
        for (QCheckBox* box : view->page()->findChildren<QCheckBox*>())
            if (box->accessibleName() == name) return box;
        ADD_FAILURE() << "no switch " << name.toStdString();
        return nullptr;
    }

    OnboardingRig rig;
    FakeClock* demoClock = nullptr;
    std::unique_ptr<OnboardingView> view;
    std::optional<QString> chosenFolder;
    QStringList asked;
    bool confirmAnswer = false;
};

TEST_F(OnboardingWizardTest, ReturnWalksEveryStepAndFinishes) {
    OnboardingView& wizard = show();
    rig.model->applyProfile(UserProfile::developer);
    EXPECT_FALSE(wizard.backButton()->isVisible());
    EXPECT_FALSE(wizard.skipButton()->isVisible());
    EXPECT_EQ(wizard.primaryButton()->text(), "Let's go  →");
    QTest::keyClick(wizard.windowHandle(), Qt::Key_Escape);  // nothing to go back to
    EXPECT_EQ(rig.model->step(), 0);

    const QList<SetupStep> steps = rig.model->steps();
    for (int i = 0; i < steps.size(); ++i) {
        ASSERT_EQ(rig.model->step(), i);
        EXPECT_EQ(wizard.page()->objectName(), "page-" + SetupSteps::rawValue(steps[i]));
        EXPECT_EQ(wizard.progress()->text(), QString("Step %1 of 12").arg(i + 1));
        EXPECT_EQ(wizard.skipButton()->isVisible(),
                  i > 0 && steps[i] != SetupStep::permissions && steps[i] != SetupStep::ready);
        for (int row = 0; row < steps.size(); ++row)
            EXPECT_EQ(wizard.sidebarRows()[row]->isEnabled(), row <= i) << "row " << row << " on step " << i;
        screenshot(QString("%1-%2").arg(i + 1, 2, 10, QChar('0')).arg(SetupSteps::rawValue(steps[i])));
        if (steps[i] == SetupStep::ready) {
            EXPECT_EQ(wizard.primaryButton()->text(), "Get Started  ✓");
        }
        QTest::keyClick(wizard.windowHandle(), Qt::Key_Return);
    }
    EXPECT_TRUE(rig.model->finished());
    EXPECT_EQ(rig.completions, 1);
    QTest::keyClick(wizard.windowHandle(), Qt::Key_Return);  // a second Return finishes nothing more
    EXPECT_EQ(rig.completions, 1);
}

TEST_F(OnboardingWizardTest, SidebarKeepsReachedStepsAndSkipLeadsToPermissions) {
    OnboardingView& wizard = show();
    rig.model->applyProfile(UserProfile::developer);
    rig.model->go(1);
    wizard.skipButton()->click();
    EXPECT_EQ(rig.model->currentStep(), SetupStep::permissions);
    wizard.sidebarRows()[2]->click();
    EXPECT_EQ(rig.model->step(), 2);
    for (int row = 0; row < 12; ++row) EXPECT_EQ(wizard.sidebarRows()[row]->isEnabled(), row <= 10) << row;
    QTest::keyClick(wizard.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(rig.model->step(), 1);
}

TEST_F(OnboardingWizardTest, PagesEditOnlyTheWorkingCopies) {
    show();
    rig.model->go(3);
    ASSERT_EQ(rig.model->currentStep(), SetupStep::windows);
    QCheckBox* layouts = switchNamed("Window layouts");
    QCheckBox* drag = switchNamed("Drag to an edge");
    ASSERT_TRUE(layouts && drag);
    // Layouts are off at first: the dependent rows keep their values but cannot change.
    EXPECT_FALSE(drag->isEnabled());
    EXPECT_TRUE(drag->isChecked());
    layouts->click();
    EXPECT_TRUE(drag->isEnabled());
    EXPECT_TRUE(rig.model->choices().snapEnabled);
    EXPECT_EQ(rig.stored("WindowManager.enabled"), QJsonValue(QJsonValue::Undefined));

    rig.model->go(4);
    QCheckBox* history = switchNamed("Clipboard history");
    ASSERT_TRUE(history);
    EXPECT_NE(history->accessibleDescription().indexOf("Alt+V"), -1);
    // The clipboard texts follow the configured delay and shortcut.
    ClipboardExtrasConfiguration extras = rig.clipboard->configuration();
    extras.autoClearSeconds = 120;
    extras.plainTextShortcut = VaneShortcut{9, 0x1100};
    rig.clipboard->setConfiguration(extras);
    rig.model->go(5);
    rig.model->go(4);
    EXPECT_NE(switchNamed("Clear clipboard after 2 minutes"), nullptr);
    EXPECT_NE(switchNamed("Paste as plain text")->accessibleDescription().indexOf((VaneShortcut{9, 0x1100}.label())), -1);
    screenshot("clipboard-configured");

    rig.model->go(6);
    ASSERT_EQ(rig.model->currentStep(), SetupStep::awake);
    rig.model->edit([](OnboardingChoices& c) { c.aiEnabled = false; });
    QCheckBox* agents = switchNamed("While an AI agent works");
    ASSERT_TRUE(agents);
    EXPECT_FALSE(agents->isEnabled());
}

// Each feature page stands its own demo; the clipboard and agents demos follow the page's choices.
TEST_F(OnboardingWizardTest, FeaturePagesShowTheirDemosFollowingTheChoices) {
    show();
    rig.model->applyProfile(UserProfile::developer);
    const QList<std::pair<SetupStep, const char*>> table{
        {SetupStep::clipboard, "ClipboardScene"}, {SetupStep::agents, "AgentsScene"},
        {SetupStep::awake, "AwakeScene"},         {SetupStep::developer, "DeveloperScene"},
        {SetupStep::cleanup, "CleanupScene"},     {SetupStep::ready, "ReadyScene"},
    };
    for (const auto& [step, scene] : table) {
        rig.model->go(rig.model->steps().indexOf(step));
        ASSERT_EQ(rig.model->currentStep(), step);
        const QList<DemoScene*> scenes = view->page()->findChildren<DemoScene*>();
        ASSERT_EQ(scenes.size(), 1) << scene;
        EXPECT_STREQ(scenes[0]->metaObject()->className(), scene);
        EXPECT_TRUE(scenes[0]->isVisible()) << scene;
    }

    rig.model->go(rig.model->steps().indexOf(SetupStep::clipboard));
    auto* clipboard = view->page()->findChild<ClipboardScene*>();
    ASSERT_TRUE(clipboard);
    const bool clean = rig.model->choices().cleanLinks;
    EXPECT_EQ(clipboard->demo().cleanLinks(), clean);
    switchNamed("Clean links")->click();
    EXPECT_EQ(clipboard->demo().cleanLinks(), !clean);
    EXPECT_EQ(clipboard->demo().cards()[0].cleanLabel, !clean);

    // Claude Code is the one agent found: chosen at first, and dropping it shows all three.
    rig.model->go(rig.model->steps().indexOf(SetupStep::agents));
    auto* agents = view->page()->findChild<AgentsScene*>();
    ASSERT_TRUE(agents);
    ASSERT_EQ(rig.model->choices().aiKinds, QSet<AIAgentKind>{AIAgentKind::Claude});
    EXPECT_EQ(agents->demo().shown(), QList<AIAgentKind>{AIAgentKind::Claude});
    EXPECT_EQ(agents->rings().size(), 1);
    rig.model->setKindChosen(AIAgentKind::Claude, false);
    EXPECT_EQ(agents->demo().shown(), AIAgentKinds::allCases());
    EXPECT_EQ(agents->rings().size(), 3);
}

TEST_F(OnboardingWizardTest, ReadyTilesAgreeWithWhatFinishingStores) {
    OnboardingView& wizard = show();
    rig.model->edit([](OnboardingChoices& c) {
        c.aiEnabled = false;
        c.awakeAgents = true;
        c.awakeServers = false;
        c.commandTab = false;
        c.layout = WindowSwitcherLayout::vertical;
    });
    rig.walkToReady();
    auto tileValue = [&](const char* name) {
        QWidget* tile = wizard.page()->findChild<QWidget*>(name);
        return tile ? tile->findChild<QLabel*>("value")->text() : QString();
    };
    EXPECT_EQ(tileValue("tileAwake"), "manual");
    EXPECT_EQ(tileValue("tileSwitcher"), (VaneShortcut{48, 0x800}.label() + " · Vertical"));
    EXPECT_EQ(tileValue("tileAgents"), "off");
    screenshot("ready-tiles");
    wizard.primaryButton()->click();
    const QJsonObject awake = rig.stored("KeepAwake.configuration").toObject();
    EXPECT_FALSE(awake.value("whileAgentsWork").toBool());
    EXPECT_FALSE(awake.value("whileServersRun").toBool());
    EXPECT_EQ(SwitcherSettings::load(rig.defaults.get()).shortcut, (VaneShortcut{48, 0x800}));
}

TEST_F(OnboardingWizardTest, MenuListsActAtOnceAndRemoveOnlyWhenConfirmed) {
    SSHServer prod = fakeSSHServer("Prod \"eu\"");
    prod.user = "deploy";
    prod.host = "203.0.113.7";
    rig.ssh.setServers({prod});
    OnboardingView& wizard = show();
    rig.model->go(rig.model->steps().indexOf(SetupStep::menu));
    QWidget* row = wizard.page()->findChild<QWidget*>("server");
    ASSERT_TRUE(row);
    QPushButton* remove = nullptr;
    for (QPushButton* b : row->findChildren<QPushButton*>())
        if (b->accessibleName() == "Remove") remove = b;
    ASSERT_TRUE(remove);
    remove->click();
    EXPECT_EQ(asked, QStringList{"Remove the server “Prod \"eu\"”?"});
    EXPECT_EQ(rig.ssh.log.count("deleteServer"), 0);
    confirmAnswer = true;
    remove->click();
    EXPECT_EQ(rig.ssh.log.count("deleteServer"), 1);
    row->findChild<QCheckBox*>()->click();
    EXPECT_EQ(rig.ssh.log.count("updateServer"), 1);

    // Choosing a kind on the menu page turns agent watching on; Codex is not installed.
    rig.model->edit([](OnboardingChoices& c) {
        c.aiEnabled = false;
        c.aiKinds.clear();
    });
    QCoreApplication::processEvents();
    QPushButton* claude = wizard.page()->findChild<QPushButton*>("chip-claude");
    QPushButton* codex = wizard.page()->findChild<QPushButton*>("chip-codex");
    ASSERT_TRUE(claude && codex);
    EXPECT_FALSE(codex->isEnabled());
    claude->click();
    EXPECT_TRUE(rig.model->choices().aiEnabled);
    EXPECT_TRUE(rig.model->choices().aiKinds.contains(AIAgentKind::Claude));
    screenshot("menu-lists");
}

TEST_F(OnboardingWizardTest, MenuPreviewFollowsTheWorkingCopies) {
    rig.ssh.setServers({fakeSSHServer("alpha"), fakeSSHServer("beta")});
    FakeClock clock;
    demoClock = &clock;
    OnboardingView& wizard = show();
    rig.model->go(rig.model->steps().indexOf(SetupStep::menu));
    auto* preview = wizard.page()->findChild<OnboardingMenuPreview*>("menuPreview");
    ASSERT_TRUE(preview);
    auto rowTitles = [preview] {
        QStringList titles;
        for (const MenuPreview::Row& r : MenuPreview::rows(preview->input())) titles << r.title;
        return titles;
    };
    auto cardNames = [preview] {
        QStringList names;
        for (const OnboardingMenuPreview::Card& c : preview->cards()) names << c.name;
        return names;
    };
    EXPECT_TRUE(rowTitles().contains("Clipboard History"));
    const int tall = preview->height();

    // A module switched off on the page leaves the preview; the preview moves there on the
    // wizard's demo clock.
    QCheckBox* history = switchNamed("Clipboard history");
    ASSERT_TRUE(history);
    history->click();
    EXPECT_FALSE(rowTitles().contains("Clipboard History"));
    EXPECT_TRUE(preview->moving());
    EXPECT_EQ(preview->height(), tall);
    clock.advance(1000);
    EXPECT_FALSE(preview->moving());
    EXPECT_LT(preview->height(), tall);
    // The look alone changes it at once.
    switchNamed("Liquid Glass")->click();
    EXPECT_FALSE(preview->moving());

    // Servers: listed while the card is on; pinning one shows only that one.
    EXPECT_TRUE(cardNames().contains("servers"));
    EXPECT_EQ(preview->input().sshServers.size(), 2);
    rig.ssh.setServers({fakeSSHServer("alpha"), fakeSSHServer("beta", true)});
    ASSERT_EQ(preview->input().sshServers.size(), 1);
    EXPECT_EQ(preview->input().sshServers.first().name, "beta");
    switchNamed("Servers card")->click();
    EXPECT_FALSE(cardNames().contains("servers"));

    // Agents: a chosen kind shows its ring; watching off removes the card.
    rig.model->edit([](OnboardingChoices& c) {
        c.aiEnabled = true;
        c.aiInMenu = true;
        c.aiKinds = {AIAgentKind::Claude};
    });
    ASSERT_FALSE(preview->rings().isEmpty());
    EXPECT_TRUE(preview->rings().first()->working());
    EXPECT_TRUE(cardNames().contains("agents"));
    // Layout requests climb one parent per pass.
    for (int i = 0; i < 8; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    screenshot("menu-preview");
    rig.model->edit([](OnboardingChoices& c) { c.aiEnabled = false; });
    EXPECT_FALSE(cardNames().contains("agents"));
    clock.advance(1000);
    EXPECT_TRUE(preview->rings().isEmpty());
    view.reset();
    demoClock = nullptr;
}

}  // namespace

TEST_F(OnboardingWizardTest, PagesFadeInOnTheDemoClockAndTheFadeEndsWithTheWizard) {
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "motion");
        ReducedMotion motion(reduce);
        FakeClock clock;
        demoClock = &clock;
        OnboardingView& wizard = show();
        EXPECT_EQ(wizard.pageOpacity(), 1.0);  // the first page is simply there
        wizard.primaryButton()->click();
        ASSERT_EQ(rig.model->step(), 1);
        EXPECT_EQ(wizard.pageOpacity(), 0.0);
        clock.advance(OnboardingView::kPageFadeMs / 2);
        EXPECT_GT(wizard.pageOpacity(), 0.0);
        EXPECT_LT(wizard.pageOpacity(), 1.0);
        clock.advance(OnboardingView::kPageFadeMs);
        EXPECT_EQ(wizard.pageOpacity(), 1.0);
        EXPECT_EQ(wizard.page()->parentWidget()->graphicsEffect(), nullptr);  // no off-screen pass left

        // Closed in the middle of a fade: nothing of the wizard's fade is left to fire.
        wizard.primaryButton()->click();
        clock.advance(OnboardingView::kPageFadeMs / 4);
        EXPECT_LT(wizard.pageOpacity(), 1.0);
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clock.advance(OnboardingView::kPageFadeMs);
        EXPECT_EQ(clock.pending(), 0);
        demoClock = nullptr;
    }
}
