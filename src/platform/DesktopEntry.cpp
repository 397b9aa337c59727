/*
 * Reads the main group of an entry text into a hash of raw values and interprets them only when
 * asked. parse() goes line by line and skips what it cannot use; the reading methods look a key up
 * and mostly pass its value through unescape(). Undoing escapes this late lets list() still tell
 * an escaped semicolon from a separator.
 */
#include "platform/DesktopEntry.h"

#include "platform/DesktopExec.h"

namespace {

// Key names are letters, digits and "-", with an optional "[locale]" after them.
bool isKey(const QString& key) {
    qsizetype i = 0;
    while (i < key.size() && (key[i].isLetterOrNumber() || key[i] == u'-') && key[i].unicode() < 128) ++i;
    if (i == 0) return false;
    if (i == key.size()) return true;
    // After the name only one closed, non-empty bracket pair may follow: "Name[pl]" passes,
    // "Name[]" and "Name[a]b" do not.
    return key[i] == u'[' && key.endsWith(u']') && key.size() > i + 2 && key.indexOf(u'[', i + 1) < 0 &&
           key.indexOf(u']') == key.size() - 1;
}

}  // namespace

QString DesktopEntry::unescape(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // Both characters are consumed together, so two backslashes and an n give one backslash
        // and an n, not a line break.
        const QChar next = value[++i];
        if (next == u's') out += u' ';
        else if (next == u'n') out += u'\n';
        else if (next == u't') out += u'\t';
        else if (next == u'r') out += u'\r';
        else if (next == u'\\') out += u'\\';
        else {
            // Not a string escape: left for whoever reads the value further (Exec's quoting).
            out += c;
            out += next;
        }
    }
    return out;
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& text) {
    DesktopEntry entry;
    bool inMain = false, sawMain = false;
    for (const QByteArray& bytes : text.split('\n')) {
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            // Any header ends the group before it; the main group counts the first time only.
            inMain = !sawMain && line == u"[Desktop Entry]";
            sawMain = sawMain || inMain;
            continue;
        }
        if (!inMain) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        if (!isKey(key)) continue;
        // A repeated key replaces the earlier value, so the last line counts.
        entry.m_values.insert(key, line.mid(eq + 1).trimmed());
    }
    if (!sawMain) return std::nullopt;
    return entry;
}

QString DesktopEntry::string(const QString& key) const { return unescape(m_values.value(key)); }

QString DesktopEntry::localeString(const QString& key, const QString& locale) const {
    // lang_COUNTRY.ENCODING@MODIFIER: the encoding never takes part in the match.
    QString rest = locale;
    QString modifier;
    // The modifier is cut off before the encoding, because it stands behind it:
    // "sr_RS.UTF-8@latin" leaves sr, RS and latin, and tries sr_RS@latin, sr_RS, sr@latin, then
    // sr.
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
        modifier = rest.mid(at + 1);
        rest.truncate(at);
    }
    if (const qsizetype dot = rest.indexOf(u'.'); dot >= 0) rest.truncate(dot);
    const QString lang = rest.section(u'_', 0, 0);
    const QString country = rest.contains(u'_') ? rest.section(u'_', 1) : QString();
    QStringList tried;
    if (!country.isEmpty() && !modifier.isEmpty()) tried << lang + u'_' + country + u'@' + modifier;
    if (!country.isEmpty()) tried << lang + u'_' + country;
    if (!modifier.isEmpty()) tried << lang + u'@' + modifier;
    if (!lang.isEmpty()) tried << lang;
    for (const QString& suffix : tried) {
        const QString localized = key + u'[' + suffix + u']';
        // Presence decides, not content: a translation that is there but empty still wins over the
        // plain key.
        if (m_values.contains(localized)) return string(localized);
    }
    return string(key);
}

QStringList DesktopEntry::list(const QString& key) const {
    const QString value = m_values.value(key);
    QStringList items;
    QString item;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Escapes are taken in pairs, so a semicolon after two backslashes still separates. The
        // value "a\;b;c;" gives "a;b" and "c".
        if (value[i] == u'\\' && i + 1 < value.size()) {
            // "\;" is a semicolon of the item; the other escapes are undone with the item.
            if (value[i + 1] == u';') item += u';';
            else item += value.mid(i, 2);
            ++i;
        } else if (value[i] == u';') {
            items << unescape(item);
            item.clear();
        } else {
            item += value[i];
        }
    }
    // The last item needs no semicolon after it; where there is one, this adds an empty item that
    // the next line removes.
    items << unescape(item);
    items.removeAll(QString());
    return items;
}

bool DesktopEntry::boolean(const QString& key) const { return m_values.value(key) == u"true"; }

QString DesktopEntry::program() const {
    const QString fromExec = DesktopExec::program(exec());
    // For "python3 /opt/x/main.py" the name is python3, which says nothing about the application,
    // so TryExec is asked instead.
    if (!fromExec.isEmpty() && !DesktopExec::startsOtherPrograms(fromExec)) return fromExec;
    // TryExec is a plain path or name, not a command line.
    const QString fromTry = string(QStringLiteral("TryExec")).section(u'/', -1);
    if (!fromTry.isEmpty() && !DesktopExec::startsOtherPrograms(fromTry)) return fromTry;
    return {};
}
