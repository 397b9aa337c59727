#pragma once

// What a user who has set things up has: projects with their tasks, SSH servers and keys, and a
// clipboard history, for the tests of the pages and windows that show them. Empty lists hide
// faults that only show with rows in them (boxes too small, texts cut, controls out of sight).

#include "app/AppState.h"
#include "clipboard/ClipboardEntry.h"
#include "core/Project.h"
#include "projects/ProjectHub.h"
#include "ssh/SSHKeyInfo.h"
#include "ssh/SSHServer.h"
#include "support/FakeFeatureFactory.h"

#include <QDateTime>
#include <QDir>
#include <QList>
#include <QUuid>

namespace PageData {

// Two projects under `home` (their folders are made), each with build, test and lint commands;
// the first has a port, the second a custom server command.
inline QList<Project> projects(const QString& home) {
    const auto project = [&](const QString& name, qint64 port, const QString& detected,
                             const ProjectTaskCommands& commands) {
        Project p;
        p.id = QUuid::createUuid();
        p.name = name;
        p.path = home + QStringLiteral("/code/") + name;
        p.port = port;
        p.detectedCommand = detected;
        p.taskCommands = commands;
        QDir().mkpath(p.path);
        return p;
    };
    Project shop = project(QStringLiteral("shop-frontend"), 5173, QStringLiteral("npm run dev"),
                           {QStringLiteral("npm run build"), QStringLiteral("npm test"), QStringLiteral("npm run lint")});
    Project api = project(QStringLiteral("billing-api"), 8080, QStringLiteral("make run"),
                          {QStringLiteral("make"), QStringLiteral("make test"), QStringLiteral("make lint")});
    api.customCommand = QStringLiteral("make serve PORT=8080");
    return {shop, api};
}

// Three servers: one on the usual port, one on 2222 with a key, one pinned to the menu.
inline QList<SSHServer> servers() {
    return {
        SSHServer(QUuid::createUuid(), QStringLiteral("web-prod"), QStringLiteral("web.example.com"),
                  QStringLiteral("deploy"), 22, QString(), QStringLiteral("production"), QString(), false),
        SSHServer(QUuid::createUuid(), QStringLiteral("build-box"), QStringLiteral("10.0.4.12"),
                  QStringLiteral("ci"), 2222, QStringLiteral("~/.ssh/id_ed25519_work_laptop_2019"),
                  QStringLiteral("staging"), QStringLiteral("Nightly builds"), false),
        SSHServer(QUuid::createUuid(), QStringLiteral("home-nas"), QStringLiteral("nas.local"),
                  QStringLiteral("admin"), 22, QString(), QString(), QString(), true),
    };
}

// Two keys in `sshFolder` (nothing is written there) whose names and comments differ only past
// their first letters, so a cut in the wrong place makes them look alike.
inline QList<SSHKeyInfo> keys(const QString& sshFolder) {
    const auto key = [&](const QString& name, const QString& type, const QString& comment, bool gitHub) {
        SSHKeyInfo k;
        k.filename = name;
        k.privateKeyPath = sshFolder + '/' + name;
        k.publicKeyPath = sshFolder + '/' + name + QStringLiteral(".pub");
        k.keyType = type;
        k.comment = comment;
        k.publicKeyContent = QStringLiteral("ssh-%1 AAAAC3NzaC1lZDI1NTE5AAAAIHf0rTolvaneTestKey %2")
                                 .arg(type.toLower(), comment);
        k.isGitHubConfigured = gitHub;
        return k;
    };
    return {key(QStringLiteral("id_ed25519_work_laptop_2019"), QStringLiteral("ED25519"),
                QStringLiteral("ida.kowalska@work-laptop-2019"), true),
            key(QStringLiteral("id_rsa_home_desktop_2024"), QStringLiteral("RSA"),
                QStringLiteral("ida.kowalska@home-desktop-2024"), false)};
}

// A few entries, newest first: a pinned one, a long one, one of code and a short one.
inline QList<ClipboardEntry> clipboardEntries() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto entry = [&](const QString& text, int minutesAgo, const QString& app, bool pinned) {
        ClipboardEntry e;
        e.id = QUuid::createUuid();
        e.text = text;
        e.timestamp = now.addSecs(-60 * minutesAgo);
        e.sourceApp = app;
        e.isPinned = pinned;
        e.contentKey = e.computeContentKey();
        return e;
    };
    return {
        entry(QStringLiteral("ssh deploy@web.example.com -p 22"), 1, QStringLiteral("Terminal"), true),
        entry(QStringLiteral("The quarterly report is attached; the figures for the second half of the year are in "
                             "the last table and the notes below it explain the changes since the draft."),
              3, QStringLiteral("Mail"), false),
        entry(QStringLiteral("for (const auto& row : rows) {\n    total += row.amount;\n}"), 8,
              QStringLiteral("Text Editor"), false),
        entry(QStringLiteral("https://example.com/orders/42"), 20, QStringLiteral("Firefox"), false),
    };
}

// Puts every list above into a hub made on the fake factory: the projects into the project hub,
// the servers and keys into the fake SSH manager, the entries into the fake clipboard history.
inline void fill(AppState& hub, FakeFeatureFactory& factory, const QString& home) {
    hub.features().projects.hub->setProjects(projects(home));
    if (factory.sshManager) {
        factory.sshManager->setServers(servers());
        factory.sshManager->setKeys(keys(home + QStringLiteral("/.ssh")));
    }
    if (factory.clipboardManager) factory.clipboardManager->setHistory(clipboardEntries());
}

// The user's own texts a hub filled above shows (names, hosts, commands, notes): shown as they
// are in both languages, so a language check leaves them out.
inline QStringList shownData(AppState& hub, FakeFeatureFactory& factory, const QString& home) {
    QStringList texts{home};
    for (const Project& p : hub.features().projects.hub->projects()) {
        texts << p.name << p.path << p.detectedCommand << p.customCommand.value_or(QString());
        const ProjectTaskCommands commands = p.taskCommands.value_or(ProjectTaskCommands{});
        texts << commands.build.value_or(QString()) << commands.test.value_or(QString())
              << commands.lint.value_or(QString());
    }
    if (factory.sshManager) {
        for (const SSHServer& s : factory.sshManager->servers())
            texts << s.name << s.host << s.user << s.identityFile << s.notes;
        for (const SSHKeyInfo& k : factory.sshManager->keys()) texts << k.filename << k.comment << k.privateKeyPath;
    }
    if (factory.clipboardManager)
        for (const ClipboardEntry& e : factory.clipboardManager->history())
            texts << e.text.toString() << e.sourceApp.value_or(QString());
    return texts;
}

}  // namespace PageData

#include "support/HubTest.h"

// A hub on fakes holding the page data, in English; a test derives its own suite from it.
class HubWithPageData : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        makeHub();
        LocalizationManager::shared().setLanguage(AppLanguage::English);
        PageData::fill(*hub, factory, home.home());
    }
};
