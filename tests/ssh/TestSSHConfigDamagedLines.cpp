#include "ssh/SSHConfigFile.h"
#include "support/LoginName.h"

#include <gtest/gtest.h>
#include <QStringList>

#include <algorithm>
#include <string>

// Pure reading, no processes: also built with the sanitizers (ctest ssh_readers_sanitized).

namespace {

QStringList damagedFields(const QList<SSHServer>& servers) {
    QStringList out;
    for (const SSHServer& s : servers) out << QStringList{s.name, s.host, s.user, QString::number(s.port)}.join('|');
    return out;
}

}  // namespace

// A Host or Match line with no argument or a quote left open, after a word that is not UTF-8 on
// that line or an earlier one: the line costs only itself, the readable hosts are read and the
// first line ssh stops at is named.
TEST(SSHConfigDamagedLines, AnOpenQuoteOrBareKeywordAfterBytesThatAreNotUtf8CostsOnlyItsLine) {
    using Reason = SSHConfigFile::Refusal::Reason;
    const QByteArray web = "Host web\n    HostName web.example.org\n\n";
    const QString me = loginName();
    const QString webFields = "web|web.example.org|" + me + "|22";
    struct Case {
        QByteArray bytes;
        QStringList servers;
        qsizetype refusedLine;
        Reason reason;
        QList<qsizetype> notUtf8Lines;
    };
    const Case cases[] = {
        {web + "Host caf\xe9 \"oops\n", {webFields}, 4, Reason::invalidQuotes, {}},
        {web + "Host caf\xe9 \"oops", {webFields}, 4, Reason::invalidQuotes, {}},
        {web + "Host caf\xe9\n  User u\nHost\n", {webFields}, 6, Reason::noArgument, {4}},
        {web + "  User \xe9\nMatch\n", {webFields}, 5, Reason::noArgument, {4}},
        {web + "Host a\xe9 b\nMatch\nHost c \"d\n", {webFields, "b|b|" + me + "|22"}, 5, Reason::noArgument, {4}},
        {"User \xe9\nHost\nHost web \"x\xe9\nMatch all \"\xe9\n" + web, {webFields}, 2, Reason::noArgument, {1}},
        {web + "IgnoreUnknown \xe9\nHost\n", {webFields}, 4, Reason::missingArgument, {4}},
    };
    for (const Case& c : cases) {
        for (const qsizetype pieceBytes : {qsizetype(1), qsizetype(3), qsizetype(1024)}) {
            SCOPED_TRACE(c.bytes.toHex().toStdString() + " in pieces of " + std::to_string(pieceBytes));
            SSHConfigFile::Reader reader;
            for (qsizetype at = 0; at < c.bytes.size(); at += pieceBytes)
                reader.add(QByteArrayView(c.bytes).sliced(at, std::min(pieceBytes, c.bytes.size() - at)));
            reader.finish();
            EXPECT_EQ(damagedFields(reader.servers()), c.servers);
            ASSERT_TRUE(reader.refusal());
            EXPECT_EQ(reader.refusal()->line, c.refusedLine);
            EXPECT_EQ(reader.refusal()->reason, c.reason);
            EXPECT_EQ(reader.notUtf8Lines(), c.notUtf8Lines);
        }
    }
}
