/*
 * Turns a failed ssh run on a candidate config into a message about the user's own file.
 * appendRefusalText first rules out a UTF-16 file, then takes the first complaint that
 * SSHConfigVerdict found in the run, and falls back to ssh's raw answer when no complaint carries
 * a line number. userLine maps the complaint's line from the candidate to the old file by
 * comparing the two texts, so both must be the exact bytes of that attempt.
 */
#include "ssh/SSHConfigAppendRefusal.h"

#include "core/Localization.h"
#include "platform/ProcessRunner.h"
#include "ssh/SSHConfigCheck.h"

#include <QStringDecoder>

#include <utility>

namespace SSHConfigFile {

namespace {

constexpr qsizetype kReasonLength = 300;

bool isOctal(QChar c) { return c >= '0' && c <= '7'; }

// The bytes of one run of escapes, as text: UTF-8 where it is, the other bytes named.
QString bytesText(const QByteArray& bytes) {
    // A byte-order mark ssh names stays (the decoder would drop one at the start).
    QStringDecoder strict(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString whole = strict.decode(bytes);
    // One invalid byte sends the whole run down the bytewise path: C3 A9 E9 becomes
    // "\xC3\xA9\xE9", not "é\xE9".
    if (!strict.hasError()) return whole;
    QString out;
    for (const char byte : bytes) {
        if (uchar(byte) < 0x80) out += QChar(uchar(byte));
        else out += QStringLiteral("\\x") + QString::number(uchar(byte), 16).toUpper().rightJustified(2, '0');
    }
    return out;
}

// Offset where the 1-based line begins, or -1 when the text has too few line feeds.
qsizetype lineStart(const QByteArray& text, qsizetype line) {
    qsizetype at = 0;
    for (qsizetype n = 1; n < line && at >= 0; ++n) {
        at = text.indexOf('\n', at);
        if (at >= 0) ++at;
    }
    return at;
}

}  // namespace

QString sshWords(const QString& text) {
    QString out;
    // Neighbouring escapes are gathered before decoding, since one character may span several:
    // "\303\251" gives C3 A9, then "é".
    QByteArray run;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool escape = text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) && isOctal(text[i + 2]) &&
                            isOctal(text[i + 3]);
        if (escape) {
            run += char(text.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
            continue;
        }
        if (!run.isEmpty()) out += bytesText(std::exchange(run, {}));
        out += text[i];
    }
    if (!run.isEmpty()) out += bytesText(run);
    return out;
}

QString cutAtWord(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    // The text is longer than the limit here, so text[cut] is a valid index.
    qsizetype cut = limit;
    while (cut > 0 && !text[cut].isSpace()) --cut;
    if (cut == 0) cut = limit;  // one word longer than the limit
    return text.left(cut).trimmed() + QStringLiteral("…");
}

bool startsAsUtf16(QByteArrayView bytes) { return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"); }

std::optional<qsizetype> userLine(const QByteArray& old, const QByteArray& candidate, qsizetype line) {
    // The candidate is the old file with the block put in at `p`, the first byte where they part,
    // and a line feed added at the end when the old file had none.
    qsizetype p = 0;
    while (p < old.size() && p < candidate.size() && old[p] == candidate[p]) ++p;
    qsizetype inserted = candidate.size() - old.size();
    // The added final line feed lies outside the block unless the block went at the very end,
    // where p equals old.size().
    if (!old.isEmpty() && !old.endsWith('\n') && p < old.size()) --inserted;
    const qsizetype start = lineStart(candidate, line);
    if (start < 0) return std::nullopt;
    if (start < p) return line;
    if (start < p + inserted) return std::nullopt;
    return line - candidate.mid(p, inserted).count('\n');
}

QString appendRefusalText(const QString& candidatePath, const QByteArray& old, const QByteArray& candidate,
                          const ProcessRun& run) {
    const QString refused = locDirect("ssh odrzucił nowy ~/.ssh/config; plik nie został zmieniony. ",
                                      "ssh refused the new ~/.ssh/config; the file was not changed. ");
    if (startsAsUtf16(old))
        return refused + locDirect("~/.ssh/config jest zapisany w UTF-16, którego ssh nie czyta; zapisz go jako UTF-8.",
                                   "~/.ssh/config is saved as UTF-16, which ssh does not read; save it as UTF-8.");
    const std::optional<SSHConfigVerdict> verdict = SSHConfigVerdict::fromRun(candidatePath, run);
    if (verdict && !verdict->complaints.isEmpty() && verdict->complaints.first().line > 0) {
        const SSHConfigVerdict::Complaint& first = verdict->complaints.first();
        const QString words = cutAtWord(first.words, kReasonLength);
        if (const std::optional<qsizetype> line = userLine(old, candidate, first.line))
            return refused + locDirect("Wiersz %1 pliku ~/.ssh/config: %2", "Line %1 of ~/.ssh/config: %2")
                                 .arg(QString::number(*line), words);
        return refused + locDirect("Nowy wpis: %1", "The new entry: %1").arg(words);
    }
    QString reason = run.output.trimmed();
    if (reason.isEmpty()) reason = run.error;
    // Done before the cut, so the limit counts the shorter name and cannot split the candidate's
    // path.
    reason.replace(candidatePath, QStringLiteral("~/.ssh/config"));
    return refused + cutAtWord(sshWords(reason), kReasonLength);
}

}  // namespace SSHConfigFile
