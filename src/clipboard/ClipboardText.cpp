#include "clipboard/ClipboardText.h"

#include <algorithm>

ClipboardText ClipboardText::compacted() const {
    const QString* wide = std::get_if<QString>(&m_text);
    // A null text stays null: compact bytes could not tell it from an empty one.
    if (!wide || wide->isNull()) return *this;
    QByteArray utf8 = wide->toUtf8();
    if (utf8.size() >= wide->size() * qsizetype(sizeof(QChar))) return *this;
    // A lone surrogate has no UTF-8 form (it would come back as U+FFFD): such a text stays as it is.
    if (std::any_of(wide->cbegin(), wide->cend(), [](QChar c) { return c.isSurrogate(); })
        && QString::fromUtf8(utf8) != *wide)
        return *this;
    utf8.squeeze();
    ClipboardText compact;
    compact.m_text = std::move(utf8);
    return compact;
}

QString ClipboardText::toString() const {
    if (const QString* wide = std::get_if<QString>(&m_text)) return *wide;
    return QString::fromUtf8(std::get<QByteArray>(m_text));
}

QByteArray ClipboardText::toUtf8() const {
    if (const QString* wide = std::get_if<QString>(&m_text)) return wide->toUtf8();
    return std::get<QByteArray>(m_text);
}

bool ClipboardText::isNull() const {
    const QString* wide = std::get_if<QString>(&m_text);
    return wide && wide->isNull();
}

bool ClipboardText::isEmpty() const {
    if (const QString* wide = std::get_if<QString>(&m_text)) return wide->isEmpty();
    return std::get<QByteArray>(m_text).isEmpty();
}

qsizetype ClipboardText::size() const {
    if (const QString* wide = std::get_if<QString>(&m_text)) return wide->size();
    // Every UTF-8 sequence but a continuation byte starts a character; four-byte ones are pairs.
    qsizetype units = 0;
    for (const char c : std::get<QByteArray>(m_text)) {
        const auto byte = uchar(c);
        if ((byte & 0xC0) != 0x80) ++units;
        if (byte >= 0xF0) ++units;
    }
    return units;
}

bool ClipboardText::startsWith(QLatin1StringView prefix) const {
    if (const QString* wide = std::get_if<QString>(&m_text)) return wide->startsWith(prefix);
    // ASCII prefixes read the same in UTF-8; others are decoded.
    const QByteArray& utf8 = std::get<QByteArray>(m_text);
    for (const char c : prefix)
        if (uchar(c) >= 0x80) return toString().startsWith(prefix);
    return utf8.startsWith(QByteArrayView(prefix.data(), prefix.size()));
}

bool operator==(const ClipboardText& a, const ClipboardText& b) {
    if (a.m_text.index() == b.m_text.index()) return a.m_text == b.m_text;
    return a.toString() == b.toString();
}
