#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

struct ProcessRun;

// Telling the user why ssh refused ~/.ssh/config with a new block in it, in terms of the user's
// own file: ssh read a private copy, whose name and line numbers mean nothing to the user.
namespace SSHConfigFile {

// ssh's words with its octal escapes ("\303\251", "\351") turned back into what they stand for:
// the characters of valid UTF-8, else each byte as "\xE9".
QString sshWords(const QString& text);
// At most `limit` characters, cut at the last white space before it, with "…" after the cut.
QString cutAtWord(const QString& text, qsizetype limit);
// True when the bytes begin with a UTF-16 byte-order mark (either byte order), which ssh reads as
// bytes of its first keyword.
bool startsAsUtf16(QByteArrayView bytes);
// The user's line of `old` that is line `line` of `candidate` (`old` with the new block put in
// one place); none for a line of the new block.
std::optional<qsizetype> userLine(const QByteArray& old, const QByteArray& candidate, qsizetype line);
// Why ssh refused the candidate, worded in the current language: the line of the user's file (or
// the new entry) and ssh's words, or ssh's whole answer with the user's file named.
QString appendRefusalText(const QString& candidatePath, const QByteArray& old, const QByteArray& candidate,
                          const ProcessRun& run);

}  // namespace SSHConfigFile
