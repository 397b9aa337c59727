// libFuzzer target: ~/.ssh/config as the reader takes it, in pieces cut anywhere.
#include "FuzzInput.h"
#include "ssh/SSHConfigFile.h"
#include "ssh/SSHConfigRefusal.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QUuid>

#include <cstdint>
#include <cstdlib>

namespace {

// Each input is read twice through readConfig, first as one piece and then cut into small ones,
// and the run aborts if the two Reading values differ. A Reading gathers what the reader answers
// after finish(), so the cuts must not show in any of it. The same bytes then go once, whole,
// through the host block writer and the line splitter.
struct Reading {
    QStringList servers;
    std::optional<SSHConfigFile::Refusal> refusal;
    QList<qsizetype> notUtf8Lines;
    QStringList userAtHost;
    bool include = false;
    bool utf8 = true;
    // Compares every member, so a field added here joins the whole-against-pieces check by itself.
    bool operator==(const Reading&) const = default;
};

Reading readConfig(QByteArrayView bytes, qsizetype pieceBytes) {
    SSHConfigFile::Reader reader;
    // Every Include names the file itself, within a budget: nesting, guards and the blocks that go
    // on after an included file meet every input.
    qsizetype budget = 1 << 16;
    // The budget is local to one reading, so both start from 65536: a 30000-byte input is included
    // twice, and the third Include gets nothing because 5536 is left. Words starting with x always
    // get nothing.
    reader.setIncludeFiles([&](const QString& word) -> QList<QByteArray> {
        if (word.startsWith('x') || budget < bytes.size()) return {};
        budget -= bytes.size();
        return {bytes.toByteArray()};
    });
    FuzzInput::inPieces(bytes, pieceBytes, [&](QByteArrayView piece) { reader.add(piece); });
    reader.finish();
    Reading out;
    QSet<QUuid> withoutUser;
    QStringList undecided;
    // The id is not put in the text, only whether withoutUser holds it.
    for (const SSHServer& s : reader.servers(&withoutUser, &undecided))
        out.servers << QStringList{s.name,         s.host,
                                   s.user,         QString::number(s.port),
                                   s.identityFile, QString::number(withoutUser.contains(s.id))}
                           .join('\x1f');
    out.servers << undecided;
    out.refusal = reader.refusal();
    if (out.refusal) {
        // The result is dropped: the call is here to run on fuzzed input.
        reader.refusedForSomeHostsOnly(out.refusal->line);
        SSHConfigFile::refusalText(*out.refusal);
    }
    out.notUtf8Lines = reader.notUtf8Lines();
    out.userAtHost = reader.userAtHostAliases();
    out.include = reader.namesInclude();
    out.utf8 = reader.isUtf8();
    if (!out.notUtf8Lines.isEmpty()) SSHConfigFile::notUtf8LinesText(out.notUtf8Lines);
    if (!out.userAtHost.isEmpty()) SSHConfigFile::userAtHostText(out.userAtHost);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzInput input(data, size);
    input.sameWholeAndInPieces(readConfig);
    const QByteArrayView bytes = input.bytes;
    // A new block goes in without touching any byte around it.
    const QByteArray config = bytes.toByteArray();
    const SSHServer server(QUuid(), "fuzz", "fuzz.example", "u", 2222, QString(), "Dev", QString(), true);
    const QByteArray written = SSHConfigFile::withHostBlock(config, server);
    if (written.size() < config.size()) std::abort();
    // The cut at 256 bytes may split a UTF-8 character, which fromUtf8 turns into a replacement
    // character.
    SSHConfigFile::splitLine(QString::fromUtf8(bytes.first(std::min<qsizetype>(bytes.size(), 256))));
    return 0;
}
