// The AI agents settings page over the real monitor in a temporary home, driven with QTest:
// one stored configuration per change, the kind rows, the accounts and the folder chooser.
#include "AgentViewFixtures.h"
#include "agents/views/AIAgentsPreferences.h"
#include "agents/AgentMonitorFixture.h"
#include "support/ScopedLanguage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Handling one event can post further ones, so a few passes are made. This does not wait for the
// store's work; settle() does that and comes first where both are needed.
void settleEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Counts the writes of each key.
class CountingDefaults : public FakeDefaults {
public:
    // Counts each call, even one that stores an unchanged value, so a redundant save shows up as
    // one write too many.
    void setValue(const QString& key, const QJsonValue& value) override {
        ++perKey[key];
        FakeDefaults::setValue(key, value);
    }
    QHash<QString, int> perKey;
};

// Joins the monitor fixture with a settings page. The monitor is given counted here and not the
// inherited defaults, so checks on stored settings must look in counted.
class AgentsPage : public ::testing::Test, public AgentMonitorFixture {
protected:
    ScopedLanguage language{"en"};
    CountingDefaults counted;
    std::unique_ptr<AIAgentsPreferences> page;
    QList<std::optional<QString>> answers;  // what the folder chooser answers, in turn
    QStringList messages;

    // The page is built on the monitor and goes first. The monitor must then be reset by hand: it
    // belongs to the base class and would otherwise be destroyed after counted, which it points
    // to.
    void TearDown() override {
        page.reset();
        monitor.reset();
        qputenv("HOME", savedHome);
    }
    // Read while the fixture is constructed, before build() replaces HOME.
    QByteArray savedHome = qgetenv("HOME");

    LiveAIAgentMonitor& build(bool enabled) {
        // The page writes folders under the user's home with "~".
        qputenv("HOME", home.toLocal8Bit());
        // This save is itself counted, so tests compare against a starting count and not against
        // zero.
        if (enabled) {
            AIAgentConfiguration c;
            c.enabled = true;
            c.save(counted);
        }
        LiveAIAgentMonitor::Services s = services();
        // services() points at the inherited defaults, so this has to be replaced before the
        // monitor is constructed.
        s.defaults = &counted;
        monitor = std::make_unique<LiveAIAgentMonitor>(s);
        monitor->start();
        // The first scan finishes before the page is built. EXPECT is used because ASSERT cannot
        // return from a function that has a result.
        EXPECT_TRUE(settle());
        // Stands in for the folder dialog: records the prompt and hands out the next queued
        // answer. An empty queue acts like a cancelled dialog.
        page = std::make_unique<AIAgentsPreferences>(*monitor, [this](AIAgentKind, const QString& message) {
            messages << message;
            return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        });
        page->resize(620, 1400);
        page->show();
        settleEvents();
        return *monitor;
    }
    int configurationWrites() const { return counted.perKey.value(AIAgentConfiguration::kDefaultsKey); }
    // Finds a switch by its accessible name in the current language. Visibility is judged relative
    // to the page, so null means either missing or hidden by the page.
    QCheckBox* toggle(const QString& name) const {
        for (QCheckBox* box : page->findChildren<QCheckBox*>())
            if (box->accessibleName() == name && box->isVisibleTo(page.get())) return box;
        return nullptr;
    }
    bool showsText(const QString& text) const {
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->isVisibleTo(page.get()) && label->text() == text) return true;
        return false;
    }
    // A null button records a failure and leaves only this helper; the calling test carries on.
    void click(QAbstractButton* button) {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settleEvents();
    }
};

// The folders made before build() decide which kinds are found. None is made for Gemini, and the
// checks on its disabled row depend on that.
TEST_F(AgentsPage, SwitchesWriteTheConfigurationOncePerChange) {
    mkdir(".claude/projects");
    mkdir(".codex/sessions");
    LiveAIAgentMonitor& m = build(false);
    // Off: only the master switch and the privacy note.
    ASSERT_TRUE(toggle("Watch AI agents"));
    EXPECT_FALSE(toggle("Sound"));
    EXPECT_FALSE(toggle("Codex"));
    EXPECT_TRUE(showsText("Only files on this computer are read: token counts, limits, times, status, project folder name "
                          "and model. Conversation content is neither stored nor sent."));

    // Each later expectation raises this count by one, so both a missing and a doubled save fail.
    int writes = configurationWrites();
    click(toggle("Watch AI agents"));
    EXPECT_TRUE(m.configuration().enabled);
    EXPECT_EQ(configurationWrites(), ++writes);
    ASSERT_TRUE(settle());
    settleEvents();

    struct Case {
        const char* name;
        // The member pointer lets one loop tie each label to the field it must change.
        bool AIAgentConfiguration::*field;
    };
    const Case cases[] = {{"Codex", &AIAgentConfiguration::codexEnabled},
                          {"Sound", &AIAgentConfiguration::playSound},
                          {"On-screen banner", &AIAgentConfiguration::showBanner},
                          {"Desktop notification", &AIAgentConfiguration::notifyOnFinish},
                          {"In the tray panel", &AIAgentConfiguration::showInMenu},
                          {"Above the window switcher", &AIAgentConfiguration::showInSwitcher}};
    for (const Case& c : cases) {
        // Switches turned off in earlier passes stay off, so the expected value starts from the
        // current configuration. Comparing the whole record also shows that no other field moved.
        const AIAgentConfiguration before = m.configuration();
        // Looked up afresh in each pass, so the loop does not rely on the page keeping its widgets
        // after a change.
        QCheckBox* box = toggle(c.name);
        ASSERT_TRUE(box) << c.name;
        EXPECT_TRUE(box->isChecked()) << c.name;
        click(box);
        AIAgentConfiguration expected = before;
        expected.*c.field = false;
        EXPECT_EQ(m.configuration(), expected) << c.name;
        EXPECT_EQ(configurationWrites(), ++writes) << c.name;
        ASSERT_TRUE(settle());
        settleEvents();
    }
    // Written through the page, read back from the store.
    const auto stored = AIAgentConfiguration::load(counted);
    EXPECT_FALSE(stored.codexEnabled);
    EXPECT_FALSE(stored.showInSwitcher);

    // Gemini is not on this machine: its row says so and cannot be changed, its value stays.
    QCheckBox* gemini = toggle("Gemini");
    ASSERT_TRUE(gemini);
    EXPECT_TRUE(gemini->isChecked());
    EXPECT_FALSE(gemini->isEnabled());
    EXPECT_TRUE(showsText("Not found on this computer."));
    EXPECT_TRUE(toggle("Claude Code")->isEnabled());
    EXPECT_TRUE(showsText("5 h and weekly limits from Claude Code's cache, plus work status."));

    // The short-task picker: 20 s stored, "Off" stores 0.
    auto* picker = page->findChild<QComboBox*>("minimumTaskPicker");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->currentText(), "20 s");
    picker->setFocus();
    // Home selects the first entry of a combo box, so this also expects "Off" to be listed first.
    QTest::keyClick(picker, Qt::Key_Home);
    settleEvents();
    EXPECT_EQ(m.configuration().minimumTaskSeconds, 0);
    EXPECT_EQ(configurationWrites(), ++writes);

    // The sample announcement: the banner, never a notification.
    click(page->findChild<QPushButton*>("showExample"));
    // The loop above switched the banner off, so the sample has to appear regardless of that
    // setting.
    ASSERT_TRUE(m.announcer().banner());
    EXPECT_EQ(m.announcer().banner()->title, "Claude Code finished");
    EXPECT_TRUE(notifications.delivered.isEmpty());

    // Taken while the master switch is still on, as the detailed rows disappear once it goes off.
    AgentViewFixtures::saveScreenshot(page.get(), "agents-settings-page");

    click(toggle("Watch AI agents"));
    EXPECT_FALSE(toggle("Sound"));
    EXPECT_FALSE(AIAgentConfiguration::load(counted).enabled);
}

// The refusal happens in English and must turn Polish without another attempt, so keeping only the
// finished English sentence in the page would fail here.
TEST_F(AgentsPage, ARefusedFolderSaidInOneLanguageReadsInTheOtherAfterASwitch) {
    mkdir("plain-folder");
    build(true);
    answers = {home + "/plain-folder"};
    page->chooseAccountFolder(AIAgentKind::Codex);
    settleEvents();
    ASSERT_TRUE(showsText("This folder does not look like a Codex account."));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    settleEvents();
    EXPECT_EQ(page->accountError(), QString::fromUtf8("Ten folder nie wygląda na konto Codex."));
    EXPECT_TRUE(showsText(QString::fromUtf8("Ten folder nie wygląda na konto Codex.")));
}

// Follows one page through refusing, cancelling, adding, hiding and removing accounts. The steps
// build on each other: the folder added midway is the one removed at the end.
TEST_F(AgentsPage, AccountsAddRefuseHideAndRemove) {
    mkdir(".claude/projects");
    mkdir(".codex/sessions");
    mkdir("plain-folder");
    mkdir("work-codex/sessions");
    LiveAIAgentMonitor& m = build(true);
    ASSERT_TRUE(page->findChild<QWidget*>("account:claude:default"));
    QWidget* codexRow = page->findChild<QWidget*>("account:codex:default");
    ASSERT_TRUE(codexRow);
    // The path is shortened because build() pointed HOME at the temporary folder.
    EXPECT_EQ(codexRow->findChild<QLabel*>("accountDetail")->text(), "~/.codex");
    // An account found in its default place offers no remove button, unlike one the user added.
    EXPECT_FALSE(codexRow->findChild<QToolButton*>("removeAccount"));

    // A folder without Codex's markers is refused with the kind's name.
    answers = {home + "/plain-folder"};
    page->chooseAccountFolder(AIAgentKind::Codex);
    settleEvents();
    EXPECT_EQ(messages.last(), "Choose a Codex folder (CODEX_HOME), e.g. ~/.codex-work.");
    EXPECT_EQ(page->accountError(), "This folder does not look like a Codex account.");
    EXPECT_TRUE(showsText("This folder does not look like a Codex account."));
    EXPECT_TRUE(m.configuration().extraAccounts.isEmpty());
    // Cancelling the next attempt clears the message.
    answers = {std::nullopt};
    // This attempt is for Claude while the message came from Codex, so clearing does not depend on
    // the kind.
    page->chooseAccountFolder(AIAgentKind::Claude);
    settleEvents();
    EXPECT_FALSE(showsText("This folder does not look like a Codex account."));

    // A real account folder is added once, with a remove button.
    answers = {home + "/work-codex", home + "/work-codex"};
    // The same folder is chosen twice with no wait between, so the second call must already see
    // the first one's entry. It adds nothing and reports no error.
    page->chooseAccountFolder(AIAgentKind::Codex);
    page->chooseAccountFolder(AIAgentKind::Codex);
    ASSERT_TRUE(settle());
    settleEvents();
    EXPECT_EQ(m.configuration().extraAccounts, (QList<AgentAccountConfig>{{AIAgentKind::Codex, home + "/work-codex"}}));
    EXPECT_TRUE(page->accountError().isEmpty());
    // An added account's id is its kind, a colon and the full path, and the row's object name puts
    // "account:" in front.
    const QString added = "codex:" + home + "/work-codex";
    QWidget* addedRow = page->findChild<QWidget*>("account:" + added);
    ASSERT_TRUE(addedRow);
    EXPECT_EQ(addedRow->findChild<QLabel*>("accountDetail")->text(), "~/work-codex");

    // Hiding stores the id; the row stays with its switch off.
    QCheckBox* show = page->findChild<QWidget*>("account:claude:default")->findChild<QCheckBox*>("showAccount");
    ASSERT_TRUE(show->isChecked());
    click(show);
    EXPECT_EQ(m.configuration().hiddenAccounts, QStringList{"claude:default"});
    EXPECT_TRUE(AIAgentConfiguration::load(counted).hiddenAccounts.contains("claude:default"));
    ASSERT_TRUE(settle());
    settleEvents();
    // A change to the hidden accounts calls for a restart, so the row is found again after waiting
    // instead of reusing the earlier pointer.
    QWidget* hiddenRow = page->findChild<QWidget*>("account:claude:default");
    ASSERT_TRUE(hiddenRow);
    EXPECT_FALSE(hiddenRow->findChild<QCheckBox*>("showAccount")->isChecked());

    // A switched-off kind: its accounts' switches are disabled and say why.
    click(toggle("Codex"));
    ASSERT_TRUE(settle());
    settleEvents();
    QCheckBox* codexShow = page->findChild<QWidget*>("account:codex:default")->findChild<QCheckBox*>("showAccount");
    EXPECT_FALSE(codexShow->isEnabled());
    EXPECT_TRUE(codexShow->toolTip().contains("Enable Codex above first"));

    // Codex is still switched off here, so removing an added account must work even for a disabled
    // kind.
    click(page->findChild<QWidget*>("account:" + added)->findChild<QToolButton*>("removeAccount"));
    ASSERT_TRUE(settle());
    settleEvents();
    EXPECT_TRUE(m.configuration().extraAccounts.isEmpty());
    EXPECT_FALSE(page->findChild<QWidget*>("account:" + added));
}

TEST(AgentsPagePaths, HomeIsWrittenAsTilde) {
    EXPECT_EQ(AIAgentsPreferences::displayPath("/home/ann", "/home/ann"), "~");
    EXPECT_EQ(AIAgentsPreferences::displayPath("/home/ann/.codex", "/home/ann"), "~/.codex");
    // /home/anna begins with the same characters as /home/ann but is another folder, so the home
    // must match up to a separator and not merely as a text prefix.
    EXPECT_EQ(AIAgentsPreferences::displayPath("/home/anna/.codex", "/home/ann"), "/home/anna/.codex");
    EXPECT_EQ(AIAgentsPreferences::displayPath("/srv/x", "/home/ann"), "/srv/x");
}

}  // namespace
