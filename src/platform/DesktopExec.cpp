/*
 * Takes an Exec line apart without a shell. words() and expand() both undo the string escapes
 * first and then let splitWords() undo the quoting; program() builds on words() to find the
 * started file. expand() fills in targets and entry facts only after the splitting, so a space or
 * quote in a file name cannot break an argument in two.
 */
#include "platform/DesktopExec.h"

#include "platform/DesktopEntry.h"

#include <QSet>

namespace {

// Words as the format quotes them: double quotes with backslash escapes inside, and (as the
// desktop's own launchers accept) single quotes and backslashes outside.
std::optional<QStringList> splitWords(const QString& line) {
    QStringList words;
    QString word;
    // Kept apart from the text of the word, so that an empty pair of quotes still counts as a
    // word.
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"') {
            inWord = true;
            for (++i;; ++i) {
                if (i >= line.size()) return std::nullopt;
                if (line[i] == u'"') break;
                // Steps onto the escaped character and copies it unexamined, so an escaped double
                // quote does not end the quoting.
                if (line[i] == u'\\' && i + 1 < line.size()) ++i;
                word += line[i];
            }
        } else if (c == u'\'') {
            inWord = true;
            const qsizetype end = line.indexOf(u'\'', i + 1);
            if (end < 0) return std::nullopt;
            // Text in single quotes is copied as it stands, backslashes included.
            word += line.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == u'\\') {
            if (i + 1 >= line.size()) return std::nullopt;
            word += line[++i];
            inWord = true;
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            // Only a blank outside quotes ends a word, so neighbouring pieces join: a"b c"d is the
            // one word "ab cd". Several blanks in a row add nothing.
            if (inWord) words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words << word;
    return words;
}

}  // namespace

std::optional<QStringList> DesktopExec::words(const QString& exec) { return splitWords(DesktopEntry::unescape(exec)); }

QString DesktopExec::program(const QString& exec) {
    const std::optional<QStringList> all = words(exec);
    if (!all) return {};
    const auto fileName = [](const QString& word) { return word.section(u'/', -1); };
    qsizetype at = 0;
    if (at < all->size() && fileName(all->at(at)) == u"env") {
        ++at;
        while (at < all->size() && (all->at(at).contains(u'=') || all->at(at).startsWith(u'-'))) ++at;
    }
    // A line with nothing but "env" and its settings runs past the end here and names no program.
    return at < all->size() ? fileName(all->at(at)) : QString();
}

bool DesktopExec::startsOtherPrograms(const QString& program) {
    static const QSet<QString> names = {"sh",   "bash", "dash", "zsh",     "env",  "python", "python3", "perl",
                                        "ruby", "java", "node", "flatpak", "snap", "wine",   "mono"};
    return names.contains(program) || program.startsWith(u"python3.");
}

std::optional<QStringList> DesktopExec::expand(const QString& exec, const QStringList& targets,
                                               const EntryFacts& facts) {
    const std::optional<QStringList> words = splitWords(DesktopEntry::unescape(exec));
    if (!words) return std::nullopt;
    QStringList argv;
    for (const QString& word : *words) {
        // Codes that stand for a list of arguments must be the whole argument.
        if (word == u"%F" || word == u"%U") {
            // Without targets this adds no argument at all, not an empty one.
            argv << targets;
            continue;
        }
        if (word == u"%i") {
            if (!facts.icon.isEmpty()) argv << QStringLiteral("--icon") << facts.icon;
            continue;
        }
        QString out;
        bool onlyCodes = true;  // an argument made of codes alone that give nothing is left out
        // The scan runs over the word and never over the result, so a target named "100%f.txt"
        // goes in unchanged.
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != u'%') {
                out += word[i];
                onlyCodes = false;
                continue;
            }
            // A lone percent sign at the end of a word is no code and makes the whole line
            // unusable.
            if (++i >= word.size()) return std::nullopt;
            switch (word[i].unicode()) {
            case '%': out += u'%'; onlyCodes = false; break;
            case 'f':
            case 'u':
                if (!targets.isEmpty()) out += targets.first();
                break;
            case 'c': out += facts.name; break;
            case 'k': out += facts.location; break;
            // No longer in use: dropped.
            case 'd': case 'D': case 'n': case 'N': case 'v': case 'm': break;
            default: return std::nullopt;  // %F, %U, %i inside a word, or a code the format does not know
            }
        }
        // Without targets "%f" disappears, while "--file=%f" stays as "--file=".
        if (!out.isEmpty() || !onlyCodes) argv << out;
    }
    if (argv.isEmpty() || argv.first().isEmpty()) return std::nullopt;
    return argv;
}
