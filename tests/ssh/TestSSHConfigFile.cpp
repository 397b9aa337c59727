#include "platform/ProcessRunner.h"
#include "platform/Tools.h"
#include "ssh/LiveSSHManager.h"
#include "ssh/SSHConfigAppendRefusal.h"
#include "ssh/SSHConfigCheck.h"
#include "ssh/SSHConfigFile.h"
#include "ssh/SSHConfigHosts.h"
#include "ssh/SSHConfigIncludes.h"
#include "ssh/SSHConfigKeywords.h"
#include "ssh/SSHConfigRefusal.h"
#include "support/LoginName.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <sys/stat.h>

namespace {

QString fixtureText() {
    QFile file(fixturePath("ssh/config"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

SSHServer byName(const QList<SSHServer>& servers, const QString& name) {
    for (const SSHServer& s : servers)
        if (s.name == name) return s;
    ADD_FAILURE() << "no server " << name.toStdString();
    return {};
}

SSHServer configServer(const QString& name, const QString& host, const QString& user, qint64 port,
                 const QString& identity = QString()) {
    return SSHServer(QUuid::createUuid(), name, host, user, port, identity, "Dev", "", true);
}

// What a reader keeps of each server, without the id every reading makes anew.
QStringList fieldsOf(const QList<SSHServer>& servers) {
    QStringList out;
    for (const SSHServer& s : servers)
        out << QStringList{s.name, s.host, s.user, QString::number(s.port), s.identityFile, s.environment}.join('|');
    return out;
}

QList<SSHServer> readInPieces(const QByteArray& bytes, qsizetype pieceBytes, SSHConfigFile::Reader& reader) {
    for (qsizetype at = 0; at < bytes.size(); at += pieceBytes)
        reader.add(QByteArrayView(bytes).sliced(at, std::min(pieceBytes, bytes.size() - at)));
    reader.finish();
    return reader.servers();
}

}  // namespace

TEST(SSHConfigFile, SplitsLinesAsSshDoes) {
    struct Case { QString line; QString keyword; QStringList args; };
    const Case cases[] = {
        {"HostName example.com", "hostname", {"example.com"}},
        {"\tHostName\texample.com\t", "hostname", {"example.com"}},
        {"HostName=example.com", "hostname", {"example.com"}},
        {"HostName = example.com", "hostname", {"example.com"}},
        {"User \"ci user\"", "user", {"ci user"}},
        {"User='a b' # note", "user", {"a b"}},
        {"Host a b #c", "host", {"a", "b"}},
        {"IdentityFile ~/.ssh/a#b", "identityfile", {"~/.ssh/a#b"}},  // "#" inside a word stays
        {"User a\\ b", "user", {"a b"}},
        {"PORT 22\r", "port", {"22"}},
        // A lone "=" before the keyword is white space to ssh, and a quoted keyword is unquoted.
        {"=Host b", "host", {"b"}},
        {" = Host b", "host", {"b"}},
        {"\"Host\" c", "host", {"c"}},
        {"\"Port\" 2222", "port", {"2222"}},
        {"H\"ost\" d", "host", {"d"}},
        {"\"\"Host e", "host", {"e"}},
        {"\"Host\"=f", "host", {"=f"}},  // no "=" is skipped after a quoted keyword
        {"\"Host\" = g", "host", {"=", "g"}},
    };
    for (const Case& c : cases) {
        const auto line = SSHConfigFile::splitLine(c.line);
        ASSERT_TRUE(line) << c.line.toStdString();
        EXPECT_EQ(line->keyword, c.keyword) << c.line.toStdString();
        EXPECT_EQ(line->args, c.args) << c.line.toStdString();
    }
    for (const QString skipped : {"", "   ", "# Host x", "  #User y", "User", "User \"open", "User  # only a comment",
                                  "==Host x", "= =Host x", "\"#Host\" x", "=#Host x", "\"Host x"})
        EXPECT_FALSE(SSHConfigFile::splitLine(skipped)) << skipped.toStdString();
}

TEST(SSHConfigFile, AFileHandedOverInPiecesSplitAnywhereReadsAsTheWholeText) {
    // Line ends of both kinds, letters of two and three bytes, quotes and escapes, defaults after
    // the hosts, an Include, and a last line without its line feed.
    const QByteArray bytes =
        "# mine\r\nInclude config.d/*\r\nHost węzeł-ż prod-db\r\n  HostName %h.example.com\r\n  User \"ci user\"\n"
        "Host stag-€\n  HostName=10.0.0.2\n  IdentityFile \"~/.ssh/my key\"\n  User a\\ b\n  Port 2222\n"
        "Match all\n  Port 2200\nHost *\n  User shared\n  IdentityFile ~/.ssh/id_ed25519\nHost last\n  Port 23";
    const QStringList whole = fieldsOf(SSHConfigFile::parse(QString::fromUtf8(bytes)));
    ASSERT_EQ(whole, (QStringList{"węzeł-ż|węzeł-ż.example.com|ci user|2200|~/.ssh/id_ed25519|Dev",
                                  "prod-db|prod-db.example.com|ci user|2200|~/.ssh/id_ed25519|Produkcja",
                                  "stag-€|10.0.0.2|a b|2222|~/.ssh/my key|Staging",
                                  "last|last|shared|2200|~/.ssh/id_ed25519|Dev"}));
    for (qsizetype pieceBytes = 1; pieceBytes <= bytes.size(); pieceBytes += pieceBytes < 16 ? 1 : 37) {
        SCOPED_TRACE(pieceBytes);
        SSHConfigFile::Reader reader;
        EXPECT_EQ(fieldsOf(readInPieces(bytes, pieceBytes, reader)), whole);
        EXPECT_TRUE(reader.isUtf8());
        EXPECT_TRUE(reader.namesInclude());
    }
    EXPECT_EQ(fieldsOf(SSHConfigFile::parseUtf8(bytes)), whole);
}

// ssh reads bytes: a comment is passed over whatever its bytes, and a word that is not UTF-8
// costs only its line (a Host line keeps its other patterns and still opens its block).
TEST(SSHConfigFile, BytesThatAreNotUtf8CostOnlyTheirLineWhereverThePiecesEnd) {
    const QByteArray hosts = "Host a\n  HostName 10.0.0.1\n";
    const QString a = "a|10.0.0.1|" + loginName() + "|22||Dev";
    struct Case {
        QByteArray bytes;
        QStringList servers;
        QList<qsizetype> lines;
    };
    const Case cases[] = {
        {"# caf\xe9 \xff\n" + hosts + "  # \xc5\n  User u # \xe9t\xe9\n", {"a|10.0.0.1|u|22||Dev"}, {}},
        {hosts + "Host b\xff\n", {a}, {3}},
        {hosts + "Host \xc5", {a}, {3}},
        {hosts + "Host \xc5 c\n  Port 2200\n", {a, "c|c|" + loginName() + "|2200||Dev"}, {3}},
        {hosts + "Host \xe2\x82\n  User x\n", {a}, {3}},  // the block of no host keeps its user
        {hosts + "  User \xed\xa0\x80\n  User second\n", {"a|10.0.0.1|second|22||Dev"}, {3}},
    };
    for (const Case& c : cases) {
        for (const qsizetype pieceBytes : {qsizetype(1), qsizetype(2), qsizetype(5), qsizetype(1024)}) {
            SCOPED_TRACE(c.bytes.toHex().toStdString() + " in pieces of " + std::to_string(pieceBytes));
            SSHConfigFile::Reader reader;
            EXPECT_EQ(fieldsOf(readInPieces(c.bytes, pieceBytes, reader)), c.servers);
            EXPECT_FALSE(reader.isUtf8());
            EXPECT_EQ(reader.notUtf8Lines(), c.lines);
            EXPECT_FALSE(reader.refusal());
        }
    }
}

// ssh refuses a file that begins with a byte-order mark; read as text, the mark hid the first Host
// line and gave its options to the next host.
TEST(SSHConfigFile, AFileBeginningWithAByteOrderMarkGivesNoServers) {
    const QByteArray hosts = "Host web\n  HostName web.example\n  User w\nHost db\n";
    for (const qsizetype pieceBytes : {qsizetype(1), qsizetype(2), qsizetype(4), qsizetype(1024)}) {
        SCOPED_TRACE(pieceBytes);
        SSHConfigFile::Reader marked;
        EXPECT_TRUE(readInPieces("\xEF\xBB\xBF" + hosts, pieceBytes, marked).isEmpty());
        EXPECT_TRUE(marked.startsWithByteOrderMark());
        SSHConfigFile::Reader plain;
        EXPECT_EQ(fieldsOf(readInPieces(hosts, pieceBytes, plain)),
                  (QStringList{"web|web.example|w|22||Dev", "db|db|" + loginName() + "|22||Dev"}));
        EXPECT_FALSE(plain.startsWithByteOrderMark());
    }
    // The same bytes further on are only text of a value.
    SSHConfigFile::Reader later;
    EXPECT_EQ(readInPieces(hosts + "Host \xEF\xBB\xBFx\n", 1024, later).size(), 3);
    EXPECT_FALSE(later.startsWithByteOrderMark());
}

TEST(SSHConfigFile, ParsesTheFixtureLikeSsh) {
    const QList<SSHServer> servers = SSHConfigFile::parse(fixtureText());
    QStringList names;
    for (const SSHServer& s : servers) names << s.name;
    // Wildcard patterns and the GitHub block give no server; a two-alias line gives two.
    EXPECT_EQ(names, QStringList({"web-prod", "staging-box", "quoted-alias", "devbox", "alpha", "beta"}));

    const SSHServer prod = byName(servers, "web-prod");
    EXPECT_EQ(prod.host, "203.0.113.10");
    EXPECT_EQ(prod.user, "deploy");
    EXPECT_EQ(prod.port, 2222);
    EXPECT_EQ(prod.identityFile, "~/.ssh/id_ed25519_prod");
    EXPECT_EQ(prod.environment, "Produkcja");
    EXPECT_TRUE(prod.isPinnedToMenu);
    EXPECT_EQ(prod.notes, "");
    EXPECT_EQ(byName(servers, "staging-box").environment, "Staging");
    EXPECT_EQ(byName(servers, "devbox").environment, "Dev");
    // First value wins, the later Host * fills what a block left out, the Match block applies to none.
    EXPECT_EQ(byName(servers, "quoted-alias").user, "admin");
    EXPECT_EQ(byName(servers, "quoted-alias").port, 2223);
    EXPECT_EQ(byName(servers, "alpha").host, "alpha.lan");
    EXPECT_NE(servers[0].id, SSHConfigFile::parse(fixtureText())[0].id);  // new ids every time
}

TEST(SSHConfigFile, AgreesWithSshDashG) {
    const QString ssh = Tools::system().ssh;
    if (ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    // The fixture as the user's own ~/.ssh/config in the test's temporary HOME.
    const QString file = QDir::homePath() + "/.ssh/config";
    QDir().mkpath(QDir::homePath() + "/.ssh");
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(fixturePath("ssh/config"), file));
    const LiveSSHManager manager(LiveSSHManager::Services::system(nullptr));
    EXPECT_EQ(manager.sshConfigPath(), file);
    const QList<SSHServer> servers = manager.parseSSHConfig();
    ASSERT_EQ(servers.size(), 6);
    // Seeded from it, as no list was stored.
    EXPECT_TRUE(waitUntil([&] { return manager.servers().size() == 6; }));
    for (const SSHServer& s : servers) {
        const ProcessRun run = ProcessRunner::system()->run(ssh, {"-G", "-F", file, "--", s.name}, 10000);
        ASSERT_TRUE(run.exited() && run.exitStatus == 0) << run.output.toStdString();
        QHash<QString, QString> said;
        for (const QString& line : run.output.split('\n')) {
            const qsizetype space = line.indexOf(' ');
            if (space > 0) said.insert(line.left(space), line.mid(space + 1));
        }
        // ssh prints the host name lower-cased.
        EXPECT_EQ(said.value("hostname"), s.host.toLower()) << s.name.toStdString();
        EXPECT_EQ(said.value("user"), s.user) << s.name.toStdString();
        EXPECT_EQ(said.value("port"), QString::number(s.port)) << s.name.toStdString();
    }
}

namespace {

// What `ssh -G -F file -- alias` says: the values it would use, or the line of its first complaint.
struct SshReading {
    bool accepted = false;
    qsizetype errorLine = 0;
    QString complaint;  // ssh's words after the line number, without the final full stop
    QStringList details;  // what ssh said before it on lines of their own ("Unsupported Match attribute foo")
    QHash<QString, QString> values;
};

// ssh writes the bytes of a word it names beyond ASCII as octal escapes (f\303\266o).
QString unescaped(const QString& text) {
    QByteArray bytes;
    const QByteArray in = text.toUtf8();
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 3 < in.size() && std::all_of(in.begin() + i + 1, in.begin() + i + 4,
                                                             [](char c) { return c >= '0' && c <= '7'; })) {
            bytes += char(in.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
        } else {
            bytes += in[i];
        }
    }
    return QString::fromUtf8(bytes);
}

SshReading sshReads(const QString& ssh, const QString& file, const QString& alias) {
    const ProcessRun run = ProcessRunner::system()->run(ssh, {"-G", "-F", file, "--", alias}, 10000);
    SshReading out;
    out.accepted = run.exited() && run.exitStatus == 0;
    static const QRegularExpression complaint(" line (\\d+): ([^\r\n]*?)\\.?\r?\n");
    // A file ssh reads may still get warnings with a line (an unsupported option).
    if (const QRegularExpressionMatch m = complaint.match(run.output); m.hasMatch() && !out.accepted) {
        out.errorLine = m.captured(1).toLongLong();
        out.complaint = unescaped(m.captured(2));
        const QString before = run.output.left(m.capturedStart());  // up to the file's name on that line
        for (const QString& line : before.left(before.lastIndexOf('\n') + 1).split('\n', Qt::SkipEmptyParts))
            if (!line.startsWith("Pseudo-terminal") && !line.contains(" line ")) out.details << line.trimmed();
    }
    for (const QString& line : run.output.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0 && !out.values.contains(line.left(space))) out.values.insert(line.left(space), line.mid(space + 1));
    }
    return out;
}

// ssh gives each server's alias the host name (lower-cased), user and port the reader gave it.
void expectSshGivesTheirValues(const QString& ssh, const QString& file, const QList<SSHServer>& servers) {
    for (const SSHServer& s : servers) {
        const SshReading said = sshReads(ssh, file, s.name);
        ASSERT_TRUE(said.accepted) << s.name.toStdString();
        EXPECT_EQ(said.values.value("hostname"), s.host.toLower()) << s.name.toStdString();
        EXPECT_EQ(said.values.value("user"), s.user) << s.name.toStdString();
        EXPECT_EQ(said.values.value("port"), QString::number(s.port)) << s.name.toStdString();
    }
}

}  // namespace

// Each config is read by ssh itself and by the importer: the same aliases, with the host name,
// user and port ssh gives each; a file ssh refuses is refused at the line ssh names.
TEST(SSHConfigFile, ImportAgreesWithSshDashGOverKeywordFormsAndRefusedFiles) {
    const QString ssh = Tools::system().ssh;
    if (ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    struct Case {
        const char* name;
        QByteArray config;
        QStringList aliases;
        qsizetype refusedAt;  // 0: ssh reads the file for its aliases; -1: as the installed ssh says
        bool sshOnly = false;  // only ssh finds the line (an option's value): the reader alone finds none
    };
    const QByteArray me = loginName().toUtf8();
    const Case cases[] = {
        {"leading =", "Host a\n HostName a.example\n=Host b\n HostName b.example\n User ub\n", {"a", "b"}, 0},
        {"quoted keywords",
         "Host a\n HostName a.example\n\"Host\" c\n \"HostName\" c.example\n \"Port\" 2222\n \"User\" bob\n",
         {"a", "c"},
         0},
        {"keyword forms",
         "Host a\n User ua\n H\"ost\" d\n Port 2201\n\"\"Host e\n Port 2202\n = Host f\n Port 2203\n"
         "Host=g\n Port=2204\n\"Host\"=h\n Port 2205\nHost *\n User all\n",
         {"a", "d", "e", "f", "g", "=h"},
         0},
        {"lines ssh passes over",
         "Host a\n HostName a.example\n==Host x\n User ux\n\"#Host\" y\n Port 2200\n\"Host z\n",
         {"a"},
         0},
        {"a Host line with only a comment", "Host a\nHost #c\n User hidden\nHost z\n", {"a", "z"}, 0},
        {"a byte-order mark starting a word",
         "Host a\nHost \xEF\xBB\xBFweb\n HostName bom.example\nHost web\n HostName plain.example\n",
         {"a", QChar(0xFEFF) + QString("web"), "web"},
         0},  // a literal would lose the mark to fromUtf8
        {"user@host aliases", "Host me@box\n User u\n Port 2222\nHost box\n", {"box"}, 0},
        {"ports ssh reads", "Host a\n Port +22\nHost b\n Port 0222\n", {"a", "b"}, 0},
        {"an unknown option ignored", "IgnoreUnknown frob*,x\nHost a\n Frobnicate 1\n", {"a"}, 0},
        {"a bad port", "Host a\n HostName a.example\n Port 22x\nHost b\n", {"a", "b"}, 3},
        {"port 0", "Host a\n Port 0\n", {"a"}, 2},
        {"an option without its argument", "Host a\n User\nHost b\n User ub\n", {"a", "b"}, 2},
        {"a keyword joined to a quote", "Host a\nHost\"foo\" bar\n User u\n", {"a"}, 2},
        {"a quote inside the keyword", "H\"os\"t a\n", {}, 1},  // ssh reads "hos", then "t" and "a"
        {"an unknown option", "Host a\n\n Frobnicate 1\n", {"a"}, 3},
        {"a quote left open", "Host a\n User \"x\n", {"a"}, 2},
        {"an option's extra word", "Host a\n HostName a.example b.example\n", {"a"}, 2},
        {"an empty pattern", "Host a \"\"\n", {"a"}, 1},
        {"an empty value", "Host a\n User \"\"\n", {"a"}, 2},
        {"a lone keyword", "Host a\nHostName\n", {"a"}, 2},
        {"an unknown option's open quote", "Host a\n SendEnv \"X\n", {"a"}, 2},
        // Lines of configs shared with other systems, which ssh reads.
        {"IgnoreUnknown in another case",
         "IgnoreUnknown UseKeychain\nHost a\n UseKeychain yes\n AddKeysToAgent yes\n",
         {"a"},
         0},
        {"IgnoreUnknown patterns",
         "IgnoreUnknown usek*,X?AUTH,gssapi*\nHost a\n USEKEYCHAIN yes\n XyAuth 1\n",
         {"a"},
         0},
        {"IgnoreUnknown with a negated keyword",
         "IgnoreUnknown Use*,!UseKeychain\nHost a\n UseKeychain yes\n",
         {"a"},
         3},
        {"a second IgnoreUnknown line",
         "IgnoreUnknown Foo\nIgnoreUnknown UseKeychain\nHost a\n UseKeychain yes\n",
         {"a"},
         4},
        {"IgnoreUnknown of a host after Host *",
         "Host *\n IgnoreUnknown Foo\nHost a\n IgnoreUnknown Bar\n Bar 1\n",
         {"a"},
         5},
        {"IgnoreUnknown without a value", "Host a\n IgnoreUnknown \"\"\n", {"a"}, 2},
        {"IgnoreUnknown with only a comment", "Host a\n IgnoreUnknown #x\n", {"a"}, 2},
        {"IgnoreUnknown with two words", "IgnoreUnknown Foo Bar\nHost a\n", {"a"}, 1},
        {"service names", "Host a\n Port https\nHost b\n Port ssh\nHost c\n Port http\n", {"a", "b", "c"}, 0},
        {"ports with white space before", "Host a\n Port \" 2222\"\nHost b\n Port \"\t2223\"\n", {"a", "b"}, 0},
        {"a port with white space after", "Host a\n Port \"2222 \"\n", {"a"}, 2},
        {"a service name in capitals", "Host a\n Port SSH\n", {"a"}, 2},
        {"a negative port", "Host a\n Port -22\n", {"a"}, 2},
        {"deprecated and unsupported options",
         "Host a\n RSAAuthentication no\n UseRoaming no\n Protocol 2\n",
         {"a"},
         0},
        {"an empty user", "Host a\n User \"\"\n", {"a"}, 2},
        // ssh's user for a host without User: the Host * block's, else the local user.
        {"users from Host *", "Host a\n HostName a.example\nHost b\n User ub\nHost *\n User everyone\n", {"a", "b"}, 0},
        {"the local user", "Host a\n HostName a.example\nHost b\n Port 2200\nHost *.lan\n User lan\n", {"a", "b"}, 0},
        {"users of a pattern and of lines before every Host", "User first\nHost a\n User ua\nHost b\n", {"a", "b"}, 0},
        // Match lines ssh cannot read refuse the file at their line, with ssh's words.
        {"Match all with another attribute", "Host a\nMatch all host x\n User m\n", {"a"}, 2},
        {"Match of an unknown attribute", "Host a\nMatch foo bar\n", {"a"}, 2},
        {"Match host without a value", "Host a\nMatch host\n", {"a"}, 2},
        {"Match host with an extra word", "Host a\nMatch host a extra\n", {"a"}, 2},
        {"Match user without a value", "Host a\nMatch user\n", {"a"}, 2},
        {"Match nonsense", "Host a\nMatch nonsense a\n", {"a"}, 2},
        {"Match with nothing but a comment", "Host a\nMatch #x\n", {"a"}, 2},
        {"Match lines ssh reads",
         "Host a\nMatch host x all\nMatch final all\nMatch HOST a USER b # c\nMatch !all\n",
         {"a"},
         0},
        // ssh stops reading a Host line at a negated pattern that matches, and never reads the block
        // for an alias its own line rules out.
        {"an empty pattern behind a negation of every host", "Host x !* \"\"\n User u\nHost a\n", {"a"}, 0},
        {"an empty pattern behind a negation of one host", "Host a\nHost !a \"\"\n User u\n", {"a"}, 0},
        // ...and refuses the file for every host of it when each of them reaches the empty pattern.
        {"an empty pattern behind a negation of a host that is no server",
         "Host a\n HostName a.example\nHost !old \"\"\n User u\n",
         {"a"},
         3},
        // ssh lowers ASCII only.
        {"IgnoreUnknown of a word with a capital beyond ASCII", "IgnoreUnknown FÖO\nHost a\n föo yes\n", {"a"}, 3},
        {"a Kelvin sign for K",
         "Host a\n \xE2\x84\xAA"
         "exAlgorithms curve25519-sha256\n",
         {"a"},
         2},
        // "?" takes one byte, so it never matches a letter of two.
        {"a wildcard and a letter of two bytes",
         "Host ß\nHost ?\n HostName q.example\nHost é?\n Port 2200\n",
         {"ß"},
         0},
        // "Match final" makes ssh read the file again for the host name it got.
        {"Match final", "Host a\n HostName a.example\nMatch final\n User fin\n Port 2201\n", {"a"}, 0},
        {"Match final reads the Host blocks of the host name",
         "Host a\n HostName B.example\nHost b.example\n User bu\nHost c\nMatch final\n Port 2202\n",
         {"a", "b.example", "c"},
         0},
        {"Match !final and canonical",
         "Match !final\n User nf\nMatch canonical\n Port 2203\nHost a\nHost b\n User ub\n"
         "Match final\n",
         {"a", "b"},
         0},
        {"Match canonical without final", "Host a\nMatch canonical\n User c\n", {"a"}, 0},
        // The local user and the name ssh is given are known: such Match blocks are decided.
        {"Match localuser and originalhost",
         "Match originalhost web,!x*\n User ow\nMatch localuser " + me + ",!nobody\n Port 2300\nMatch !localuser " +
             me + "\n Port 2400\nHost web\nHost xweb\nHost WEB2\nMatch originalhost Web2 localuser " + me +
             "\n User big\n",
         {"web", "xweb", "WEB2"},
         0},
        {"Match originalhost in the second reading",
         "Host web\n HostName other\nMatch originalhost web final\n User fin\nMatch originalhost other\n Port 2500\n",
         {"web"},
         0},
        // Canonicalization makes ssh read the file again for the host name too (no CanonicalDomains:
        // the name stays as it is).
        {"CanonicalizeHostname yes",
         "CanonicalizeHostname yes\nHost app\n HostName App.Internal\n User me\n"
         "Host app.internal\n User svc\n Port 2222\nMatch canonical\n Port 2203\n",
         {"app", "app.internal"},
         0},
        {"CanonicalizeHostname always in the host's block",
         "Host app\n HostName app.internal\n CanonicalizeHostname ALWAYS\nHost app.internal\n User svc\n",
         {"app", "app.internal"},
         0},
        {"CanonicalizeHostname no before yes",
         "Host app\n CanonicalizeHostname no\n HostName b\nHost *\n CanonicalizeHostname yes\n"
         "Host b\n Port 2204\n",
         {"app", "b"},
         0},
        {"CanonicalizeHostname perhaps", "Host a\n CanonicalizeHostname perhaps\n", {"a"}, 2, true},
        // Values of options no server takes, which only ssh checks.
        {"Compression maybe", "Host a\n Compression maybe\n", {"a"}, 2, true},
        {"AddKeysToAgent sometimes", "Host a\n AddKeysToAgent sometimes\n", {"a"}, 2, true},
        {"StrictHostKeyChecking perhaps", "Host a\n StrictHostKeyChecking perhaps\n", {"a"}, 2, true},
        {"ServerAliveInterval soon", "Host a\n ServerAliveInterval soon\n", {"a"}, 2, true},
        {"a cipher ssh does not have", "Host a\n Ciphers rot13-cbc\n", {"a"}, 2, true},
        {"LogLevel LOUD", "Host a\nHost b\n LogLevel LOUD\n", {"a", "b"}, 3, true},
        // Keywords of newer versions: refused by an ssh that does not know them yet.
        {"Tag", "Host a\n Tag x\n", {"a"}, -1, true},
        {"ChannelTimeout", "Host a\n ChannelTimeout session=1m\n", {"a"}, -1, true},
        {"ObscureKeystrokeTiming", "Host a\n ObscureKeystrokeTiming no\n", {"a"}, -1, true},
        // An IgnoreUnknown that applies to no host passes nothing over.
        {"IgnoreUnknown under a negation of every host", "Host !*\n IgnoreUnknown foo\nHost a\n Foo 1\n", {"a"}, 4},
        {"IgnoreUnknown of a host the same line rules out",
         "Host x !x\n IgnoreUnknown foo\nHost a\n Foo 1\n",
         {"a"},
         4},
        // Match host and user are settled by the file: the host name and user so far, as ssh has them.
        {"Match host of the HostName so far",
         "Host web\n HostName 10.1.2.3\nMatch host 10.1.*\n Port 1111\nMatch host web\n Port 2222\n"
         "Host other\nMatch host 10.99.*\n User never\n",
         {"web", "other"},
         0},
        {"Match host with the alias in HostName",
         "Host a\n HostName %h.Example\nMatch !host a.example\n User other\nMatch host A.EXAMPLE\n Port 2301\nHost b\n",
         {"a", "b"},
         0},
        {"Match host in the second reading",
         "Host a\n HostName B.example\nMatch host b.example final\n Port 2300\nMatch host a !final\n User first\n",
         {"a"},
         0},
        {"Match user of the User so far",
         "Host a\n User alice\nMatch user alice\n Port 1111\nMatch user " + me +
             "\n Port 2222\nHost b\nMatch user Alice\n "
             "User never\n",
         {"a", "b"},
         0},
        // ssh asked for another host stops at the line; for the host whose block ignores it, it reads the file.
        {"IgnoreUnknown of one host", "Host a\n IgnoreUnknown foo\n Foo 1\n", {"a"}, 0},
        {"IgnoreUnknown in a block no host of the file reads",
         "Match originalhost other\n IgnoreUnknown foo\nHost a\nHost b\n IgnoreUnknown bar\n Foo 1\n",
         {"a", "b"},
         6},
        // Comments are passed over whatever their bytes; a pattern that is not UTF-8 costs only itself.
        {"a Latin-1 comment", "# caf\xe9\nHost a\n HostName a.example # \xe9t\xe9\n", {"a"}, 0},
        {"a Latin-1 alias", "Host caf\xe9 b\n User u\nHost c\n", {"b", "c"}, 0},
    };
    ScopedLanguage english("en");
    QTemporaryDir folder;
    const QString file = folder.filePath("config");
    const std::shared_ptr<SSHConfigCheck> check = SSHConfigCheck::system(ProcessRunner::system(), ssh);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(c.config);
        }
        SSHConfigFile::Reader reader;
        reader.add(c.config);
        reader.finish();
        const QList<SSHServer> servers = reader.servers();
        QStringList names;
        for (const SSHServer& s : servers) names << s.name;
        EXPECT_EQ(names, c.aliases);
        const SshReading whole = sshReads(ssh, file, "tolvane-probe");
        const qsizetype refusedAt = c.refusedAt >= 0 ? c.refusedAt : whole.errorLine;
        if (refusedAt != 0) {
            EXPECT_FALSE(whole.accepted) << whole.values.keys().join(' ').toStdString();
            EXPECT_EQ(whole.errorLine, refusedAt);
        }
        // Alone, as where no ssh is installed, and with ssh's verdict, as the program reads it.
        EXPECT_EQ(reader.refusal().value_or(SSHConfigFile::Refusal{}).line, c.sshOnly ? 0 : refusedAt);
        const std::optional<SSHConfigFile::Refusal> refusal = SSHConfigFile::refusalFrom(reader, check->check(file));
        EXPECT_EQ(refusal.has_value(), refusedAt != 0);
        if (refusal) {
            EXPECT_EQ(refusal->line, refusedAt);
            EXPECT_TRUE(SSHConfigFile::refusalText(*refusal).contains(whole.complaint))
                << SSHConfigFile::refusalText(*refusal).toStdString() << " / " << whole.complaint.toStdString();
            for (const QString& detail : whole.details)
                EXPECT_TRUE(SSHConfigFile::refusalText(*refusal).contains(detail)) << detail.toStdString();
        }
        if (refusedAt != 0) continue;  // ssh reads no host of it
        expectSshGivesTheirValues(ssh, file, servers);
    }
}

// Include lines are followed as ssh follows them, in place: "~", paths relative to ~/.ssh, globs
// in sorted order, the lines before an included file's first block going on with the block around
// the Include line, its blocks holding only where that one does. The same aliases and values as
// `ssh -G`, with the test's HOME as the user's.
TEST(SSHConfigFile, IncludedFilesAreReadInPlaceAsSshReadsThem) {
    const QString ssh = Tools::system().ssh;
    if (ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    struct Case {
        const char* name;
        QByteArray config;
        QList<QPair<QString, QByteArray>> files;  // under ~/.ssh/t; a name ending in "/" is a folder
        QStringList aliases;
        QString neverApplied = {};  // an alias of an included Host line that ssh reads as no block names it
    };
    const Case cases[] = {
        {"a glob first in the file",
         "Include ~/.ssh/t/*\nHost web\n HostName 10.0.0.5\n",
         {{"b", "Host web\n User fromb\n"},
          {"a", "Host jumped\n ProxyJump bastion\n Port 2200\nHost web\n Port 2201\n"}},
         {"jumped", "web"}},
        {"a path relative to ~/.ssh, before any block", "Include t/one\nHost a\n", {{"one", "Port 2202\n"}}, {"a"}},
        {"inside a Host block",
         "Host web\n HostName 10.0.0.5\n Include t/inner\n Port 1\nHost x\n",
         {{"inner", "Port 7\nHost *\n User inc\nHost y\n User uy\n"}},
         {"web", "x"},
         "y"},
        {"the block around it goes on after it",
         "Host a b\n Include t/inner\n User after\nHost b\n User ub\n",
         {{"inner", "Host c\n Port 2203\n"}},
         {"a", "b"},
         "c"},
        {"a glob matching nothing", "Include t/none* ~/.ssh/t/nothing\nHost a\n User ua\n", {}, {"a"}},
        {"nested, with a Match of the host",
         "Include t/n1\nHost b\n",
         {{"n1", "Host a\n Include t/n2\n"}, {"n2", "User deep\nMatch host a\n Port 2300\n"}},
         {"a", "b"}},
        {"inside a Match block",
         "Match originalhost b\n Include t/m\nHost a\nHost b\n",
         {{"m", "Port 2400\nHost *\n User um\n"}},
         {"a", "b"}},
        {"matches in byte order", "Include t/*\nHost a\n", {{"a", "Port 2205\n"}, {"B", "Port 2206\n"}}, {"a"}},
        {"a folder among the matches", "Include t/*\nHost a\n", {{"dir/", ""}, {"f", "User uf\n"}}, {"a"}},
        // ssh reads such a block only for a host the block around the Include line holds for.
        {"a Host block of a file included under another Host",
         "Host web\n HostName 10.0.0.5\n Include t/inner\nHost b\n",
         {{"inner", "Host inc\n HostName 10.0.0.8\n User incuser\nHost web\n User w\n"}},
         {"web", "b"},
         "inc"},
        {"the same under Host *", "Host *\n Include t/inner\nHost b\n",
         {{"inner", "Host inc\n HostName 10.0.0.8\n User incuser\n"}}, {"inc", "b"}},
        {"the same under a Host of its alias", "Host inc\n Include t/inner\n",
         {{"inner", "Host inc\n HostName 10.0.0.8\n"}}, {"inc"}},
    };
    const QString home = QDir::homePath();
    const QString folder = home + "/.ssh/t";
    const QString file = home + "/.ssh/include-test-config";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const auto& [name, bytes] : c.files) {
            if (name.endsWith('/')) {
                ASSERT_TRUE(QDir().mkpath(folder + "/" + name));
                continue;
            }
            QFile out(folder + "/" + name);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(c.config);
        }
        SSHConfigIncludes includes(home, 1 << 20);
        SSHConfigFile::Reader reader;
        reader.setIncludeFiles([&](const QString& word) { return includes.files(word); });
        reader.add(c.config);
        reader.finish();
        EXPECT_FALSE(reader.namesInclude());
        EXPECT_EQ(includes.unread(), QStringList());
        const QList<SSHServer> servers = reader.servers();
        QStringList names;
        for (const SSHServer& s : servers) names << s.name;
        EXPECT_EQ(names, c.aliases);
        expectSshGivesTheirValues(ssh, file, servers);
        if (!c.neverApplied.isEmpty()) {
            EXPECT_EQ(sshReads(ssh, file, c.neverApplied).values.value("hostname"), c.neverApplied);
        }
    }
    QDir(folder).removeRecursively();
    QFile::remove(file);
}

// ssh gives up on the whole file when Include lines nest past 16 levels, which a file that includes
// itself always does, however many times: the reader says so in ssh's words, lists nothing, and
// follows no more than the 17 levels ssh reads, whatever the fan-out.
TEST(SSHConfigFile, IncludeLinesSshGivesUpOnEndTheReadingAtOnce) {
    const QString ssh = Tools::system().ssh;
    if (ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    const QString home = QDir::homePath();
    const QString folder = home + "/.ssh/t";
    const QString file = home + "/.ssh/include-depth-config";
    const QByteArray hosts = "Host a\n HostName 10.0.0.5\n";
    QList<QPair<QString, QByteArray>> chain16, chain17;
    for (int level = 1; level <= 17; ++level) {
        const QByteArray next = "Include t/l" + QByteArray::number(level + 1) + "\n";
        const QByteArray name = "l" + QByteArray::number(level);
        chain17 << qMakePair(QString(name), level < 17 ? next : QByteArray("Host deep\n"));
        if (level <= 16) chain16 << qMakePair(QString(name), level < 16 ? next : QByteArray("Host deep\n"));
    }
    struct Case {
        const char* name;
        QByteArray config;
        QList<QPair<QString, QByteArray>> files;  // under ~/.ssh/t
        bool refused;
        QStringList aliases;
    };
    const Case cases[] = {
        {"the file includes itself", "Include include-depth-config\n" + hosts, {}, true, {}},
        {"three times on one line", "Include include-depth-config include-depth-config include-depth-config\n" + hosts,
         {}, true, {}},
        {"ten Include lines", QByteArray("Include include-depth-config\n").repeated(10) + hosts, {}, true, {}},
        {"included files that each include their folder", "Include t/*\n" + hosts,
         {{"1", "Include t/*\nHost one\n"}, {"2", "Include t/*\nHost two\n"}, {"3", "Include t/*\n"}}, true, {}},
        {"17 levels", "Include t/l1\n" + hosts, chain17, true, {}},
        {"16 levels, as deep as ssh reads", "Include t/l1\n" + hosts, chain16, false, {"deep", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const auto& [name, bytes] : c.files) {
            QFile out(folder + "/" + name);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(c.config);
        }
        SSHConfigIncludes includes(home, 1 << 20);
        int looked = 0;
        SSHConfigFile::Reader reader;
        reader.setIncludeFiles([&](const QString& word) {
            ++looked;
            return includes.files(word);
        });
        reader.add(c.config);
        reader.finish();
        QStringList names;
        for (const SSHServer& s : reader.servers()) names << s.name;
        EXPECT_EQ(names, c.aliases);
        const std::optional<SSHConfigFile::Refusal> refusal = reader.refusal();
        EXPECT_EQ(refusal.has_value(), c.refused);
        // One Include word looked at per level on the way down, as ssh goes depth first.
        EXPECT_LE(looked, 17);
        const SshReading said = sshReads(ssh, file, "a");
        EXPECT_EQ(said.accepted, !c.refused);
        if (!c.refused) continue;
        ASSERT_TRUE(refusal);
        EXPECT_TRUE(refusal->readsNothing);
        EXPECT_EQ(refusal->line, 1);
        EXPECT_TRUE(SSHConfigFile::refusalText(*refusal).contains("Too many recursive configuration includes"));
        // ssh's own answer, told as a whole-file refusal in its words.
        ProcessRun run = ProcessRunner::system()->run(ssh, {"-G", "-F", file, "--", "a"}, 10000);
        const std::optional<SSHConfigVerdict> verdict = SSHConfigVerdict::fromRun(file, run);
        ASSERT_TRUE(verdict);
        const std::optional<SSHConfigFile::Refusal> told = SSHConfigFile::refusalFrom(reader, verdict);
        ASSERT_TRUE(told);
        EXPECT_TRUE(told->readsNothing);
        EXPECT_EQ(told->line, 1);
    }
    QDir(folder).removeRecursively();
    QFile::remove(file);
}

// Included files that are no cycle can still fan out beyond any reading (each of 16 levels naming
// the next three times): the budget counts every file read with a cost of its own, so the reading
// ends and names what it left; and a reading cancelled from another thread stops at once.
TEST(SSHConfigFile, AFanOutEndsAtTheBudgetAndACancelledReadingStopsAtOnce) {
    QTemporaryDir home;
    const QString folder = home.path() + "/.ssh";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int level = 1; level <= 16; ++level) {
        QFile out(folder + "/f" + QString::number(level));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const QByteArray next = "f" + QByteArray::number(level + 1);
        out.write(level < 16 ? "Include " + next + " " + next + " " + next + "\nHost *\n User u\n" : "Host leaf\n");
    }
    const QByteArray config = "Include f1\nHost a\n";
    constexpr qint64 kBudget = 64 * 1024;
    SSHConfigIncludes includes(home.path(), kBudget);
    int read = 0;
    SSHConfigFile::Reader reader;
    reader.setIncludeFiles([&](const QString& word) {
        const QList<QByteArray> files = includes.files(word);
        read += int(files.size());
        return files;
    });
    reader.add(config);
    reader.finish();
    EXPECT_LE(read, kBudget / SSHConfigIncludes::kFileCost);
    EXPECT_FALSE(includes.unread().isEmpty());
    QStringList names;
    for (const SSHServer& s : reader.servers()) names << s.name;
    EXPECT_EQ(names, (QStringList{"leaf", "a"}));

    std::atomic<bool> cancelled{false};
    int after = 0;
    SSHConfigIncludes again(home.path(), kBudget);
    SSHConfigFile::Reader stopped;
    stopped.setCancel(&cancelled);
    stopped.setIncludeFiles([&](const QString& word) {
        if (cancelled) ++after;
        cancelled = true;  // as a quit would, from the first file on
        return again.files(word);
    });
    stopped.add(config);
    stopped.finish();
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(stopped.servers().isEmpty());
}

// Pattern blocks that give a field hardly any alias gets would cost every alias all of them: the
// reading does a fixed amount of work per byte of the file and says where it left the rest. Blocks
// an alias passes once it has what they give cost nothing, however many.
TEST(SSHConfigFile, PatternBlocksAskNoMoreWorkOfEachAliasThanTheFileSizeAllows) {
    struct Case {
        const char* name;
        QByteArray block;  // repeated after the aliases
        bool inPart;
    };
    const Case cases[] = {
        {"blocks no alias matches", "Host zz*\n User x\n", true},
        {"blocks every alias matches", "Host *\n User x\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray config;
        for (int i = 0; i < 4000; ++i) config += "Host a" + QByteArray::number(i) + "\n";
        config += c.block.repeated(4000);
        SSHConfigFile::Reader reader;
        reader.add(config);
        reader.finish();
        const QList<SSHServer> servers = reader.servers();
        EXPECT_EQ(reader.tooManyPatterns(), c.inPart);
        EXPECT_EQ(servers.size() < 4000, c.inPart);
        if (!servers.isEmpty()) {
            EXPECT_EQ(servers.first().user, c.inPart ? loginName() : "x");
        }
    }
}

// ssh names a keyword behind a byte-order mark as if the keyword were wrong; the notice says the
// line starts with bytes nobody sees, in either language.
TEST(SSHConfigFile, ALineBehindAByteOrderMarkIsSaidToStartWithInvisibleBytes) {
    using Reason = SSHConfigFile::Refusal::Reason;
    const QString mark(QChar(0xFEFF));
    const SSHConfigFile::Refusal refusals[] = {
        {Reason::sshSaid, 0, {}, "/home/u/.ssh/inc line 1: Bad configuration option: " + mark + "host"},
        {Reason::unknownOption, 3, mark + "host", {}},
    };
    for (const SSHConfigFile::Refusal& refusal : refusals) {
        for (const char* language : {"en", "pl"}) {
            const ScopedLanguage scoped(language);
            const QString text = SSHConfigFile::refusalText(refusal);
            EXPECT_TRUE(text.contains("EF BB BF")) << text.toStdString();
            EXPECT_FALSE(text.contains(mark));
        }
        const ScopedLanguage english("en");
        EXPECT_TRUE(SSHConfigFile::refusalText(refusal).contains("the line starts with invisible bytes"));
    }
}

// Included files are read only as regular files, within one budget; what was not read is named.
TEST(SSHConfigFile, IncludedFilesThatAreNoRegularFileOrTooLargeAreNamedUnread) {
    QTemporaryDir home;
    const QString folder = home.path() + "/.ssh";
    ASSERT_TRUE(QDir().mkpath(folder + "/d"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/d/b-pipe").constData(), 0600), 0);  // never opened to wait
    for (const char* name : {"a", "c"}) {
        QFile out(folder + "/d/" + name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray("Host ") + name + "\n" + QByteArray(100, '#') + "\n");
    }
    QStringList seen;
    SSHConfigIncludes includes(home.path(), 150, [&](const QString& path, QByteArrayView) { seen << path; });
    EXPECT_EQ(includes.pattern("d/*"), folder + "/d/*");
    EXPECT_EQ(includes.pattern("~/x"), home.path() + "/x");
    EXPECT_EQ(includes.pattern("/etc/x"), "/etc/x");
    const QList<QByteArray> read = includes.files("d/*");
    ASSERT_EQ(read.size(), 1);
    EXPECT_TRUE(read[0].startsWith("Host a\n"));
    EXPECT_EQ(seen, QStringList{folder + "/d/a"});
    EXPECT_EQ(includes.unread(), (QStringList{folder + "/d/b-pipe", folder + "/d/c"}));  // c is past the budget
}

// What ssh says of a private copy is told in terms of the user's file: its escapes read back, its
// line moved past the new block, a long answer cut between words.
TEST(SSHConfigFile, SshsWordsOnTheAppendAreToldInTheUsersTerms) {
    const struct {
        const char* said;
        const char* shown;
    } words[] = {
        {"Bad port '22\\303\\251'", "Bad port '22\xC3\xA9'"},
        {"Bad port '22\\351'", "Bad port '22\\xE9'"},
        {"Bad port '\\342\\200\\234x\\351'", "Bad port '\xE2\x80\x9Cx\\xE9'"},
        {"a \\ b \\12", "a \\ b \\12"},
    };
    for (const auto& w : words)
        EXPECT_EQ(SSHConfigFile::sshWords(QString::fromUtf8(w.said)), QString::fromUtf8(w.shown));

    EXPECT_EQ(SSHConfigFile::cutAtWord("alpha beta gamma", 12), "alpha beta…");
    EXPECT_EQ(SSHConfigFile::cutAtWord("alpha beta gamma", 16), "alpha beta gamma");
    EXPECT_EQ(SSHConfigFile::cutAtWord("alphabetagamma", 5), "alpha…");

    const SSHServer s(QUuid::createUuid(), "new", "10.0.0.1", "u", 22, "", "Dev", "", false);
    const std::optional<qsizetype> none;
    const struct {
        const char* name;
        QByteArray old;
        QList<std::optional<qsizetype>> lines;  // of the candidate, from 1
    } files[] = {
        {"before the defaults",
         "Host a\n Port 2x\nHost *\n User u\n",
         {1, 2, none, none, none, none, none, none, none, none, 3, 4}},
        {"at the start", "Host *\n User u\n", {none, none, none, none, none, none, none, 1, 2}},
        {"at the end without a line feed", "Host a\n Port 2x", {1, 2, none, none, none, none, none, none}},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const QByteArray candidate = SSHConfigFile::withHostBlock(f.old, s);
        ASSERT_EQ(candidate.count('\n'), f.lines.size());
        for (qsizetype i = 0; i < f.lines.size(); ++i)
            EXPECT_EQ(SSHConfigFile::userLine(f.old, candidate, i + 1), f.lines[i]) << i + 1;
    }
}

// A line ssh stops at for some hosts only refuses the file for the user when every host of it
// reaches the line; one host that passes it keeps it a line of the others.
TEST(SSHConfigFile, ALineEveryHostOfTheFileStopsAtIsToldAsTheirRefusal) {
    const struct {
        const char* config;
        bool everyServer;
    } cases[] = {
        {"Host a\nHost !old \"\"\n", true},
        {"Host a old\nHost !old \"\"\n", false},
        {"Host *.lan\n IgnoreUnknown foo\nHost a\n Foo 1\n", true},
        {"Host *.lan\n IgnoreUnknown foo\nHost a db.lan\n Foo 1\n", false},
        {"Match originalhost a\n IgnoreUnknown foo\nHost a\n Foo 1\n", false},
        {"Match !localuser nobody-here\n IgnoreUnknown foo\nHost a\n Foo 1\n", false},
    };
    ScopedLanguage english("en");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        SSHConfigFile::Reader reader;
        reader.add(c.config);
        reader.finish();
        const std::optional<SSHConfigFile::Refusal> refusal = reader.refusal();
        EXPECT_EQ(refusal.has_value(), c.everyServer);
        if (!refusal) continue;
        EXPECT_TRUE(refusal->everyServer);
        EXPECT_FALSE(reader.refusedForSomeHostsOnly(refusal->line));
        EXPECT_TRUE(SSHConfigFile::refusalText(*refusal).contains("for every host of the file (line " +
                                                                  QString::number(refusal->line)));
    }
}

TEST(SSHConfigFile, SshsAnswerOnAFileIsReadFromItsOutput) {
    using Complaint = SSHConfigVerdict::Complaint;
    const auto run = [](ProcessRun::Outcome outcome, int status, const QString& output) {
        ProcessRun r;
        r.outcome = outcome;
        r.exitStatus = status;
        r.output = output;
        return r;
    };
    const QString end = "c: terminating, 1 bad configuration options\n";
    struct Case {
        const char* name;
        ProcessRun run;
        std::optional<SSHConfigVerdict> verdict;
    };
    const Case cases[] = {
        {"read", run(ProcessRun::Outcome::Exited, 0, "Pseudo-terminal will not be allocated\nuser root\nport 22\n"),
         SSHConfigVerdict{}},
        {"a bad value", run(ProcessRun::Outcome::Exited, 255, "c line 2: unsupported option \"maybe\".\n" + end),
         SSHConfigVerdict{true, {Complaint{2, "unsupported option \"maybe\""}}}},
        {"a keyword", run(ProcessRun::Outcome::Exited, 255, "c: line 4: Bad configuration option: tag\n" + end),
         SSHConfigVerdict{true, {Complaint{4, "Bad configuration option: tag"}}}},
        {"the reason on a line before",
         run(ProcessRun::Outcome::Exited, 255, "Unsupported Match attribute foo\nc line 2: Bad Match condition\n" + end),
         SSHConfigVerdict{true, {Complaint{2, "Unsupported Match attribute foo; Bad Match condition"}}}},
        {"an included file",
         run(ProcessRun::Outcome::Exited, 255, "/home/u/.ssh/more line 3: Bad configuration option: x\n" + end),
         SSHConfigVerdict{true, {Complaint{0, "/home/u/.ssh/more line 3: Bad configuration option: x"}}}},
        {"two lines", run(ProcessRun::Outcome::Exited, 255, "c line 2: invalid time value.\nc: line 5: Bad configuration option: x\n" + end),
         SSHConfigVerdict{true, {Complaint{2, "invalid time value"}, Complaint{5, "Bad configuration option: x"}}}},
        {"no file", run(ProcessRun::Outcome::Exited, 255, "Can't open user config file c: No such file or directory\n"),
         std::nullopt},
        // ssh gives up on the whole file at once, with no line: it reads nothing of it.
        {"Include too deep",
         run(ProcessRun::Outcome::Exited, 255, "c line 1: Bad configuration option: x\nToo many recursive configuration includes\n"),
         SSHConfigVerdict{true,
                          {Complaint{1, "Bad configuration option: x"},
                           Complaint{0, "Too many recursive configuration includes", true}}}},
        {"a file others may write",
         run(ProcessRun::Outcome::Exited, 255, "Bad owner or permissions on /home/u/.ssh/config\n"),
         SSHConfigVerdict{true, {Complaint{0, "Bad owner or permissions on /home/u/.ssh/config", true}}}},
        // An included file ssh cannot open ends its reading for every host.
        {"a complaint without a line",
         run(ProcessRun::Outcome::Exited, 255, "Can't open user config file /home/u/.ssh/in: Permission denied\n" + end),
         SSHConfigVerdict{true, {Complaint{0, "Can't open user config file /home/u/.ssh/in: Permission denied", true}}}},
        {"a reason without a line",
         run(ProcessRun::Outcome::Exited, 255, "Unsupported Match attribute foo\n" + end),
         SSHConfigVerdict{true, {Complaint{0, "Unsupported Match attribute foo"}}}},
        {"timed out", run(ProcessRun::Outcome::TimedOut, -1, ""), std::nullopt},
        {"not started", run(ProcessRun::Outcome::FailedToStart, -1, ""), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SSHConfigVerdict::fromRun("c", c.run), c.verdict) << c.name;
}

// ssh's verdict decides whether the file is refused; the reader's own wording is kept where both
// name the same line, and a line ssh stops at for some hosts only is no refusal of the file.
TEST(SSHConfigFile, TheRefusalShownJoinsSshsVerdictAndTheReading) {
    using Reason = SSHConfigFile::Refusal::Reason;
    const SSHConfigVerdict read{};
    const auto refusedAt = [](qsizetype line) { return SSHConfigVerdict{true, {{line, "words"}}}; };
    struct Case {
        const char* name;
        QByteArray config;
        std::optional<SSHConfigVerdict> verdict;
        qsizetype line;  // 0: not refused
        Reason reason;
    };
    const Case cases[] = {
        {"ssh reads what the reader would refuse", "Host a\n Frobnicate 1\n", read, 0, Reason::unknownOption},
        {"ssh refuses a value the reader does not check", "Host a\n Compression maybe\n", refusedAt(2), 2, Reason::sshSaid},
        {"both at the same line", "Host a\n Frobnicate 1\n", refusedAt(2), 2, Reason::unknownOption},
        {"ssh at another line", "Host a\n Port 0\n Frobnicate 1\n", refusedAt(3), 3, Reason::sshSaid},
        {"a keyword one host's IgnoreUnknown names", "Host a\n IgnoreUnknown foo\n Foo 1\n", refusedAt(3), 0,
         Reason::unknownOption},
        {"no answer: the reader", "Host a\n Frobnicate 1\n", std::nullopt, 2, Reason::unknownOption},
        {"no answer, nothing the reader sees", "Host a\n Compression maybe\n", std::nullopt, 0, Reason::sshSaid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SSHConfigFile::Reader reader;
        reader.add(c.config);
        reader.finish();
        const std::optional<SSHConfigFile::Refusal> refusal = SSHConfigFile::refusalFrom(reader, c.verdict);
        EXPECT_EQ(refusal.value_or(SSHConfigFile::Refusal{}).line, c.line);
        if (refusal) {
            EXPECT_EQ(refusal->reason, c.reason);
        }
    }
}

// A Match exec block depends on the connection and applies to no host; the hosts it would give a
// value they have no other are named, as ssh may read them otherwise. Match host and user are
// settled by the file.
TEST(SSHConfigFile, HostsAMatchOfTheConnectionCouldChangeAreNamed) {
    SSHConfigFile::Reader reader;
    reader.add(
        "Host a\n HostName a.example\nHost b\n User ub\n Port 2200\nHost c\n User uc\n"
        "Match host a.example,b\n User m\n Port 2\nMatch exec true\n IdentitiesOnly yes\n"
        "Match exec \"test -x /x\" !user uc\n Port 2\nMatch all\n Port 2300\n");
    reader.finish();
    QStringList undecided;
    const QList<SSHServer> servers = reader.servers(nullptr, &undecided);
    EXPECT_EQ(fieldsOf(servers), (QStringList{"a|a.example|m|2||Dev", "b|b|ub|2200||Dev", "c|c|uc|2300||Dev"}));
    EXPECT_EQ(undecided, QStringList());  // c's user rules the exec block out
    SSHConfigFile::Reader exec;
    exec.add("Host a\nHost b\n Port 2\nMatch exec true\n Port 3\n");
    exec.finish();
    undecided.clear();
    exec.servers(nullptr, &undecided);
    EXPECT_EQ(undecided, QStringList{"a"});
    ScopedLanguage english("en");
    EXPECT_TRUE(SSHConfigFile::undecidedHostsText({"a", "c"}).contains("(a, c)"));

    // The local user and the name ssh is given are known, so those blocks leave nothing undecided.
    SSHConfigFile::Reader known;
    known.add("Host a\nHost b\nMatch localuser " + loginName().toUtf8() +
              "\n User m\nMatch !originalhost b\n Port 2\n");
    known.finish();
    undecided.clear();
    EXPECT_EQ(fieldsOf(known.servers(nullptr, &undecided)), (QStringList{"a|a|m|2||Dev", "b|b|m|22||Dev"}));
    EXPECT_EQ(undecided, QStringList());
}

// With CanonicalDomains ssh may look a host up under another name before it reads the file again:
// those hosts are named, as ssh would not be asked by name then.
TEST(SSHConfigFile, HostsACanonicalLookupCouldChangeAreNamed) {
    const struct {
        const char* config;
        QStringList named;
    } cases[] = {
        {"CanonicalDomains example.com\nHost app\n CanonicalizeHostname yes\nHost db\nHost web\n CanonicalizeHostname "
         "no\n"
         "Host *\n CanonicalizeHostname always\n",
         {"app", "db"}},
        {"Host app\n CanonicalizeHostname yes\n", {}},  // no domains: only the second reading, which is followed
        {"CanonicalDomains example.com\nHost app\n", {}},
        // Under "yes" ssh looks no proxied host up; under "always" it does.
        {"CanonicalDomains example.com\nHost app\n ProxyJump bastion\nHost db\n ProxyCommand none\nHost web\n "
         "ProxyCommand ssh -W %h:%p b\n CanonicalizeHostname always\nHost *\n CanonicalizeHostname yes\n",
         {"db", "web"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        SSHConfigFile::Reader reader;
        reader.add(c.config);
        reader.finish();
        reader.servers();
        EXPECT_EQ(reader.canonicalNameHosts(), c.named);
    }
    ScopedLanguage english("en");
    EXPECT_TRUE(SSHConfigFile::canonicalNameHostsText({"app", "db"}).contains("CanonicalDomains"));
    EXPECT_TRUE(SSHConfigFile::canonicalNameHostsText({"app", "db"}).contains("(app, db)"));
}

// ssh refuses a file at a keyword it does not know; one the importer takes for ssh's own but ssh
// does not would hide that, and one it misses would call a good file refused.
TEST(SSHConfigFile, EveryKeywordTakenForSshsOwnIsKnownToSsh) {
    const QString ssh = Tools::system().ssh;
    if (ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    // Added after OpenSSH 9.2, Debian 12's.
    const QStringList newer{"channeltimeout", "obscurekeystroketiming", "refuseconnection", "tag", "warnweakcrypto"};
    QTemporaryDir folder;
    const QString file = folder.filePath("config");
    QByteArray config;
    for (const QString& keyword : SSHConfigKeywords::all())
        if (!newer.contains(keyword)) config += keyword.toUtf8() + " x\n";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(config);
    out.close();
    const ProcessRun run = ProcessRunner::system()->run(ssh, {"-G", "-F", file, "--", "h"}, 10000);
    EXPECT_FALSE(run.output.contains("Bad configuration option")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(" line 1: ")) << run.output.toStdString();  // ssh did read the lines
    for (const QString& keyword : newer) EXPECT_TRUE(SSHConfigKeywords::isKnown(keyword.toUtf8()));
    EXPECT_FALSE(SSHConfigKeywords::isKnown("frobnicate"));
    EXPECT_FALSE(SSHConfigKeywords::isKnown("hostfoo"));
}

// A word that begins with U+FEFF keeps it, so a new server of such a name reads back as written.
TEST(SSHConfigFile, AWordBeginningWithAByteOrderMarkKeepsIt) {
    for (const QString& name : {QString(QChar(0xFEFF)), QChar(0xFEFF) + QString("web"), QString(2, QChar(0xFEFF)) + "x"}) {
        const SSHServer s = configServer(name, QChar(0xFEFF) + QString("h.example"), "u", 2222);
        EXPECT_FALSE(SSHConfigFile::validationError(s));
        const QList<SSHServer> back = SSHConfigFile::parse("Host " + name.mid(1) + "x\n" + SSHConfigFile::hostBlock(s));
        ASSERT_EQ(back.size(), 2);
        EXPECT_EQ(back[1].name, name);
        EXPECT_EQ(back[1].host, s.host);
        EXPECT_EQ(back[1].port, 2222);
        EXPECT_EQ(SSHConfigFile::splitLine(QChar(0xFEFF) + QString("Host x")).value_or(SSHConfigFile::Line{}).keyword,
                  QChar(0xFEFF) + QString("host"));
    }
}

// ssh takes "me@box" as user me at box: such a block never applies, so it is no server.
TEST(SSHConfigFile, UserAtHostAliasesAreLeftOutAndNamed) {
    SSHConfigFile::Reader reader;
    reader.add("Host me@box web you@box\n User u\nHost me@box\n Port 2\n");
    reader.finish();
    ASSERT_EQ(reader.servers().size(), 1);
    EXPECT_EQ(reader.servers()[0].name, "web");
    EXPECT_EQ(reader.userAtHostAliases(), (QStringList{"me@box", "you@box"}));
    EXPECT_FALSE(reader.refusal());
}

TEST(SSHConfigFile, ImportRulesForValuesSshWouldRefuseOrDefault) {
    struct Case { QString text; qint64 port; QString user; };
    const Case cases[] = {
        {"Host a\n Port abc\n", 22, loginName()}, {"Host a\n Port 0\n", 22, loginName()},
        {"Host a\n Port -4\n", 22, loginName()},  {"Host a\n Port 70000\n", 70000, loginName()},
        {"Host a\n Port https\n", 443, loginName()}, {"Host a\n Port \" 2222\"\n", 2222, loginName()},
        {"Host a\n User x\n", 22, "x"},
    };
    for (const Case& c : cases) {
        const QList<SSHServer> servers = SSHConfigFile::parse(c.text);
        ASSERT_EQ(servers.size(), 1) << c.text.toStdString();
        EXPECT_EQ(servers[0].port, c.port) << c.text.toStdString();
        EXPECT_EQ(servers[0].user, c.user) << c.text.toStdString();
        EXPECT_EQ(servers[0].host, "a");
    }
    EXPECT_TRUE(SSHConfigFile::parse("Host *\n User x\nHost *.corp\n").isEmpty());
    EXPECT_TRUE(SSHConfigFile::parse("Host code\n HostName SSH.GitHub.COM\n").isEmpty());
    EXPECT_TRUE(SSHConfigFile::parse("").isEmpty());
}

TEST(SSHConfigFile, PatternsMatchLikeSsh) {
    EXPECT_TRUE(SSHConfigFile::matchesPattern("web.example.net", "*.example.net"));
    EXPECT_TRUE(SSHConfigFile::matchesPattern("10.0.0.7", "10.0.0.?"));
    EXPECT_FALSE(SSHConfigFile::matchesPattern("example.net", "*.example.net"));
    EXPECT_FALSE(SSHConfigFile::matchesPattern("MyBox", "mybox"));  // ssh compares case-sensitively
    const auto servers = SSHConfigFile::parse("Host *.lan !bad.lan\n User lan\nHost box.lan bad.lan\n");
    ASSERT_EQ(servers.size(), 2);
    EXPECT_EQ(servers[0].user, "lan");
    EXPECT_EQ(servers[1].user, loginName());  // negated in the first block
}

TEST(SSHConfigFile, GlobCasesAsSshHasThem) {
    struct Case {
        const char* host;
        const char* pattern;
        bool matches;
    } const cases[] = {
        {"web", "*", true},
        {"", "*", true},
        {"", "?", false},
        {"ab", "a?", true},
        {"a", "a?", false},
        {"abc", "a*c", true},
        {"abcbc", "a*bc", true},
        {"abcbd", "a*bc", false},
        {"a.b.c", "*.*", true},
        {"abc", "**c", true},
        {"abc", "a**", true},
        {"xaybzc", "*a*b*c", true},
        {"xaybz", "*a*b*c", false},
        {"a,b", "a,b", true},  // a comma is a plain character on a Host line
        {"a", "a,b", false},
        {"b", "a,b", false},
        {"!a", "!a", true},  // negation belongs to the Host line, not to the pattern
    };
    for (const Case& c : cases)
        EXPECT_EQ(SSHConfigFile::matchesPattern(c.host, c.pattern), c.matches) << c.host << " ~ " << c.pattern;

    // Negation on the Host line: one negated match rules the alias out of that block, a negated
    // pattern alone selects nothing.
    const auto servers = SSHConfigFile::parse(
        "Host *.lan !db?.lan\n User lan\nHost !web.lan\n Port 2200\nHost web.lan db1.lan dbx.lan\n");
    ASSERT_EQ(servers.size(), 3);
    EXPECT_EQ(byName(servers, "web.lan").user, "lan");
    EXPECT_EQ(byName(servers, "web.lan").port, 22);
    EXPECT_EQ(byName(servers, "db1.lan").user, loginName());
    EXPECT_EQ(byName(servers, "dbx.lan").user, loginName());
}

// Backtracking over every "*" made these patterns take seconds to forever; the match now takes
// at most (host + 1) x (pattern + 1) steps.
TEST(SSHConfigFile, StarPatternsStayLinear) {
    const QString longHost = QString(40, 'a') + 'b';
    const QString patterns[] = {"*a*a*a*a*a*a*c", "*a*a*a*a*a*a*a*a*c", "a*a*a*a*a*a*a*a*", "*a*a*a*a*a*a*a*ab"};
    for (const QString& pattern : patterns) {
        qsizetype steps = 0;
        const bool matched = SSHConfigFile::matchesPattern(longHost, pattern, &steps);
        EXPECT_EQ(matched, !pattern.endsWith('c')) << pattern.toStdString();
        EXPECT_LE(steps, (longHost.size() + 1) * (pattern.size() + 1)) << pattern.toStdString();
    }

    const QString config = "Host " + longHost + "\nHost *a*a*a*a*a*a*c\n User x\nHost *a*a*a*a*a*a*a*a*c\n Port 2\n";
    QElapsedTimer timer;  // a far bound only: the exponential match took 39 s here
    timer.start();
    const auto servers = SSHConfigFile::parse(config);
    EXPECT_LT(timer.elapsed(), scaledWaitMs(1000));
    ASSERT_EQ(servers.size(), 1);
    EXPECT_EQ(servers[0].name, longHost);
    EXPECT_EQ(servers[0].user, loginName());
    EXPECT_EQ(servers[0].port, 22);
}

TEST(SSHConfigFile, ValidationRefusesWhatWouldBreakTheFile) {
    EXPECT_FALSE(SSHConfigFile::validationError(configServer("vps", "203.0.113.5", "root", 22)));
    EXPECT_FALSE(SSHConfigFile::validationError(configServer("my-vps.1", "host.example", "deploy", 65535, "~/.ssh/my key")));
    const SSHServer bad[] = {
        configServer("vps", "h", "root", 70000),
        configServer("vps", "h", "root", 65536),
        configServer("vps", "h", "john\n-doe", 22),
        configServer("*", "h", "root", 22),
        configServer("my vps", "h", "root", 22),
        configServer("vps", "h\nProxyCommand x", "root", 22),
        configServer("vps\nHost *", "h", "root", 22),
        configServer("vps", "h", "root\r", 22),
        configServer("a,b", "h", "root", 22),
        configServer("!a", "h", "root", 22),
        configServer("vps", "-oProxyCommand=x", "root", 22),
        configServer("vps", "h", "a\tb", 22),
        configServer("vps", "h", "root", 22, "~/.ssh/k\nUser evil"),
        configServer("vps", "h", "root", 22, "a\"b"),
        // ssh takes one "=" after the keyword as a separator: these would name prod and admin.
        configServer("=prod", "h", "root", 22),
        configServer("vps", "=h", "root", 22),
        configServer("vps", "h", "=admin", 22),
        configServer("vps", "h", "us%er", 22),
    };
    for (const SSHServer& s : bad)
        EXPECT_TRUE(SSHConfigFile::validationError(s)) << (s.name + "|" + s.host + "|" + s.user).toStdString();
    // What the form stores only (no Host block) is refused alike where ssh would refuse it on its
    // command line; an odd host ssh takes stays.
    for (const SSHServer& s : {configServer("vps", "127.0.0.7$(>f)", "root", 22), configServer("vps", "h`id`", "root", 22),
                               configServer("vps", "a,b", "root", 22), configServer("vps", "h", "u;id", 22),
                               configServer("vps", "h", "u$(id)", 22), configServer("vps", "h{1,2}", "root", 22)}) {
        const std::optional<QString> error = SSHConfigFile::storageError(s);
        EXPECT_TRUE(error && error->contains("ssh")) << (s.host + "|" + s.user).toStdString();
    }
    EXPECT_FALSE(SSHConfigFile::storageError(configServer("vps", "h*st!~x", "u@corp", 22)));
    // The user as ssh's own check of a command-line user takes it, the rule said where it refuses.
    for (const char* language : {"en", "pl"}) {
        const ScopedLanguage scoped(language);
        for (const QString& user : {QString("CORP\\alice"), QString("machine$"), QString("tsh12b x"), QString("CORP\\tsh12b")})
            EXPECT_FALSE(SSHConfigFile::storageError(configServer("vps", "h", user, 22))) << user.toStdString();
        for (const QString& user : {QString("a -b"), QString("ab\\"), QString("-l"), QString("a;b")}) {
            const std::optional<QString> error = SSHConfigFile::storageError(configServer("vps", "h", user, 22));
            ASSERT_TRUE(error) << user.toStdString();
            EXPECT_TRUE(error->contains(sshUserRuleText())) << error->toStdString();
        }
        // user@host typed as the host: ssh would log in as what stands before the last "@".
        const std::optional<QString> atHost = SSHConfigFile::storageError(configServer("vps", "x@tsh12b@127.0.0.1", "root", 22));
        ASSERT_TRUE(atHost);
        EXPECT_EQ(*atHost, userInHostText());
    }
    const ScopedLanguage english("en");
    EXPECT_TRUE(userInHostText().contains("put the user in its own field"));
    // ssh reads an alias with "@" as user@host: refused as a name, not blamed on another block.
    const std::optional<QString> aliasError = SSHConfigFile::validationError(configServer("*", "h", "root", 22));
    ASSERT_TRUE(aliasError);
    EXPECT_EQ(SSHConfigFile::validationError(configServer("me@vps", "h", "root", 22)), aliasError);
}

// A user goes through ssh's own check only where it goes on ssh's command line. One only the file
// gives goes through the alias, which ssh reads itself: it never blocks a save (an edit of the
// notes), whatever ssh would say of it on its command line. One appended goes through its alias
// too, written so that ssh reads it back unchanged (a control character would end the file's line).
// One typed for a server of the list alone, or typed over the file's, meets ssh's rule.
TEST(SSHConfigFile, AUserIsCheckedOnlyWhereItGoesOnTheCommandLine) {
    const ScopedLanguage english("en");
    const struct {
        const char* user;
        bool appended;  // Add with the append
        bool listed;    // Add without it, or the file's user edited into it
    } cases[] = {
        {"deploy", true, true},     {"CORP\\alice", true, true}, {"o'brien", true, false}, {"ab\\", true, false},
        {"john -doe", true, false}, {"-l", true, false},         {"a\"b", true, false},    {"a\tb", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        SSHServer fromFile = configServer("ob", "127.0.0.1", c.user, 2200);
        SSHConfigHosts::noteFileValues(fromFile);
        fromFile.notes = "a note";
        EXPECT_FALSE(SSHConfigFile::storageError(fromFile)) << SSHConfigFile::storageError(fromFile)->toStdString();
        SSHServer typedOver = configServer("ob", "127.0.0.1", "root", 2200);
        SSHConfigHosts::noteFileValues(typedOver);
        typedOver.user = c.user;
        const SSHServer added = configServer("ob", "127.0.0.1", c.user, 2200);
        for (const SSHServer& listed : {typedOver, added}) {
            const std::optional<QString> error = SSHConfigFile::storageError(listed);
            EXPECT_EQ(!error, c.listed);
            if (error && !QString(c.user).contains('\t')) {
                EXPECT_TRUE(error->contains(sshUserRuleText())) << error->toStdString();
            }
        }
        EXPECT_EQ(!SSHConfigFile::validationError(added), c.appended);
        if (!c.appended) continue;
        const QString block = SSHConfigFile::hostBlock(added);
        EXPECT_EQ(SSHConfigFile::parse(block).value(0).user, c.user) << block.toStdString();
        if (Tools::system().ssh.isEmpty()) continue;
        QTemporaryDir dir;
        QFile file(dir.path() + "/config");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(block.toUtf8());
        file.close();
        const ProcessRun run =
            ProcessRunner::system()->run(Tools::system().ssh, {"-G", "-F", file.fileName(), "--", "ob"}, 10000);
        EXPECT_TRUE(run.output.contains("\nuser " + QString(c.user) + "\n")) << run.output.toStdString();
    }
}

TEST(SSHConfigFile, HostBlockTextAndItsReading) {
    const SSHServer s = configServer("vps", "203.0.113.5", "deploy", 2222, "/home/u/.ssh/my key");
    const QString block = SSHConfigFile::hostBlock(s);
    EXPECT_EQ(block, "\n# Dodane przez Tolvane\nHost vps\n    HostName 203.0.113.5\n    User deploy\n    Port 2222\n"
                     "    IdentityFile \"/home/u/.ssh/my key\"\n    IdentitiesOnly yes");
    EXPECT_EQ(SSHConfigFile::hostBlock(configServer("v", "h", "root", 22)),
              "\n# Dodane przez Tolvane\nHost v\n    HostName h\n    User root\n    Port 22\n    IdentitiesOnly yes");
    // Two appends in a row read back as two servers with their own values.
    const auto back = SSHConfigFile::parse(block + SSHConfigFile::hostBlock(configServer("w", "h2", "u2", 23)));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].identityFile, "/home/u/.ssh/my key");
    EXPECT_EQ(back[1].host, "h2");
    EXPECT_EQ(back[1].port, 23);

    // Users ssh takes that its reading of a line would take apart are written quoted, and ssh reads
    // them back as they are.
    for (const QString& user : {QString("CORP\\alice"), QString("machine$"), QString("tsh12b x"), QString("a#b")}) {
        const SSHServer withUser = configServer("v", "h", user, 22);
        EXPECT_FALSE(SSHConfigFile::validationError(withUser)) << user.toStdString();
        const QString one = SSHConfigFile::hostBlock(withUser);
        EXPECT_EQ(SSHConfigFile::parse(one).value(0).user, user) << one.toStdString();
        if (Tools::system().ssh.isEmpty()) continue;
        QTemporaryDir dir;
        QFile file(dir.path() + "/config");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(one.toUtf8());
        file.close();
        const ProcessRun run = ProcessRunner::system()->run(Tools::system().ssh, {"-G", "-F", file.fileName(), "--", "v"}, 10000);
        EXPECT_TRUE(run.output.contains("\nuser " + user + "\n")) << run.output.toStdString();
    }

    // Paths ssh would read otherwise unquoted come back as written.
    for (const QString& path : {QString("=key"), QString("~/.ssh/=k"), QString("a\\b"), QString("#k"), QString("it's")}) {
        const QString one = SSHConfigFile::hostBlock(configServer("v", "h", "root", 22, path));
        EXPECT_EQ(SSHConfigFile::parse(one).value(0).identityFile, path) << one.toStdString();
    }
}

TEST(SSHConfigFile, APercentInTheHostIsWrittenAsSshReadsItBack) {
    const QString block = SSHConfigFile::hostBlock(configServer("v", "h%h%%x", "root", 22));
    EXPECT_TRUE(block.contains("\n    HostName h%%h%%%%x\n")) << block.toStdString();
    EXPECT_EQ(SSHConfigFile::parse(block).value(0).host, "h%h%%x");
}

TEST(SSHConfigFile, TheNewBlockGoesBeforeTheDefaultsAndTheFileEndsWithALineFeed) {
    const SSHServer s = configServer("vps", "h", "u", 2222);
    const QByteArray block = SSHConfigFile::hostBlock(s).toUtf8();  // begins with its empty line
    const QByteArray body = block.mid(1) + "\n";
    struct Case { const char* name; QByteArray config; QByteArray expected; };
    const Case cases[] = {
        {"no file", "", block + "\n"},
        {"no final line feed", "Host a\n  User x", "Host a\n  User x" + block + "\n"},
        {"ends with a line feed", "Host a\n", "Host a\n" + block + "\n"},
        {"a pattern is no default", "Host *.example\n  User x\n", "Host *.example\n  User x\n" + block + "\n"},
        {"defaults last, their comment kept with them",
         "Host a\n  User x\n\n# defaults\n# for all\nHost *\n  User shared\n  Port 2200",
         "Host a\n  User x\n\n" + body + "\n# defaults\n# for all\nHost *\n  User shared\n  Port 2200\n"},
        {"no empty line above", "Host a\n  User x\nHost * !b\n  Port 1\n",
         "Host a\n  User x\n" + block + "\n\nHost * !b\n  Port 1\n"},
        {"a Match block", "Host a\nMatch exec \"true\"\n  User m\nHost *\n",
         "Host a\n" + block + "\n\nMatch exec \"true\"\n  User m\nHost *\n"},
        {"defaults first", "Host *\n  ServerAliveInterval 30\n", body + "\nHost *\n  ServerAliveInterval 30\n"},
        {"\"=\" and tabs", "Host=a\n\tHost\t*\n", "Host=a\n" + block + "\n\n\tHost\t*\n"},
    };
    for (const Case& c : cases) {
        const QByteArray out = SSHConfigFile::withHostBlock(c.config, s);
        EXPECT_EQ(out, c.expected) << c.name;
        const QList<SSHServer> read = SSHConfigFile::parse(QString::fromUtf8(out));
        const SSHServer back = byName(read, "vps");
        EXPECT_EQ(back.user, "u") << c.name;
        EXPECT_EQ(back.port, 2222) << c.name;
    }
}

TEST(SSHConfigFile, SshsReadingOfTheAliasIsComparedWithTheFields) {
    const SSHServer s = configServer("vps", "Web.Example", "deploy", 2222);
    const QString same = "user deploy\nhostname web.example\nport 2222\nidentityfile ~/.ssh/id_rsa\n";
    EXPECT_FALSE(SSHConfigFile::resolvedDifference(same, s));
    // Warnings on the same stream are passed over.
    EXPECT_FALSE(SSHConfigFile::resolvedDifference("Pseudo-terminal will not be allocated\n" + same, s));
    struct Case { QString output; QString names; };
    const Case cases[] = {
        {"user shared\nhostname web.example\nport 2222\n", "shared"},
        {"user deploy\nhostname web.example\nport 22\n", "22"},
        {"user deploy\nhostname other\nport 2222\n", "other"},
        {"user deploy\nport 2222\n", "HostName"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> why = SSHConfigFile::resolvedDifference(c.output, s);
        ASSERT_TRUE(why) << c.output.toStdString();
        EXPECT_TRUE(why->contains(c.names)) << why->toStdString();
    }
}
