// tolvane-test: display
#include "agents/views/AgentQuotaRing.h"
#include "onboarding/views/FeatureScenes.h"
#include "onboarding/OnboardingRig.h"
#include "agents/views/AgentQuotaRing.h"
#include "onboarding/views/OnboardingMenuPreview.h"
#include "onboarding/views/OnboardingView.h"
#include "support/DemoSceneHost.h"
#include "support/TestEnv.h"
#include "ui/SymbolIcons.h"
#include "ui/VaneStyle.h"
#include "support/UnnamedControls.h"
#include "ui/AccessibleControls.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QWindow>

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
        actions.revealProgram = revealProgram;
        actions.programFolder = programFolder;
        view = std::make_unique<OnboardingView>(model, actions);
        view->resize(980, 760);
        view->show();
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get(), scaledWaitMs(5000)));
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
    std::function<bool()> revealProgram;
    QString programFolder;
};

// Pixels of `area` that differ from the `ground` pixel (the top-left one by default): what was drawn there.
int inkIn(const QImage& image, const QRect& area, QPoint ground = {0, 0}, int threshold = 60) {
    const QColor g = image.pixelColor(ground);
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - g.red()) + std::abs(c.green() - g.green()) + std::abs(c.blue() - g.blue()) > threshold)
                ++ink;
        }
    return ink;
}

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

TEST_F(OnboardingWizardTest, ReturnWalksEveryStepAndFinishes) {
    FakeClock clock;
    demoClock = &clock;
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
        EXPECT_EQ(wizard.progress()->accessibleName(), QString("Step %1 of 12").arg(i + 1));
        EXPECT_EQ(wizard.progress()->count(), 12);
        EXPECT_EQ(wizard.progress()->current(), i);
        EXPECT_EQ(wizard.skipButton()->isVisible(),
                  i > 0 && steps[i] != SetupStep::permissions && steps[i] != SetupStep::ready);
        for (int row = 0; row < steps.size(); ++row) {
            EXPECT_EQ(wizard.sidebarRows()[row]->isEnabled(), row <= i) << "row " << row << " on step " << i;
            EXPECT_EQ(wizard.sidebarRows()[row]->phase(), row < i    ? OnboardingSidebarRow::Phase::passed
                                                          : row == i ? OnboardingSidebarRow::Phase::current
                                                                     : OnboardingSidebarRow::Phase::ahead);
        }
        clock.advance(1000);  // the page has come in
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
    view.reset();
    demoClock = nullptr;
}

// Return and keypad Enter: a focused button takes them as its own click ("‹ Back" goes back, a
// sidebar row goes to its step); where no button has the focus, a switch included, they mean the
// primary button, which on the last step applies the choices and closes the wizard.
TEST_F(OnboardingWizardTest, ReturnClicksTheFocusedButtonElseMeansNext) {
    FakeClock clock;
    demoClock = &clock;
    OnboardingView& wizard = show();
    rig.model->applyProfile(UserProfile::developer);
    const int last = int(rig.model->steps().size()) - 1;
    const auto pageSwitch = [&]() -> QWidget* { return wizard.page()->findChild<QCheckBox*>(); };
    struct Case {
        const char* name;
        int from;
        Qt::Key key;
        std::function<QWidget*()> focus;  // none: no control has the focus
        int expected;                     // -1: finished
    };
    const QList<Case> cases{
        {"Return on Back", 3, Qt::Key_Return, [&] { return wizard.backButton(); }, 2},
        {"keypad Enter on Back", 3, Qt::Key_Enter, [&] { return wizard.backButton(); }, 2},
        {"Return on Next", 3, Qt::Key_Return, [&] { return wizard.primaryButton(); }, 4},
        {"Return on a sidebar row", 3, Qt::Key_Return, [&] { return wizard.sidebarRows()[1]; }, 1},
        {"Return without focus", 3, Qt::Key_Return, nullptr, 4},
        {"keypad Enter without focus", 3, Qt::Key_Enter, nullptr, 4},
        {"Return on a switch", 3, Qt::Key_Return, pageSwitch, 4},
        {"Return on Back on the last step", last, Qt::Key_Return, [&] { return wizard.backButton(); }, last - 1},
        {"keypad Enter on the last step", last, Qt::Key_Enter, nullptr, -1},
    };
    for (const Case& c : cases) {
        rig.model->go(c.from);
        clock.advance(1000);
        ASSERT_EQ(rig.model->step(), c.from) << c.name;
        if (QWidget* target = c.focus ? c.focus() : nullptr) {
            target->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(target->hasFocus()) << c.name;
        } else {
            ASSERT_FALSE(c.focus) << c.name << ": the step has no such control";
            if (QWidget* focused = wizard.focusWidget()) focused->clearFocus();
        }
        QTest::keyClick(wizard.windowHandle(), c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        if (c.expected < 0) {
            EXPECT_TRUE(rig.model->finished()) << c.name;
            EXPECT_EQ(rig.completions, 1) << c.name;
        } else {
            EXPECT_EQ(rig.model->step(), c.expected) << c.name;
            EXPECT_FALSE(rig.model->finished()) << c.name;
        }
    }
    view.reset();
    demoClock = nullptr;
}

// xdotool to its end: one killed between a key's press and release leaves the key down on the
// display, and the server repeats it into every later window.
void keyboard(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    ASSERT_TRUE(p.waitForFinished(scaledWaitMs(60000))) << args.join(' ').toStdString();
}

// Counts the presses of one key that reach a window, and the last key pressed: on the
// application, before the program's own filters, which keep a held key's repeats from the window.
class KeyCount : public QObject {
public:
    KeyCount(QWindow* window, int key) : m_window(window), m_key(key) { qApp->installEventFilter(this); }
    int presses = 0;
    int lastKey = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::KeyPress) {
            lastKey = static_cast<QKeyEvent*>(event)->key();
            presses += lastKey == m_key;
        }
        return false;
    }

private:
    QWindow* m_window;
    int m_key;
};

// Return held on the first page, as a user holds it, with the server repeating it many times
// (more than the steps there are): the wizard takes the first page's button once and stays open
// on the second page, and a new press goes on from there.
TEST_F(OnboardingWizardTest, AHeldReturnActsOnThePageItWasPressedOn) {
    FakeClock clock;
    demoClock = &clock;
    OnboardingView& wizard = show();
    rig.model->applyProfile(UserProfile::developer);
    const int steps = int(rig.model->steps().size());
    KeyCount returns(wizard.windowHandle(), Qt::Key_Return);
    struct Release {
        ~Release() { keyboard({"keyup", "Return"}); }
    } release;
    keyboard({"keydown", "Return"});
    ASSERT_TRUE(waitUntil([&] { return returns.presses > steps + 5; }, 30000))
        << "the display repeated Return " << returns.presses << " times";
    keyboard({"keyup", "Return"});
    keyboard({"key", "shift"});  // behind the release: once it arrives, every repeat has
    ASSERT_TRUE(waitUntil([&] { return returns.lastKey == Qt::Key_Shift; }, 30000));
    EXPECT_EQ(rig.model->step(), 1);
    EXPECT_FALSE(rig.model->finished());
    EXPECT_EQ(rig.completions, 0);
    EXPECT_TRUE(wizard.isVisible());

    clock.advance(1000);
    keyboard({"key", "Return"});
    EXPECT_TRUE(waitUntil([&] { return rig.model->step() == 2; }, 30000)) << "a new press goes on";
    view.reset();
    demoClock = nullptr;
}

// A screen reader hears every control of every step by a name in the language shown, and the
// steps of the sidebar as one choice of several, the current one checked.
TEST_F(OnboardingWizardTest, EveryStepIsNamedAndTheStepsAreOneChoiceOfSeveral) {
    FakeClock clock;
    demoClock = &clock;
    OnboardingView& wizard = show();
    rig.model->applyProfile(UserProfile::developer);
    QSet<QString> seenChoices;
    for (AppLanguage language : {AppLanguage::Polish, AppLanguage::English}) {
        LocalizationManager::shared().setSelectedLanguage(language);
        for (int step = 0; step < int(rig.model->steps().size()); ++step) {
            rig.model->go(step);
            clock.advance(1000);
            const std::string where = SetupSteps::rawValue(rig.model->currentStep()).toStdString() +
                                      (language == AppLanguage::Polish ? " pl" : " en");
            const QStringList faults = UnnamedControls::find(&wizard);
            EXPECT_TRUE(faults.isEmpty()) << where << ":\n  " << faults.join("\n  ").toStdString();
            // The footer's buttons are read by their words, without the arrows and the tick beside them.
            const bool pl = language == AppLanguage::Polish;
            const QString primary = rig.model->currentStep() == SetupStep::ready ? (pl ? "Rozpocznij" : "Get Started")
                                    : step == 0                                 ? (pl ? "Zaczynamy" : "Let's go")
                                                                                : (pl ? "Dalej" : "Next");
            EXPECT_EQ(QAccessible::queryAccessibleInterface(wizard.primaryButton())->text(QAccessible::Name), primary)
                << where;
            if (step > 0) {
                EXPECT_EQ(QAccessible::queryAccessibleInterface(wizard.backButton())->text(QAccessible::Name),
                          pl ? "Wstecz" : "Back")
                    << where;
            }
            for (int row = 0; row < wizard.sidebarRows().size(); ++row) {
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(wizard.sidebarRows()[row]);
                EXPECT_EQ(face->role(), QAccessible::RadioButton) << where << " row " << row;
                EXPECT_EQ(bool(face->state().checked), row == step) << where << " row " << row;
            }
            // The profile cards and the switcher's layouts: one of two, the one chosen checked.
            for (const char* group : {"^profile(Developer|Student)$", "^layout-(horizontal|vertical)$"}) {
                QList<QWidget*> choices = wizard.findChildren<QWidget*>(QRegularExpression(group));
                choices.removeIf([&](QWidget* w) { return !w->isVisibleTo(&wizard); });  // a page that left
                if (choices.isEmpty()) continue;
                seenChoices << group;
                int checked = 0;
                for (QWidget* choice : choices) {
                    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(choice);
                    EXPECT_EQ(face->role(), QAccessible::RadioButton) << where << " " << choice->objectName().toStdString();
                    checked += face->state().checked;
                }
                EXPECT_EQ(checked, 1) << where << " " << group;
            }
        }
    }
    EXPECT_EQ(seenChoices.size(), 2);
    view.reset();
    demoClock = nullptr;
}

// The sidebar carries the program's icon and each step's symbol; the footer one capsule per step,
// the current one long and in the accent colour. Pictured in both languages.
TEST_F(OnboardingWizardTest, TheFrameShowsTheIconStepSymbolsAndProgressCapsules) {
    FakeClock clock;
    demoClock = &clock;
    OnboardingView& wizard = show();
    rig.model->applyProfile(UserProfile::developer);
    rig.model->go(2);
    clock.advance(1000);
    wizard.primaryButton()->setFocus();  // no focus ring on a row
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();

    const QPixmap icon = wizard.brandIcon()->pixmap();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.deviceIndependentSize().toSize(), QSize(24, 24));
    EXPECT_GT(inkIn(icon.toImage(), icon.rect()), 0);

    const QList<SetupStep> steps = rig.model->steps();
    ASSERT_EQ(wizard.sidebarRows().size(), steps.size());
    for (int i = 0; i < steps.size(); ++i) {
        OnboardingSidebarRow* row = wizard.sidebarRows()[i];
        EXPECT_EQ(row->symbol(), SetupSteps::symbol(steps[i]));
        EXPECT_TRUE(SymbolIcons::isKnown(row->symbol())) << row->symbol().toStdString();
        EXPECT_EQ(row->accessibleName(), SetupSteps::title(steps[i]));
        const QImage drawn = row->grab().toImage();
        const qreal ratio = drawn.devicePixelRatio();
        auto area = [&](QRect r) { return QRect((r.topLeft() * ratio), (r.size() * ratio)); };
        // Against the badge's own ground beside the symbol: the tile or faint frame alone is no symbol.
        const QRect badgeRect(8, (row->height() - 24) / 2, 24, 24);
        const int badge = inkIn(drawn, area(badgeRect), (QPointF(badgeRect.left() + 3, badgeRect.center().y()) * ratio).toPoint(), 30);
        const int check = inkIn(drawn, area(QRect(row->width() - 22, 0, 22, row->height())));
        EXPECT_GT(badge, 8) << "row " << i << " shows its symbol";
        EXPECT_EQ(check > 0, i < 2) << "row " << i << ": only passed rows carry the check";
    }
    EXPECT_EQ(wizard.highlightRect(), QRectF(wizard.sidebarRows()[2]->geometry()));

    OnboardingProgress* progress = wizard.progress();
    ASSERT_EQ(progress->count(), steps.size());
    const QList<QRectF> capsules = progress->capsuleRects();
    ASSERT_EQ(capsules.size(), steps.size());
    const QImage footer = progress->grab().toImage();
    const qreal ratio = footer.devicePixelRatio();
    const QColor accent = VaneStyle::accent(progress->palette());
    for (int i = 0; i < capsules.size(); ++i) {
        EXPECT_EQ(capsules[i].width(), i == 2 ? 20 : 6) << i;
        const QColor centre = footer.pixelColor((capsules[i].center() * ratio).toPoint());
        EXPECT_EQ(near(centre, accent), i == 2) << "capsule " << i;
    }
    EXPECT_EQ(progress->accessibleName(), "Step 3 of 12");

    screenshot("frame-en");
    LocalizationManager::shared().setLanguage(AppLanguage::Polish);
    clock.advance(1000);
    for (int i = 0; i < 8; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(progress->accessibleName(), "Krok 3 z 12");
    EXPECT_EQ(wizard.sidebarRows()[0]->accessibleName(), "Witaj");
    screenshot("frame-pl");
    LocalizationManager::shared().setLanguage(AppLanguage::English);
    view.reset();
    demoClock = nullptr;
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
    for (QLabel* label : wizard.page()->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    screenshot("ready-tiles");
    wizard.primaryButton()->click();
    const QJsonObject awake = rig.stored("KeepAwake.configuration").toObject();
    EXPECT_FALSE(awake.value("whileAgentsWork").toBool());
    EXPECT_FALSE(awake.value("whileServersRun").toBool());
    EXPECT_EQ(SwitcherSettings::load(rig.defaults.get()).shortcut, (VaneShortcut{48, 0x800}));
}

TEST_F(OnboardingWizardTest, AnImportOfThousandsListsItsServersAsTheUserScrollsToThem) {
    // An import pins every host it adds; a row for each, made again at every change of the model,
    // froze the wizard.
    QList<SSHServer> servers;
    for (int i = 0; i < 3000; ++i) servers << fakeSSHServer(QString("node-%1").arg(i), true);
    rig.ssh.setServers(servers);
    OnboardingView& wizard = show();
    rig.model->go(rig.model->steps().indexOf(SetupStep::menu));
    const auto settle = [] {
        for (int i = 0; i < 60; ++i) QCoreApplication::processEvents();
    };
    settle();
    // The servers the list shows, in its order.
    const auto shown = [&] {
        QStringList names;
        QLayout* list = wizard.page()->findChild<QPushButton*>("addServer")->parentWidget()->layout();
        for (int i = 0; i < list->count(); ++i)
            if (QWidget* w = list->itemAt(i)->widget(); w && w->objectName() == "server")
                names << w->findChild<QCheckBox*>()->accessibleName().section(": ", -1);
        return names;
    };
    const qsizetype first = shown().size();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 100);

    servers = servers.mid(0, 300);
    rig.ssh.setServers(servers);
    settle();
    QWidget* list = wizard.page()->findChild<QPushButton*>("addServer")->parentWidget();
    QScrollArea* area = nullptr;
    for (QWidget* w = list; w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea*>(w);
    ASSERT_TRUE(area);
    for (int i = 0; i < 40 && shown().size() < servers.size(); ++i) {
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        settle();
    }
    QStringList names;
    for (const SSHServer& s : servers) names << s.name;
    EXPECT_EQ(shown(), names);
    // A change of the model draws the list again with the rows the user scrolled to.
    rig.ssh.setServers(servers);
    settle();
    EXPECT_EQ(shown(), names);
}

TEST_F(OnboardingWizardTest, MenuListsActAtOnceAndRemoveOnlyWhenConfirmed) {
    SSHServer prod = fakeSSHServer("Prod \"eu\"");
    prod.user = "deploy";
    prod.host = "203.0.113.7";
    SSHServer marked = fakeSSHServer("<b>bold</b><img src=\"/tmp/x.png\">");
    marked.host = "<i>host</i>";
    rig.ssh.setServers({prod, marked});
    OnboardingView& wizard = show();
    rig.model->go(rig.model->steps().indexOf(SetupStep::menu));
    // Names and hosts come from the user's config: shown as written, never as markup.
    for (QLabel* label : wizard.page()->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    QWidget* row = wizard.page()->findChild<QWidget*>("server");
    ASSERT_TRUE(row);
    QPushButton* remove = nullptr;
    for (QPushButton* b : row->findChildren<QPushButton*>())
        if (b->accessibleName().startsWith("Remove: ")) remove = b;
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

// A reader tells the menu step's alike controls apart by their rows and reads an add button or a
// kind's chip by its words, not the "+" drawn before or after them; the wizard is a window.
TEST_F(OnboardingWizardTest, MenuStepControlsAreReadByTheirRowsWithoutThePlus) {
    AccessibleControls::install();
    rig.ssh.setServers({fakeSSHServer("alpha"), fakeSSHServer("beta")});
    OnboardingView& wizard = show();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&wizard)->role(), QAccessible::Window);
    rig.model->go(rig.model->steps().indexOf(SetupStep::menu));
    QCoreApplication::processEvents();
    for (const bool polish : {false, true}) {
        LocalizationManager::shared().setSelectedLanguage(polish ? AppLanguage::Polish : AppLanguage::English);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QStringList removes;
        for (QWidget* row : wizard.page()->findChildren<QWidget*>("server"))
            for (QPushButton* b : row->findChildren<QPushButton*>()) removes << b->accessibleName();
        EXPECT_EQ(removes, polish ? QStringList({QString::fromUtf8("Usuń: alpha"), QString::fromUtf8("Usuń: beta")})
                                  : QStringList({"Remove: alpha", "Remove: beta"}));
        const auto nameOf = [&](const char* object) {
            QWidget* w = wizard.page()->findChild<QWidget*>(object);
            return w ? QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name) : QStringLiteral("(none)");
        };
        EXPECT_EQ(nameOf("addServer"), polish ? QString::fromUtf8("Dodaj serwer…") : QString::fromUtf8("Add server…"));
        EXPECT_EQ(nameOf("menuAddAccount"), polish ? QString::fromUtf8("Dodaj konto…") : QString::fromUtf8("Add account…"));
        EXPECT_EQ(nameOf("chip-claude"), "Claude Code");
    }
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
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
    switchNamed("Glass style")->click();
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
    QLabel* sampleNote = wizard.page()->findChild<QLabel*>("agentsSampleNote");
    ASSERT_TRUE(sampleNote);
    ASSERT_FALSE(preview->rings().isEmpty());
    EXPECT_TRUE(preview->rings().first()->working());
    EXPECT_TRUE(cardNames().contains("agents"));
    // The preview has no usage to read: its rings, and the line under it, say they are samples.
    EXPECT_TRUE(preview->rings().first()->accessibleName().startsWith("Sample: "))
        << preview->rings().first()->accessibleName().toStdString();
    EXPECT_TRUE(sampleNote->isVisibleTo(wizard.page()));
    EXPECT_EQ(sampleNote->text(), "Agent usage is a sample");
    // Layout requests climb one parent per pass.
    for (int i = 0; i < 8; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    screenshot("menu-preview");
    rig.model->edit([](OnboardingChoices& c) { c.aiEnabled = false; });
    EXPECT_FALSE(cardNames().contains("agents"));
    EXPECT_FALSE(sampleNote->isVisibleTo(wizard.page()));
    clock.advance(1000);
    EXPECT_TRUE(preview->rings().isEmpty());
    view.reset();
    demoClock = nullptr;
}

TEST(ProgramFolder, OnlyFoldersPackagesInstallIntoAreSystemFolders) {
    const struct {
        const char* folder;
        bool system;
    } cases[] = {{"/usr/bin", true},          {"/usr/local/bin", true},         {"/opt/tolvane", true},
                 {"/snap/tolvane/12/bin", true}, {"/app/bin", true},             {"/nix/store/abc-tolvane/bin", true},
                 {"/home/ada/Downloads", false}, {"/home/ada/src/tolvane/build", false}, {"/usrlocal/bin", false},
                 {"/tmp/opt", false},            {"/usr", true}};
    for (const auto& c : cases)
        EXPECT_EQ(OnboardingPages::isSystemProgramFolder(c.folder), c.system) << c.folder;
}

// The welcome step advises keeping the program where it is only when it runs from a folder of the
// user's own, and says so when no file manager opened that folder.
TEST_F(OnboardingWizardTest, WelcomeAdvisesOnTheProgramFolderOnlyWhenItHasOneAndReportsAFailedOpen) {
    ScopedLanguage language{"en"};
    auto revealButton = [this]() -> QPushButton* {
        for (QPushButton* b : view->page()->findChildren<QPushButton*>())
            if (b->text() == "Show in File Manager") return b;
        return nullptr;
    };
    show();
    EXPECT_EQ(revealButton(), nullptr);  // installed: nothing to advise
    view.reset();

    int opened = 0;
    bool opens = false;
    revealProgram = [&] {
        ++opened;
        return opens;
    };
    programFolder = "/home/ada/Downloads/tolvane";
    show();
    QPushButton* reveal = revealButton();
    ASSERT_NE(reveal, nullptr);
    auto* failed = view->page()->findChild<QLabel*>("revealFailed");
    ASSERT_NE(failed, nullptr);
    EXPECT_FALSE(failed->isVisible());
    reveal->click();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(failed->isVisible());
    EXPECT_EQ(failed->text(), "No file manager opened the folder. Tolvane is in /home/ada/Downloads/tolvane");
    EXPECT_EQ(failed->textFormat(), Qt::PlainText);
    opens = true;
    reveal->click();
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(failed->isVisible());
}

}  // namespace

TEST_F(OnboardingWizardTest, StepChangesSlideOnTheDemoClockFadeUnderReducedMotionAndEndWithTheWizard) {
    using Motion = OnboardingDesign::OnboardingPageMotion;
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "motion");
        ReducedMotion motion(reduce);
        FakeClock clock;
        demoClock = &clock;
        OnboardingView& wizard = show();
        EXPECT_EQ(wizard.pageMotion(), Motion{});  // the first page is simply there
        const QRectF first = wizard.sidebarRows()[0]->geometry();
        const QRectF second = wizard.sidebarRows()[1]->geometry();
        EXPECT_EQ(wizard.highlightRect(), first);
        wizard.primaryButton()->click();
        ASSERT_EQ(rig.model->step(), 1);
        const Motion start = wizard.pageMotion();
        EXPECT_EQ(start.opacity, 0.0);
        EXPECT_EQ(wizard.progress()->current(), 1);
        if (reduce) {
            // Nothing moves: the page fades in, the highlight and the long capsule are there at once.
            EXPECT_EQ(start.x, 0.0);
            EXPECT_EQ(start.scale, 1.0);
            EXPECT_EQ(wizard.highlightRect(), second);
            EXPECT_EQ(wizard.progress()->capsuleRects()[1].width(), 20);
            clock.advance(OnboardingView::kPageFadeMs / 2);
            EXPECT_GT(wizard.pageOpacity(), 0.0);
            EXPECT_LT(wizard.pageOpacity(), 1.0);
            EXPECT_EQ(wizard.pageMotion().x, 0.0);
            clock.advance(OnboardingView::kPageFadeMs);
        } else {
            // Forward: the new page comes from the right, the highlight leaves the first row.
            EXPECT_EQ(start.x, OnboardingDesign::kPageShift);
            EXPECT_GT(start.blur, 0.0);
            EXPECT_EQ(wizard.highlightRect(), first);
            clock.advance(120);
            const Motion mid = wizard.pageMotion();
            EXPECT_GT(mid.x, 0.0);
            EXPECT_LT(mid.x, OnboardingDesign::kPageShift);
            EXPECT_GT(mid.opacity, 0.0);
            EXPECT_GT(wizard.highlightRect().top(), first.top());
            EXPECT_LT(wizard.highlightRect().top(), second.top());
            const QList<QRectF> capsules = wizard.progress()->capsuleRects();
            EXPECT_GT(capsules[0].width(), 6);
            EXPECT_GT(capsules[1].width(), 6);
            // What the screen shows, not a fresh rendering: the frame as the window paints it.
            wizard.repaint();
            wizard.screen()->grabWindow(wizard.winId()).save(QCoreApplication::applicationDirPath() +
                                                              "/artefacts/onboarding-slide-midway.png");
            clock.advance(1000);
        }
        EXPECT_EQ(wizard.pageMotion(), Motion{});
        EXPECT_EQ(wizard.highlightRect(), second);
        EXPECT_EQ(wizard.pageArea()->graphicsEffect(), nullptr);  // no off-screen pass left
        EXPECT_FALSE(wizard.moving());
        EXPECT_FALSE(wizard.pageArea()->grab().isNull());

        // Back: the page comes from the left; a second step mid-way starts its own change.
        wizard.backButton()->click();
        EXPECT_EQ(wizard.pageMotion().x, reduce ? 0.0 : -OnboardingDesign::kPageShift);
        clock.advance(80);
        wizard.primaryButton()->click();
        EXPECT_EQ(wizard.pageMotion().x, reduce ? 0.0 : OnboardingDesign::kPageShift);
        EXPECT_EQ(wizard.pageMotion().opacity, 0.0);
        clock.advance(1000);
        EXPECT_EQ(wizard.pageMotion(), Motion{});
        EXPECT_EQ(wizard.highlightRect(), second);
        EXPECT_EQ(wizard.pageArea()->graphicsEffect(), nullptr);

        // Closed in the middle of a change: nothing of the wizard's motion is left to fire.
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
