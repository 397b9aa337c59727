// tolvane-test: display
// Every settings page in both languages, in the preferences window at its default size, over a
// hub whose fakes hold what a developer's machine has: projects, SSH servers and keys, agent
// accounts and listening dev servers. No text shown on any page may name the other system, its
// services or its keys. With TOLVANE_SETTINGS_PICTURES naming a folder, each page is also saved
// there as settings-<tab>-<en|pl>.png; normal runs write nothing.
#include "agents/AIAgentKind.h"
#include "preferences/PreferencesTab.h"
#include "projects/ProjectHub.h"
#include "support/HubOnFakes.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Opening a page may queue work that queues more in turn, so the loop makes several passes before
// the texts are read and the picture is taken.
void settlePictures() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

// `window` is in minutes, as the callers show: 300 for "5h" and 7 * 24 * 60 = 10080 for "week".
// `resetsIn` is in seconds and is added to `now`, so 95 * 60 means a reset in 1 hour 35 minutes.
AgentRateLimit limit(const QString& id, int window, double used, const QDateTime& now, qint64 resetsIn) {
    return AgentRateLimit{id, window, used, now.addSecs(resetsIn), now, std::nullopt};
}

// What a developer's machine has, in the fakes of the hub.
void stock(HubOnFakes& fakes) {
    // All paths below start from the fake home, so the folders made here stay out of the real one.
    const QString home = fakes.home.path();
    for (const QString& folder : {QStringLiteral("code/shop-web"), QStringLiteral("code/billing-api"),
                                  QStringLiteral("code/docs-site")}) {
        // The folder is created before it is added, so each project points at a directory that
        // exists on disk.
        QDir().mkpath(home + "/" + folder);
        fakes.projects()->addProject(home + "/" + folder);
    }

    FakeSSHManager* ssh = fakes.factory->sshManager;
    const SSHServer staging(QUuid::createUuid(), "staging", "staging.example.net", "deploy", 22, "~/.ssh/id_ed25519",
                            "staging", "Deploys from CI", true);
    const SSHServer database(QUuid::createUuid(), "prod-db", "10.0.4.12", "postgres", 2222, "~/.ssh/id_rsa_work",
                             "production", "", false);
    const SSHServer pi(QUuid::createUuid(), "raspberrypi", "raspberrypi.local", "pi", 22, "", "home", "", false);
    ssh->setServers({staging, database, pi});
    // Only two servers get a status. The third stays without one, so the page is also checked for
    // what it says about a server that has not been looked at.
    ssh->setStatuses({{staging.id, ServerHealthStatus::online(38)},
                      {database.id, ServerHealthStatus::offline("Connection timed out")}});
    const QString keys = home + "/.ssh/";
    ssh->setKeys({SSHKeyInfo{"id_ed25519", keys + "id_ed25519", keys + "id_ed25519.pub", "ED25519", "ana@workstation",
                             "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIG0x ana@workstation", true},
                  SSHKeyInfo{"id_rsa_work", keys + "id_rsa_work", keys + "id_rsa_work.pub", "RSA",
                             "ana@company.example", "ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQC ana@company.example",
                             false}});

    FakeAIAgentMonitor* agents = fakes.factory->agentMonitor;
    // The fields of the fake are set directly and nothing is announced yet; publish() at the end
    // of this block does that, once accounts and usage agree with each other.
    agents->config.enabled = true;
    agents->kinds = {AIAgentKind::Claude, AIAgentKind::Codex};
    // The id is the kind's raw value followed by ":default". The usage entries below reuse the id
    // from the finished account instead of spelling it again, so the two cannot drift apart.
    const auto account = [&](AIAgentKind kind, const QString& folder, const QString& logs, const QString& name) {
        AgentAccount a;
        a.id = AIAgentKinds::rawValue(kind) + ":default";
        a.kind = kind;
        a.basePath = home + "/" + folder;
        a.isDefault = true;
        a.logRoots = {a.basePath + "/" + logs};
        a.defaultName = name;
        return a;
    };
    const AgentAccount claude = account(AIAgentKind::Claude, ".claude", "projects", "Claude Code");
    const AgentAccount codex = account(AIAgentKind::Codex, ".codex", "sessions", "Codex");
    agents->accounts = {claude, codex};
    // One moment serves every limit, so the reset times keep their exact distances from each other
    // however long the setup takes.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    AgentAccountUsage claudeUsage;
    claudeUsage.id = claude.id;
    claudeUsage.kind = AIAgentKind::Claude;
    claudeUsage.name = "Claude Code";
    claudeUsage.detail = QString("ana@workstation.dev");
    claudeUsage.limits = {limit("5h", 300, 42, now, 95 * 60), limit("week", 10080, 18, now, 3 * 86400)};
    AgentAccountUsage codexUsage;
    codexUsage.id = codex.id;
    codexUsage.kind = AIAgentKind::Codex;
    codexUsage.name = "Codex";
    codexUsage.limits = {limit("5h", 300, 12, now, 4 * 3600), limit("week", 10080, 64, now, 5 * 86400)};
    agents->usage.accounts = {claudeUsage, codexUsage};
    // Publishing comes last, after the accounts and their usage are in place, so that nobody is
    // told of half-filled data.
    agents->publish();

    FakeProcessRunner& processes = *fakes.factory->processRunner;
    // The first two processes run in the folders of two projects added above and listen on 5173
    // and 8000. The database server runs outside every project, and docs-site has no process, so
    // the pages meet all of these cases.
    processes.add(fakeProcess(4120, 1, "node node_modules/.bin/vite --port 5173", {5173}, home + "/code/shop-web"));
    processes.add(fakeProcess(4188, 1, "python3 manage.py runserver 8000", {8000}, home + "/code/billing-api"));
    processes.add(fakeProcess(912, 1, "/usr/lib/postgresql/15/bin/postgres -D /var/lib/postgresql/15/main", {5432},
                              "/var/lib/postgresql"));
}

// Every text a page shows: labels, buttons, fields, choices and tool tips of its visible widgets.
QStringList shownTexts(QWidget* root) {
    // The list may hold a text more than once, for example when a button's caption is also its
    // accessible name. That does no harm, as the caller only searches the texts.
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Visibility is judged relative to `root`, so the parts of pages that are not on show are
        // left out and a fault is reported under the tab it belongs to.
        if (!w->isVisibleTo(root)) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) out << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) out << button->text();
        if (auto* field = qobject_cast<QLineEdit*>(w)) out << field->placeholderText() << field->text();
        // Every choice is taken and not just the current one, since the user sees them all once
        // the list is opened.
        if (auto* box = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        out << w->toolTip() << w->accessibleName();
    }
    out.removeAll(QString());
    return out;
}

TEST(SettingsPictures, EveryPageSpeaksOfThisSystemInBothLanguages) {
    HubOnFakes fakes;
    // The hub's fakes are filled before the first window is opened, so no page is read in its
    // empty state.
    stock(fakes);
    AppState& hub = fakes.state();
    // An unset variable gives an empty string, and both the folder and the pictures are then
    // skipped.
    const QString pictures = qEnvironmentVariable("TOLVANE_SETTINGS_PICTURES");
    if (!pictures.isEmpty()) QDir().mkpath(pictures);
    // Names and keys of the other system; a Linux text says what is true here instead.
    const QRegularExpression foreign(QStringLiteral("\\bmacOS\\b|\\bMac\\b|\\bMaca\\b|\\bMacu\\b|iCloud|\\bFinder\\b|"
                                                    "\\bthe Dock\\b|\\bSafari\\b|\\bCarbon\\b|pmset|[\u2318\u2325\u2303]"));
    for (const AppLanguage language : {AppLanguage::English, AppLanguage::Polish}) {
        LocalizationManager::shared().setSelectedLanguage(language);
        const QString suffix = language == AppLanguage::Polish ? "pl" : "en";
        for (const PreferencesTab tab : allPreferencesTabs()) {
            const QString name = preferencesTabRawValue(tab);
            SCOPED_TRACE((name + " " + suffix).toStdString());
            hub.showPreferencesWindow(tab);
            settlePictures();
            // The window is fetched after it has been asked for, and the assertion stops the test
            // before a null pointer is used below.
            QWidget* window = hub.preferencesWindow();
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->size(), QSize(780, 620)) << "the window's default size";
            // The pattern is case-sensitive and most of its words have boundaries: "Mac" alone is
            // found, "machine" is not. Each text that matches is collected whole, so the failure
            // message shows the sentence to change.
            QStringList found;
            for (const QString& text : shownTexts(window))
                if (text.contains(foreign)) found << text;
            EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
            if (!pictures.isEmpty()) {
                // "Help & Feedback" is saved as settings-help-feedback-en.png.
                const QString slug = name.toLower().replace(QRegularExpression("[^a-z0-9]+"), "-");
                // save() gives false if the picture cannot be written, so a bad folder fails the
                // test instead of leaving pictures out unnoticed.
                EXPECT_TRUE(window->grab().save(QDir(pictures).filePath("settings-" + slug + "-" + suffix + ".png")));
            }
        }
    }
}

}  // namespace
