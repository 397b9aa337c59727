/*
 * Checks server records from construction to disk and back. An SSHServer becomes JSON through
 * toJson, SSHServerStore writes the list to a temporary file, and load reads it back through
 * fromJson; the expected bytes come from QJsonDocument, so the store is held to Qt's own writer.
 * ServerListScanner is also driven directly with a callback that decodes a stretch of text and
 * answers whether it was a record. The SSHConfigHosts tests cover the command built from an alias
 * and the note of the file's values, which decides what counts as a user's edit. Most tests are
 * tables whose row name appears in the failure message.
 */
#include "ssh/SSHConfigHosts.h"
#include "ssh/SSHServer.h"
#include "ssh/SSHServerStore.h"
#include "ssh/ServerHealthStatus.h"
#include "ssh/ServerListScanner.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

TEST(SSHServer, InitialiserFillsUserAndPortOnly) {
    struct Case { QString user; qint64 port; QString expectedUser; qint64 expectedPort; };
    // Two defaults are at work: an empty user becomes root, and a port of zero or less becomes 22.
    // So port 1 is the lowest that stays as given, while -5 gives 22.
    const Case cases[] = {
        {"", 0, "root", 22},           {"deploy", 2222, "deploy", 2222},
        {" ", -5, " ", 22},            // blank is not empty
        {"u", 1, "u", 1},              {"u", 70000, "u", 70000},  // no upper bound
    };
    for (const auto& c : cases) {
        const SSHServer server(QUuid::createUuid(), "n", "h", c.user, c.port, "", "", "", false);
        EXPECT_EQ(server.user, c.expectedUser) << c.user.toStdString();
        EXPECT_EQ(server.port, c.expectedPort) << c.port;
    }
}

// Equality covers the value carried as well as the kind: online(5) differs from online(6), and two
// offline states differ when their reasons do.
TEST(ServerHealthStatus, KindsAndEquality) {
    EXPECT_TRUE(ServerHealthStatus::online(1).isOnline());
    EXPECT_FALSE(ServerHealthStatus::checking().isOnline());
    EXPECT_EQ(ServerHealthStatus::online(5), ServerHealthStatus::online(5));
    EXPECT_NE(ServerHealthStatus::online(5), ServerHealthStatus::online(6));
    EXPECT_NE(ServerHealthStatus::offline("a"), ServerHealthStatus::offline("b"));
    EXPECT_NE(ServerHealthStatus::unknown(), ServerHealthStatus::checking());
}

// A pinned server has a row of its own in the tray panel while fewer pinned servers than its rows
// stand before it; a new one comes last.
TEST(SSHServer, ARowInTheTrayPanelForTheFirstPinnedServersOnly) {
    // Unpinned servers come first in the list, so a case can show that position alone does not use
    // up rows: what counts is the pinned servers standing before.
    const auto list = [](int pinned, int unpinnedFirst) {
        QList<SSHServer> servers;
        for (int i = 0; i < unpinnedFirst; ++i) servers << SSHServer(QUuid::createUuid(), "u", "h", "", 22, "", "", "", false);
        for (int i = 0; i < pinned; ++i) servers << SSHServer(QUuid::createUuid(), "p", "h", "", 22, "", "", "", true);
        return servers;
    };
    // This id is in none of the lists, which is how getsTrayPanelRow is asked about a server not
    // yet added.
    const QUuid newOne = QUuid::createUuid();
    const struct {
        const char* name;
        QList<SSHServer> servers;
        // An index into `servers`. With ten rows, index 9 of twelve pinned has nine pinned before
        // it and gets a row, while index 10 has ten and gets none. After five unpinned servers,
        // index 14 is the tenth pinned one, so it has a row too.
        int index;  // -1: a new server
        bool row;
    } cases[] = {
        {"a new one beside nine", list(9, 0), -1, true},
        {"a new one beside ten", list(10, 0), -1, false},
        {"the tenth pinned", list(12, 0), 9, true},
        {"the eleventh pinned", list(12, 0), 10, false},
        {"unpinned ones before take no row", list(10, 5), 14, true},
        {"an unpinned one after ten pinned", list(10, 0) + list(0, 1), 10, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getsTrayPanelRow(c.servers, c.index < 0 ? newOne : c.servers[c.index].id), c.row) << c.name;
}

TEST(SSHServer, JsonRoundTripAndStrictDecoding) {
    // Every argument is non-default, so a field lost on the way through JSON would show up as a
    // difference in the round trip.
    const SSHServer s(QUuid("{0f8fad5b-d9cb-469f-a165-70867728950e}"), "vps", "1.2.3.4", "deploy", 2222, "~/.ssh/k",
                      "Dev", "notes", true);
    const QJsonObject json = s.toJson();
    // The id is written in upper case without braces, although QUuid's own toString gives lower
    // case with braces. A change of form here would alter the stored files.
    EXPECT_EQ(json.value("id").toString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_TRUE(json.value("port").isDouble());
    // Nine keys and no more: a server with no note of file values and nothing in `extra` adds no
    // keys of its own.
    EXPECT_EQ(json.keys().size(), 9);
    EXPECT_EQ(SSHServer::fromJson(json), s);

    // Stored values are taken as they are: no normalising of user or port.
    QJsonObject raw = json;
    // The constructor would turn these into root and 22. Decoding must not pass through those
    // defaults, or loading and saving a file would change what it says.
    raw["user"] = "";
    raw["port"] = 0;
    raw["extra"] = "kept";
    const auto kept = SSHServer::fromJson(raw);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->user, "");
    EXPECT_EQ(kept->port, 0);
    EXPECT_EQ(kept->extra, QJsonObject({{"extra", "kept"}}));
    // Unknown keys go back to the top level of the object, so the output equals the input key for
    // key and does not gain a key named after the `extra` field.
    EXPECT_EQ(kept->toJson(), raw);

    // Each of the nine keys is required: taking out any one makes fromJson give nothing instead of
    // filling in a default.
    for (const QString& key : json.keys()) {
        QJsonObject missing = json;
        missing.remove(key);
        EXPECT_FALSE(SSHServer::fromJson(missing)) << key.toStdString();
    }
    QJsonObject wrongType = json;
    // Types are not converted either: a port given as text and a flag given as a number both
    // refuse the whole record.
    wrongType["port"] = "22";
    EXPECT_FALSE(SSHServer::fromJson(wrongType));
    wrongType = json;
    wrongType["isPinnedToMenu"] = 1;
    EXPECT_FALSE(SSHServer::fromJson(wrongType));
}

TEST(SSHServer, CommandTextQuotesEveryUnsafeValue) {
    struct Case { QString user; QString host; qint64 port; QString key; QString command; };
    // The copied text leaves out port 22, trims the key path and drops a blank one. User and host
    // are quoted together as one word, and a quote inside is written by closing the quotes, adding
    // an escaped quote and opening them again, so o'neil@h becomes 'o'\''neil@h'. The tilde is
    // quoted as well, which leaves its expansion to ssh instead of the shell.
    const Case cases[] = {
        {"root", "203.0.113.5", 22, "", "ssh root@203.0.113.5"},
        {"deploy", "vps.example.com", 2222, "", "ssh -p 2222 deploy@vps.example.com"},
        {"root", "h", 22, "   ", "ssh root@h"},
        {"root", "h", 22, " /home/u/.ssh/id_ed25519 ", "ssh -i /home/u/.ssh/id_ed25519 root@h"},
        {"root", "h", 22, "~/.ssh/id", "ssh -i '~/.ssh/id' root@h"},
        {"a b", "h", 22, "", "ssh 'a b@h'"},
        {"root", "h;rm -rf ~", 22, "", "ssh 'root@h;rm -rf ~'"},
        {"o'neil", "h", 22, "", "ssh 'o'\\''neil@h'"},
        {"root", "$(x)", 22, "", "ssh 'root@$(x)'"},
    };
    for (const Case& c : cases) {
        const SSHServer s(QUuid::createUuid(), "n", c.host, c.user, c.port, c.key, "", "", false);
        EXPECT_EQ(s.sshCommand(), c.command) << c.command.toStdString();
    }
    // The user begins with a dash and would read as an option. The "--" before the destination
    // ends option parsing, so ssh takes the word as user and host. These are separate arguments
    // rather than shell text, which is why nothing is quoted.
    const SSHServer s(QUuid::createUuid(), "n", "h", "-oProxyCommand=x", 2222, " ~/k ", "", "", false);
    EXPECT_EQ(s.sshArguments(), QStringList({"-p", "2222", "-i", "~/k", "--", "-oProxyCommand=x@h"}));
    // Port 22 too, so that the defaults of ~/.ssh/config cannot send Connect elsewhere.
    EXPECT_EQ(SSHServer(QUuid::createUuid(), "n", "h", "root", 22, "", "", "", false).sshArguments(),
              QStringList({"-p", "22", "--", "root@h"}));
}

// Host and port read together: an IPv6 literal in brackets, since "fe80::1:2200" is itself an
// address; the copied command keeps what ssh takes, the port apart and the host bare.
TEST(SSHServer, AnIPv6AddressIsShownInBracketsBeforeItsPort) {
    // The colons in the host bring the brackets, and a zone such as %eth0 stays inside them.
    // Without brackets, fe80::1 with port 2200 would read as the address fe80::1:2200.
    const struct {
        const char* host;
        qint64 port;
        const char* shown;
    } cases[] = {
        {"203.0.113.5", 22, "203.0.113.5:22"},
        {"vps.example.com", 2222, "vps.example.com:2222"},
        {"fe80::1", 2200, "[fe80::1]:2200"},
        {"fe80::1ff:fe23:4567:890a", 2200, "[fe80::1ff:fe23:4567:890a]:2200"},
        {"::1", 22, "[::1]:22"},
        {"fe80::1%eth0", 22, "[fe80::1%eth0]:22"},
        {"::ffff:192.0.2.1", 22, "[::ffff:192.0.2.1]:22"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(hostPortText(c.host, c.port), QString(c.shown));
        const SSHServer s(QUuid::createUuid(), "n", c.host, "root", c.port, "", "", "", false);
        EXPECT_EQ(serverAddressText(s), "root@" + QString(c.shown));
        // Here the host stays bare even for IPv6, because the port travels in its own -p argument
        // and there is nothing to tell apart.
        EXPECT_EQ(s.sshArguments(), QStringList({"-p", QString::number(c.port), "--", "root@" + QString(c.host)}));
    }
}

// A server from an alias is opened through it with only what the user changed on the command
// line (every value where ssh may read the file otherwise); any other server keeps its own command.
// The copied command is the same words.
// A note read in a form this version does not write itself (kept in `extra`) still tells the
// fields nobody edited, field by field as before; following the file notes it anew in its own form.
TEST(SSHConfigHosts, ANoteKeptAsReadStillTellsTheFilesValuesFromEdits) {
    // The values the file holds now. They differ from those of the stored server in host, user,
    // port and key, so each field of the result shows which side it came from.
    const SSHServer own(QUuid::createUuid(), "web", "10.0.0.9", "ops", 2200, "~/.ssh/new", "Dev", "", true);
    // Builds a server as loaded from disk with a note in a form that is not turned into
    // `fileValues`: the note sits in `extra`, beside a key that has nothing to do with it.
    const auto stored = [](const QJsonValue& note) {
        SSHServer s(QUuid::createUuid(), "web", "10.0.0.1", "me", 22, "~/.ssh/k", "Dev", "", true);
        s.extra = QJsonObject{{"sshConfigValues", note}, {"tags", QJsonArray{"prod"}}};
        return s;
    };
    const struct {
        const char* name;
        QJsonValue note;
        QString host, user;
        qint64 port;
        QString key;
    } cases[] = {
        {"a key more in the note: the user was edited",
         QJsonObject{{"host", "10.0.0.1"}, {"user", "deploy"}, {"port", 22}, {"identityFile", "~/.ssh/k"}, {"since", 1}},
         "10.0.0.9", "me", 2200, "~/.ssh/new"},
        {"no key noted: the key counts as the user's",
         QJsonObject{{"host", "10.0.0.1"}, {"user", "me"}, {"port", 22}},
         "10.0.0.9", "ops", 2200, "~/.ssh/k"},
        {"a port with a fraction, read as its whole part",
         QJsonObject{{"host", "10.0.0.5"}, {"user", "me"}, {"port", 22.5}, {"identityFile", "~/.ssh/k"}},
         "10.0.0.1", "ops", 2200, "~/.ssh/new"},
        {"a note that is text: every field the user's", "from the file", "10.0.0.1", "me", 22, "~/.ssh/k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SSHServer entry = stored(c.note);
        // True even when no field moves, as with the text note: having a note at all is what ties
        // the server to the file.
        EXPECT_TRUE(SSHConfigHosts::followFile(entry, own));
        EXPECT_EQ(entry.host, c.host);
        EXPECT_EQ(entry.user, c.user);
        EXPECT_EQ(entry.port, c.port);
        EXPECT_EQ(entry.identityFile, c.key);
        // The new note holds the file's values for all four fields, including those where the
        // user's value was kept. That is what lets a later comparison still recognise the edit.
        EXPECT_EQ(entry.fileValues, (SSHFileValues{"10.0.0.9", "ops", 2200, "~/.ssh/new"}));
        // The old note leaves `extra` once the typed one is set, so the server does not carry two
        // notes; the unrelated key stays.
        EXPECT_EQ(entry.extra, (QJsonObject{{"tags", QJsonArray{"prod"}}}));
    }
    // A server with no note at all is the user's whole.
    SSHServer unnoted(QUuid::createUuid(), "web", "10.0.0.1", "me", 22, "", "Dev", "", true);
    // Without a note nothing tells the file's values from the user's, so followFile declines, even
    // though the name matches.
    EXPECT_FALSE(SSHConfigHosts::followFile(unnoted, own));
}

TEST(SSHConfigHosts, AServerFromAnAliasIsOpenedThroughItWithTheUsersChangesOnTop) {
    const auto make = [](const QString& name, const QString& host, const QString& user, qint64 port,
                         const QString& key) {
        return SSHServer(QUuid::createUuid(), name, host, user, port, key, "Dev", "", true);
    };
    // The first list is what the file says, each name being an alias. The second names the aliases
    // that ssh may read differently from the values listed, for which the arguments spell out the
    // values.
    const SSHConfigHosts hosts(
        {make("web", "10.0.0.5", "deploy", 2222, "~/.ssh/web"), make("a$b", "10.0.0.6", "u", 22, ""),
         make("a}b", "10.0.0.6", "u", 22, ""), make("maybe", "10.0.0.7", "u", 22, "")},
        {"maybe"});
    SSHServer renamed = make("Web server", "10.0.0.5", "deploy", 2200, "~/.ssh/web");
    // keepAlias carries the alias from the server before an edit to the one after it, since the
    // new name no longer tells which entry it came from.
    SSHConfigHosts::keepAlias(make("web", "", "", 22, ""), renamed);
    SSHServer renamedTwice = make("again", "10.0.0.5", "deploy", 2222, "~/.ssh/web");
    // The source here is `renamed`, whose name is no alias. The alias it remembers has to be
    // passed on, so the call above must come first; the result opens through web.
    SSHConfigHosts::keepAlias(renamed, renamedTwice);
    const struct {
        const char* name;
        SSHServer server;
        // An empty list means the alias cannot be used and the server's own arguments are
        // expected. That happens when the name is not in the file (case counts: Web is not web),
        // when ssh refuses the alias, or when the host cannot be given through -o. In the percent
        // row the sign is doubled because ssh expands % sequences in HostName.
        QStringList arguments;  // empty: the server's own
    } cases[] = {
        {"the file's values", make("web", "10.0.0.5", "deploy", 2222, "~/.ssh/web"), {"--", "web"}},
        {"the key with spaces around it", make("web", "10.0.0.5", "deploy", 2222, " ~/.ssh/web\t"), {"--", "web"}},
        {"no key: the file's", make("web", "10.0.0.5", "deploy", 2222, ""), {"--", "web"}},
        {"another key", make("web", "10.0.0.5", "deploy", 2222, "~/.ssh/other"), {"-i", "~/.ssh/other", "--", "web"}},
        {"another port", make("web", "10.0.0.5", "deploy", 22, "~/.ssh/web"), {"-p", "22", "--", "web"}},
        {"another user", make("web", "10.0.0.5", "root", 2222, "~/.ssh/web"), {"-l", "root", "--", "web"}},
        {"another host",
         make("web", "10.0.0.9", "deploy", 2222, "~/.ssh/web"),
         {"-o", "HostName=10.0.0.9", "--", "web"}},
        {"a host with a percent sign",
         make("web", "h%p", "deploy", 2222, "~/.ssh/web"),
         {"-o", "HostName=h%%p", "--", "web"}},
        {"every value changed",
         make("web", "h2", "me", 2, "k"),
         {"-p", "2", "-l", "me", "-i", "k", "-o", "HostName=h2", "--", "web"}},
        {"renamed, its port changed", renamed, {"-p", "2200", "--", "web"}},
        {"renamed twice", renamedTwice, {"--", "web"}},
        {"an alias ssh may read otherwise",
         make("maybe", "10.0.0.7", "u", 22, ""),
         {"-p", "22", "-l", "u", "-o", "HostName=10.0.0.7", "--", "maybe"}},
        {"a host ssh's option reading would take apart", make("web", "a#b", "deploy", 2222, ""), {}},
        {"a name the file does not have", make("Web", "10.0.0.5", "deploy", 2222, "~/.ssh/web"), {}},
        {"a name ssh refuses", make("a$b", "10.0.0.6", "u", 22, ""), {}},
        {"a brace, which ssh refuses", make("a}b", "10.0.0.6", "u", 22, ""), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fallback is computed from the same server, so these rows check that the choice was
        // made, not what the plain arguments look like.
        const QStringList expected = c.arguments.isEmpty() ? c.server.sshArguments() : c.arguments;
        EXPECT_EQ(hosts.arguments(c.server), expected);
        // The copied command has to be the argument list with each word quoted on its own, so what
        // a user pastes into a shell does what Connect does.
        QStringList words{"ssh"};
        for (const QString& word : expected) words << shellWord(word);
        EXPECT_EQ(hosts.command(c.server), words.join(' '));
    }
    EXPECT_FALSE(SSHConfigHosts::isDestination("a{b"));

    // A Match block asking for the host name or user may meet a changed one: every value is pinned.
    const SSHConfigHosts matching({make("web", "10.0.0.5", "deploy", 2222, "")}, {}, true);
    // A changed port alone still gives the short form. A changed user brings out port, user and
    // host together, even though port and host equal the file's values.
    EXPECT_EQ(matching.arguments(make("web", "10.0.0.5", "deploy", 2200, "")),
              QStringList({"-p", "2200", "--", "web"}));
    EXPECT_EQ(matching.arguments(make("web", "10.0.0.5", "root", 2222, "")),
              QStringList({"-p", "2222", "-l", "root", "-o", "HostName=10.0.0.5", "--", "web"}));
}

TEST(SSHServerStore, WritesTheListAsQtsCompactJsonAndReadsEveryTextBack) {
    // Texts a JSON writer must escape or encode: quotes, backslashes, control characters, Polish
    // letters, a character outside the basic plane, a lone surrogate, the largest ports.
    const QString lone = QString(QChar(0xd800)) + "x";
    const QList<SSHServer> servers{
        SSHServer(QUuid::createUuid(), "vps", "1.2.3.4", "deploy", 2222, "~/.ssh/k", "Dev", "", true),
        SSHServer(QUuid::createUuid(), "quote\"back\\slash", "h/\b\f\n\r\t", QString("c\x01\x1f\x7f"), 65535,
                  "~/klucz żółć", "Produkcja", "notatka 🚀 €", false),
        SSHServer(QUuid::createUuid(), lone, "host", "root", std::numeric_limits<qint64>::max(), "", "", "", false),
        SSHServer(QUuid::createUuid(), "", "", "", -5, "", "", "", true),
    };
    QTemporaryDir dir;
    SSHServerStore store(dir.filePath("servers.json"));
    // save gives back something that tests as false on success, hence ASSERT_FALSE; the same holds
    // for the other calls to it in these tests.
    ASSERT_FALSE(store.save(servers));
    QFile file(store.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonArray expected;
    for (const SSHServer& s : servers) expected.append(s.toJson());
    // Bytes are compared, not parsed values, so key order, spacing and the choice of escapes must
    // match Qt's compact output exactly.
    EXPECT_EQ(file.readAll(), QJsonDocument(expected).toJson(QJsonDocument::Compact));
    const SSHServerStore::Loaded loaded = store.load();
    EXPECT_EQ(loaded.state, SSHServerStore::State::loaded);
    EXPECT_EQ(loaded.servers.size(), servers.size());
    // The size check above does not stop the test, so the loop is bounded by the shorter list to
    // stay in range. The expected value is decoded from the JSON object, which asks that the file
    // adds no change beyond that of the record's own encoding.
    for (qsizetype i = 0; i < std::min(loaded.servers.size(), servers.size()); ++i)
        EXPECT_EQ(loaded.servers[i], SSHServer::fromJson(expected[i].toObject())) << i;
    // A list written in several pieces is the same text as one written whole.
    QList<SSHServer> many;
    QJsonArray manyExpected;
    // Varies the records so that piece borders can meet different content: two-byte letters in the
    // names, and notes with quotes and a line break in every third. The address stays valid by
    // splitting i in two: 1999 gives 10.0.7.207.
    for (int i = 0; i < 2000; ++i) {
        many << SSHServer(QUuid::createUuid(), QString("węzeł-%1").arg(i), QString("10.0.%1.%2").arg(i / 256).arg(i % 256),
                          "deploy", 2000 + i, "~/.ssh/k", "Dev", i % 3 ? "" : "\"notes\"\n", i % 2);
        manyExpected.append(many.last().toJson());
    }
    ASSERT_FALSE(store.save(many));
    QFile manyFile(store.path());
    ASSERT_TRUE(manyFile.open(QIODevice::ReadOnly));
    const QByteArray manyText = manyFile.readAll();
    // Guards the test itself: past 256 KiB the text is more than four 64 KiB blocks long, so a
    // list that shrank would fail here instead of quietly no longer covering writing in pieces.
    EXPECT_GT(manyText.size(), 4 * 64 * 1024);
    EXPECT_EQ(manyText, QJsonDocument(manyExpected).toJson(QJsonDocument::Compact));
    ASSERT_FALSE(store.save({}));
    QFile empty(store.path());
    ASSERT_TRUE(empty.open(QIODevice::ReadOnly));
    // An empty list is still a list on disk. A file of no bytes would load as missing instead of
    // loaded, which is a different state for the caller.
    EXPECT_EQ(empty.readAll(), "[]");
}

// The list is read record by record as the file comes in: whatever is damaged, the records read
// whole are kept, and the file is copied aside once.
TEST(SSHServerStore, DamagedListsKeepEveryWholeRecordAndOneCopy) {
    // Brackets, braces, quotes and backslashes inside strings: a reader that counted them as
    // structure, or took an escaped quote for the end of a string, would lose its place in this
    // record.
    SSHServer tricky(QUuid::createUuid(), "a]b}c", "h", "root", 22, "~/.ssh/\"k\\", "Dev", "x\"]}{[,\\", true);
    const SSHServer plain(QUuid::createUuid(), "plain", "10.0.0.1", "deploy", 2222, "", "Dev", "", false);
    const SSHServer third(QUuid::createUuid(), "third", "10.0.0.3", "ops", 22, "", "Staging", "{\"n\":1}", true);
    const SSHServer fourth(QUuid::createUuid(), "fourth", "10.0.0.4", "ops", 22, "", "Dev", "", false);
    const QList<SSHServer> records{tricky, plain, third, fourth};
    const QByteArray a = QJsonDocument(tricky.toJson()).toJson(QJsonDocument::Compact);
    const QByteArray b = QJsonDocument(plain.toJson()).toJson(QJsonDocument::Compact);
    const QByteArray c3 = QJsonDocument(third.toJson()).toJson(QJsonDocument::Compact);
    const QByteArray d4 = QJsonDocument(fourth.toJson()).toJson(QJsonDocument::Compact);
    // Starts with a comma and ends the list, so a row can put damage between the first record and
    // three whole ones that must all still be found.
    const QByteArray rest = "," + b + "," + c3 + "," + d4 + "]";
    // A record whose name holds a raw NUL, which JSON has no room for, between two good ones.
    const SSHServer nul(QUuid::createUuid(), "goXod1", "h", "root", 22, "", "Dev", "", true);
    // The name is a placeholder of six plain letters, swapped for six bytes after encoding because
    // the JSON writer would escape the NUL. The explicit length is needed, since a bare C string
    // would end at the NUL.
    QByteArray rawNul = QJsonDocument(nul.toJson()).toJson(QJsonDocument::Compact);
    rawNul.replace("goXod1", QByteArray("go\0od1", 6));
    using State = SSHServerStore::State;
    // Damage is worked past, not just stopped at: when an open brace or quote leads nowhere,
    // records further on are still found, even ones the broken piece seemed to contain. A record
    // cut right before its host leaves a string open that runs into the next record, yet that next
    // one is expected. What is refused is the single bad record, such as one with a raw tab in a
    // string.
    struct Case {
        const char* name;
        QByteArray text;
        State state;
        QList<int> kept;  // indexes into records
        // Stands for both `someSkipped` and a copy having been made. It is true even when no
        // record was lost, as with a comma before the closing bracket: the next save would drop
        // the odd text, so the original is kept.
        bool keptAside;
    } const cases[] = {
        {"whole", "[" + a + "," + b + "]", State::loaded, {0, 1}, false},
        {"indented", QJsonDocument(QJsonArray{tricky.toJson(), plain.toJson()}).toJson(), State::loaded, {0, 1}, false},
        {"empty list", " [ ]\n", State::loaded, {}, false},
        {"a byte-order mark before the list", "\xEF\xBB\xBF[" + a + "," + b + "]", State::loaded, {0, 1}, false},
        {"a byte-order mark cut short", "\xEF\xBB[" + a + "]", State::loaded, {0}, true},
        {"cut after a record", "[" + a + "," + b, State::loaded, {0, 1}, true},
        {"cut inside a record", "[" + a + "," + b.left(b.size() / 2), State::loaded, {0}, true},
        {"a value that is no record", "[" + a + ",42,\"x\",[1]," + b + "]", State::loaded, {0, 1}, true},
        {"a record with a bad field", "[" + a + ",{\"id\":\"no\"}]", State::loaded, {0}, true},
        {"text after the list", "[" + a + "]x", State::loaded, {0}, true},
        {"a comma before the end", "[" + a + ",]", State::loaded, {0}, true},
        {"no comma between records", "[" + a + " " + b + "]", State::loaded, {0, 1}, true},
        {"junk after the first of four", "[" + a + " xyz!! " + rest, State::loaded, {0, 1, 2, 3}, true},
        {"a NUL after the first of four", "[" + a + QByteArray(1, '\0') + rest, State::loaded, {0, 1, 2, 3}, true},
        {"junk with quotes and braces", "[" + a + ",\"x{\"y{{ ]\"{" + rest, State::loaded, {0, 1, 2, 3}, true},
        {"a record cut short before whole ones", "[" + a.left(a.size() / 2) + rest, State::loaded, {1, 2, 3}, true},
        {"a record cut inside its key", "[" + b.left(3) + "," + a + "]", State::loaded, {0}, true},
        {"a raw control character in a string", "[" + a + "," + rawNul + "," + b + "]", State::loaded, {0, 1}, true},
        {"a raw tab in a string", "[" + b + "," + QByteArray(c3).replace("ops", "o\tps") + "," + d4 + "]", State::loaded,
         {1, 3}, true},
        {"two lists one after the other", "[" + a + "][" + b + "]", State::loaded, {0, 1}, true},
        {"an object, not a list", a, State::loaded, {0}, true},
        {"a stray quote between records", "[" + a + ",\"x," + b + "," + c3 + "]", State::loaded, {0, 1, 2}, true},
        {"a stray bracket between records", "[" + a + ",[" + b + "," + c3 + "]", State::loaded, {0, 1, 2}, true},
        {"records in a list in the list", "[" + a + ",[" + b + "," + c3 + "]]", State::loaded, {0, 1, 2}, true},
        {"a record as the value of no record", "[" + a + ",{\"x\":" + b + "}," + c3 + "]", State::loaded, {0, 1, 2},
         true},
        {"a comment line before the list", "// servers\n[" + a + "," + b + "]", State::loaded, {0, 1}, true},
        {"a stray character before the list", "x[" + a + "," + b + "]", State::loaded, {0, 1}, true},
        {"a record cut inside a string that swallows the next", "[" + a + "," + b.left(b.indexOf("10.0")) + "," + c3 +
         "," + d4 + "]", State::loaded, {0, 2, 3}, true},
        {"cut nested objects after a record", "[" + a + "," + QByteArray("{\"a\":").repeated(2000), State::loaded, {0},
         true},
        {"nested objects left open before records", "[" + a + "," + QByteArray("{\"a\":").repeated(2000) + b + "," +
         c3 + "]", State::loaded, {0, 1, 2}, true},
        {"a quote and a brace in turn before records", "[" + QByteArray("{\"a\":\"").repeated(500) + b + "," + c3 + "]",
         State::loaded, {1, 2}, true},
        {"a string cut after 1.5 MiB before records", "[" + a + ",{\"name\":\"" + QByteArray(1536 * 1024, 'x') + "," +
         b + "," + c3 + "," + d4 + "]", State::loaded, {0, 1, 2, 3}, true},
        {"a quote cut after 1.5 MiB before records", "[" + a + ",\"" + QByteArray(1536 * 1024, 'x') + "," + b + "," +
         c3 + "," + d4 + "]", State::loaded, {0, 1, 2, 3}, true},
        // Nothing to read and nothing to keep: as good as no list.
        {"an empty file", "", State::missing, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory of its own for each row, so that a copy left by one row cannot affect the
        // name given in the next.
        QTemporaryDir dir;
        SSHServerStore store(dir.filePath("servers.json"));
        QFile file(store.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        const SSHServerStore::Loaded loaded = store.load();
        EXPECT_EQ(loaded.state, c.state);
        QList<SSHServer> expected;
        for (int i : c.kept) expected << records[i];
        EXPECT_EQ(loaded.servers, expected);
        EXPECT_EQ(loaded.someSkipped, c.keptAside);
        EXPECT_EQ(loaded.asidePath.isEmpty(), !c.keptAside);
        if (!c.keptAside) continue;
        QFile kept(loaded.asidePath);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The copy must be the damaged file byte for byte, including what could not be read; it is
        // the one place where that text survives a later save.
        EXPECT_EQ(kept.readAll(), c.text);
        if (c.state != State::loaded) continue;
        // Read again, the same file is not copied a second time; another one is.
        EXPECT_EQ(SSHServerStore(store.path()).load().asidePath, loaded.asidePath);
        // A trailing space changes no record but does change the bytes, so it counts as another
        // file and gets its own copy, named with .1 added. New store objects are used for these
        // loads, so recognising the earlier copy cannot rest on anything held in memory.
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(" ");
        file.close();
        EXPECT_EQ(SSHServerStore(store.path()).load().asidePath, loaded.asidePath + ".1");
    }
}

// Whatever the damage, each character costs a bounded number of steps and each byte is decoded
// at most once: a cut file of nested objects once cost the square of its length.
TEST(ServerListScanner, ReadsAnyDamageInTimeLinearInItsLength) {
    const SSHServer good(QUuid::createUuid(), "web", "10.0.0.1", "deploy", 22, "", "Dev", "", false);
    const QByteArray record = QJsonDocument(good.toJson()).toJson(QJsonDocument::Compact);
    QJsonObject badId = good.toJson();
    badId["id"] = "not-an-id";
    // Takes off the closing brace and opens one more key, so whatever is appended becomes that
    // key's value. Repeating it builds a nest in which each level is a complete record apart from
    // its bad id.
    const QByteArray badOpen = QJsonDocument(badId).toJson(QJsonDocument::Compact).chopped(1) + ",\"x\":";
    // Repeats of five or more bytes give texts from about 200,000 bytes up, long enough for
    // quadratic work to exceed the bound on steps by far.
    constexpr int kTimes = 40000;
    struct Case {
        const char* name;
        QByteArray text;
        // The last two rows differ in their closing braces. With the nest cut, the good record
        // inside is found; with the nest closed, it is expected to go with the objects around it.
        int records;
    } const cases[] = {
        {"cut nested objects", "[" + record + "," + QByteArray("{\"a\":").repeated(kTimes), 1},
        {"cut nested arrays of objects", "[" + record + "," + QByteArray("{\"a\":[").repeated(kTimes), 1},
        {"nested objects left open before a record", QByteArray("[{\"a\":").repeated(kTimes) + record, 1},
        {"a quote and a brace in turn", QByteArray("{\"a\":\"").repeated(kTimes) + record, 1},
        {"nested records with a bad id, closed",
         "[" + badOpen.repeated(kTimes / 40) + record + QByteArray("}").repeated(kTimes / 40) + "]", 0},
        {"nested records with a bad id, cut", "[" + badOpen.repeated(kTimes / 40) + record, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int records = 0;
        qint64 offered = 0;
        // The callback plays the store's part: it is handed a stretch of text and its answer tells
        // the scanner whether that was a record. Adding up the sizes measures how much decoding
        // the scanner asks for.
        ServerListScanner scanner([&](QByteArrayView text) {
            offered += text.size();
            const QJsonDocument doc = QJsonDocument::fromJson(text.toByteArray());
            const bool ok = doc.isObject() && SSHServer::fromJson(doc.object());
            records += ok;
            return ok;
        });
        // Feeds the text in 64 KiB pieces, the last one shorter, so state has to carry over from
        // one add to the next.
        for (qsizetype at = 0; at < c.text.size(); at += 64 * 1024)
            scanner.add(QByteArrayView(c.text).sliced(at, std::min<qsizetype>(64 * 1024, c.text.size() - at)));
        // finish answers whether the text was a whole, undamaged list; every row here has some
        // fault, so false is expected throughout.
        EXPECT_FALSE(scanner.finish());
        EXPECT_EQ(records, c.records);
        // Counts steps instead of measuring time, so a slow machine cannot fail the test: 200,000
        // characters may cost at most 400,000 steps.
        EXPECT_LE(scanner.steps(), 2 * c.text.size());
        // The total offered to the callback may not exceed the text's length. Offering nested
        // objects again at every level would break this at once.
        EXPECT_LE(offered, c.text.size());
    }
}

// Qt's reader drops a byte-order mark leading a string when it is raw, not when escaped.
TEST(SSHServerStore, ATextBeginningWithAByteOrderMarkComesBackWhole) {
    // Placed at the start of every text field of the first server, and doubled in the notes, where
    // dropping just one mark would also show. The second server has it after a letter, where it
    // does not lead the string.
    const QString mark(QChar(0xfeff));
    const QList<SSHServer> servers{
        SSHServer(QUuid::createUuid(), mark + "web", mark + "h", mark + "u", 22, mark + "~/k", mark, mark + mark, false),
        SSHServer(QUuid::createUuid(), "web", "h", "u", 22, "~/k", "", "a" + mark, false),
    };
    QTemporaryDir dir;
    SSHServerStore store(dir.filePath("servers.json"));
    ASSERT_FALSE(store.save(servers));
    SSHServerStore::Loaded loaded = store.load();
    EXPECT_EQ(loaded.state, SSHServerStore::State::loaded);
    EXPECT_FALSE(loaded.someSkipped);
    EXPECT_EQ(loaded.servers, servers);
    // A list written with the mark raw, as before it was escaped, reads whole too.
    QFile file(store.path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Goes around the store on purpose: QJsonDocument writes the mark raw, which the store's own
    // writer would not, so this checks the reading side by itself.
    file.write(QJsonDocument(QJsonArray{servers[0].toJson()}).toJson(QJsonDocument::Compact));
    file.close();
    loaded = store.load();
    ASSERT_EQ(loaded.servers.size(), 1);
    EXPECT_EQ(loaded.servers[0], servers[0]);
}

// Keys of a newer version or a hand edit stay through a save, read back as they were.
TEST(SSHServerStore, UnknownKeysOfARecordAreKeptThroughASave) {
    const SSHServer plain(QUuid::createUuid(), "web", "10.0.0.1", "deploy", 22, "", "Dev", "", false);
    QJsonObject json = plain.toJson();
    // The object was copied from `plain`, so it gets an id of its own, in the form toJson writes.
    json["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The unknown values cover the kinds JSON has: an array with mixed elements and a leading
    // byte-order mark, a whole number, nested objects, a null and a fraction. Each has to survive
    // both the reader and the writer.
    json["tags"] = QJsonArray{"prod", QString(QChar(0xfeff)) + "eu", 3};
    json["lastUsed"] = 1734000000;
    json["a"] = QJsonObject{{"nested", QJsonObject{{"deep", true}}}, {"none", QJsonValue()}};
    json["zone"] = 1.5;
    QTemporaryDir dir;
    SSHServerStore store(dir.filePath("servers.json"));
    QFile file(store.path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonArray{json, plain.toJson()}).toJson());
    file.close();
    const SSHServerStore::Loaded first = store.load();
    ASSERT_EQ(first.servers.size(), 2);
    EXPECT_FALSE(first.someSkipped);
    // Holds just the keys the record does not know; the known ones must not be repeated here.
    // QJsonObject keeps its keys sorted, so the order is fixed.
    EXPECT_EQ(first.servers[0].extra.keys(), QStringList({"a", "lastUsed", "tags", "zone"}));
    EXPECT_TRUE(first.servers[1].extra.isEmpty());
    // Editing a known field on a copy is what a real edit does, and the unknown keys have to
    // travel with the copy.
    SSHServer edited = first.servers[0];
    edited.name = "web-2";
    ASSERT_FALSE(store.save({edited, first.servers[1]}));
    const SSHServerStore::Loaded again = store.load();
    EXPECT_FALSE(again.someSkipped);
    ASSERT_EQ(again.servers.size(), 2);
    EXPECT_EQ(again.servers[0], edited);
    // Compared with the object written at the start, not with the first load: a value already
    // changed by that load would otherwise agree with itself.
    EXPECT_EQ(again.servers[0].toJson().value("tags"), json.value("tags"));
    EXPECT_EQ(again.servers[0].toJson().value("a"), json.value("a"));
    EXPECT_EQ(again.servers[1], plain);
}

// What the file gave each server is written as Qt writes the note and read back as it was: the
// notes this version writes become `fileValues`; any other form (an older hand edit, a newer
// version's) stays in `extra`, byte for byte.
TEST(SSHServerStore, NotesOfTheFilesValuesAreWrittenAsQtWritesThemAndReadBackAsTheyWere) {
    const auto make = [](const QString& host, const QString& user, qint64 port, const QString& key) {
        return SSHServer(QUuid::createUuid(), "web", host, user, port, key, "Dev", "", true);
    };
    // noteFileValues records the server's present values as those of the file, so right after it
    // no field counts as edited.
    const auto noted = [&](const QString& host, const QString& user, qint64 port, const QString& key) {
        SSHServer s = make(host, user, port, key);
        SSHConfigHosts::noteFileValues(s);
        return s;
    };
    // Puts the note straight into `extra`, as a file from elsewhere might hold it, without going
    // through noteFileValues.
    const auto withNote = [&](const QJsonValue& note, const QJsonObject& more = {}) {
        SSHServer s = make("10.0.0.1", "deploy", 22, "");
        s.extra = more;
        s.extra.insert("sshConfigValues", note);
        return s;
    };
    const QJsonObject fourValues{{"host", "10.0.0.1"}, {"user", "deploy"}, {"port", 22}, {"identityFile", ""}};
    // The four known values and one key more. Turning this into `fileValues` would lose the extra
    // key on the next save, so it must stay as read.
    QJsonObject noteOfMore = fourValues;
    noteOfMore.insert("since", 3);
    const struct {
        const char* name;
        SSHServer server;
        // True needs exactly the four keys with the right types and a port that is a whole number
        // a double holds exactly. So 2^53 - 1, or 9007199254740991, is typed, while the largest
        // qint64 and 22.5 stay in `extra`.
        bool typed;  // read back into `fileValues`
    } cases[] = {
        {"a plain host", noted("10.0.0.1", "deploy", 2222, "~/.ssh/k"), true},
        {"texts a writer escapes", noted("h\"\\\n\x01", "żółć 🚀", 65535, "~/klucz €"), true},
        {"a lone surrogate", noted(QString(QChar(0xd800)), "", 1, ""), true},
        {"the key trimmed", noted("h", "u", 22, " ~/.ssh/k\t"), true},
        {"the largest exact port", noted("h", "u", (qint64(1) << 53) - 1, ""), true},
        {"a port past a double's integers", noted("h", "u", std::numeric_limits<qint64>::max(), ""), false},
        {"beside other keys", [&] {
             // `extra` is replaced whole after the note was taken, and the note is still expected
             // afterwards: it lives in `fileValues`, and the two are joined when writing.
             SSHServer s = noted("h", "u", 22, "");
             s.extra = QJsonObject{{"tags", QJsonArray{"prod"}}, {"a", true}};
             return s;
         }(), true},
        {"a note of four values stored by hand", withNote(fourValues), true},
        {"a note with a key more", withNote(noteOfMore), false},
        {"a note without the key", withNote(QJsonObject{{"host", "h"}, {"user", "u"}, {"port", 22}}), false},
        {"a port with a fraction", withNote(QJsonObject{{"host", "h"}, {"user", "u"}, {"port", 22.5}, {"identityFile", ""}}), false},
        {"a port as text", withNote(QJsonObject{{"host", "h"}, {"user", "u"}, {"port", "22"}, {"identityFile", ""}}), false},
        {"a note that is text", withNote("from the file"), false},
    };
    QList<SSHServer> servers;
    QJsonArray expected;
    for (const auto& c : cases) {
        servers << c.server;
        expected.append(c.server.toJson());
    }
    QTemporaryDir dir;
    SSHServerStore store(dir.filePath("servers.json"));
    ASSERT_FALSE(store.save(servers));
    QFile file(store.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The expected text comes from toJson and Qt's writer, so the store must place the note among
    // the other keys just as a sorted QJsonObject does.
    EXPECT_EQ(written, QJsonDocument(expected).toJson(QJsonDocument::Compact));
    const SSHServerStore::Loaded loaded = store.load();
    ASSERT_EQ(loaded.state, SSHServerStore::State::loaded);
    ASSERT_EQ(loaded.servers.size(), servers.size());
    for (qsizetype i = 0; i < servers.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const SSHServer& back = loaded.servers[i];
        EXPECT_EQ(back.fileValues.has_value(), cases[i].typed);
        // The note is in one place or the other, not both; two copies would compete for the same
        // key when the server is written.
        EXPECT_EQ(back.extra.contains("sshConfigValues"), !cases[i].typed);
        EXPECT_EQ(back.toJson(), expected[i].toObject());
        // The row stored by hand is left out: its server has the note in `extra` and comes back
        // with it in `fileValues`. The JSON is the same but the objects are not equal, so the
        // toJson check above has to do for it.
        if (cases[i].typed && cases[i].server.fileValues) {
            EXPECT_EQ(back, cases[i].server);
        }
    }
    // Index 7 is the row stored by hand, so adding a row above it means changing this number.
    EXPECT_EQ(loaded.servers[7].fileValues, (SSHFileValues{"10.0.0.1", "deploy", 22, ""}));
    // Saved again as read: the same bytes.
    file.close();
    ASSERT_FALSE(store.save(loaded.servers));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), written);
}

// Lists damaged at random (cut, a stray character, a piece lost or repeated) give the records
// python's JSON reader finds from every "{" (tests/fixtures/ssh/server_list_reference.py).
TEST(ServerListScanner, FindsTheRecordsPythonsReaderFindsInRandomDamage) {
    const QString python = QStandardPaths::findExecutable("python3");
    // Skips instead of failing, since python serves as an independent second opinion and nothing
    // else here depends on it.
    if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
    // The fixed seed makes the kinds and places of damage come in the same order on every run,
    // though the ids in the records are new each time.
    QRandomGenerator random(75);
    // Gives 0 to n - 1. The lower limit of 1 turns an empty range into 0, which a text cut down to
    // nothing would need.
    const auto below = [&](qsizetype n) { return qsizetype(random.bounded(quint32(std::max<qsizetype>(n, 1)))); };
    // Mostly characters with a meaning in JSON, since a stray brace or quote misleads a reader
    // more than a letter does. The terminating NUL is left out below by the - 1 on sizeof.
    static const char kStray[] = "{}[]\",: x\n";
    QList<QByteArray> texts;
    for (int n = 0; n < 3000; ++n) {
        QJsonArray list;
        for (int i = 0, count = 1 + int(below(5)); i < count; ++i) {
            // By position the notes are empty, text that looks like JSON with a bracket inside its
            // own string, or text with quotes, so damage can expose structure that was string
            // content before.
            const QString notes = i % 3 == 1 ? "{\"k\":[1,\"]\"]}" : (i % 3 == 2 ? "a \"quote\"" : "");
            list.append(SSHServer(QUuid::createUuid(), QString("s%1-%2").arg(n).arg(i), "10.0.0.1", "deploy", 22 + i,
                                  "", "Dev", notes, i % 2)
                            .toJson());
        }
        QByteArray text = QJsonDocument(list).toJson(n % 2 ? QJsonDocument::Compact : QJsonDocument::Indented);
        // One to three changes on top of each other, so a later one can hit text an earlier one
        // already broke. `at` may equal the length; removing there does nothing and repeating from
        // there adds nothing.
        for (int m = 0, count = 1 + int(below(3)); m < count; ++m) {
            const qsizetype at = below(text.size() + 1);
            switch (below(4)) {
            case 0: text.truncate(at); break;
            case 1: text.insert(at, kStray[below(sizeof kStray - 1)]); break;
            case 2: text.remove(at, 1 + below(30)); break;
            default: text.insert(below(text.size() + 1), text.mid(at, 1 + below(200))); break;
            }
        }
        // Qt reads an unknown escape ("\k") as the letter, python refuses it: no such damage here.
        static const QRegularExpression kUnknownEscape(R"((?<!\\)(\\\\)*\\[^"\\/bfnrtu])");
        // Latin-1 maps every byte to one character, so a letter cut in half by the damage cannot
        // upset the search.
        if (!QString::fromLatin1(text).contains(kUnknownEscape)) texts << text;
    }
    QByteArray input;
    // Base64 keeps each text on a line of its own, whatever line breaks it holds. A text cut to
    // nothing still gives an empty line, so answers and texts stay in step.
    for (const QByteArray& text : texts) input += text.toBase64() + "\n";
    QProcess reference;
    reference.start(python, {fixturePath("ssh/server_list_reference.py")});
    ASSERT_TRUE(reference.waitForStarted(scaledWaitMs(30000)));
    reference.write(input);
    // Ends the script's input; a reader waiting for more would otherwise hold up the wait below
    // until it times out.
    reference.closeWriteChannel();
    ASSERT_TRUE(reference.waitForFinished(scaledWaitMs(120000)));
    const QList<QByteArray> lines = reference.readAllStandardOutput().split('\n');
    // At least as many lines, not exactly as many: splitting after the final line break leaves an
    // empty piece at the end.
    ASSERT_GE(lines.size(), texts.size()) << reference.readAllStandardError().toStdString();
    int disagreements = 0;
    for (qsizetype n = 0; n < texts.size(); ++n) {
        QStringList expected;
        // Each answer is a JSON array of record names in the order found. Order counts in the
        // comparison, and so does a record that appears twice because a piece was repeated.
        for (const QJsonValue& name : QJsonDocument::fromJson(lines[n]).array()) expected << name.toString();
        QStringList found;
        ServerListScanner scanner([&](QByteArrayView text) {
            const QJsonDocument doc = QJsonDocument::fromJson(text.toByteArray());
            const std::optional<SSHServer> server = doc.isObject() ? SSHServer::fromJson(doc.object()) : std::nullopt;
            if (server) found << server->name;
            return server.has_value();
        });
        // Pieces of a few bytes, so that records and strings are split anywhere.
        for (qsizetype at = 0; at < texts[n].size(); at += 7)
            scanner.add(QByteArrayView(texts[n]).sliced(at, std::min<qsizetype>(7, texts[n].size() - at)));
        // The result is not checked: a random change may leave a list that is still valid, such as
        // a space between records, so neither answer is known beforehand. The call itself matters,
        // as it tells the scanner no more text is coming.
        scanner.finish();
        // Every disagreement is counted, but the first three alone are printed, so a general fault
        // does not flood the log with thousands of texts.
        if (found != expected && ++disagreements <= 3)
            ADD_FAILURE() << texts[n].toStdString() << "\nfound: " << found.join(' ').toStdString()
                          << "\npython: " << expected.join(' ').toStdString();
    }
    EXPECT_EQ(disagreements, 0);
}
