#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <concepts>
#include <utility>
#include <variant>

// The text of a clipboard entry. Reads as a QString; held as one, or, once compacted(), as UTF-8
// where that is smaller: a long history holds a hundred thousand entries' beginnings, and copied
// text is mostly ASCII, which UTF-8 keeps in half the bytes. A compact text is decoded on each
// read (a card's few hundred characters); the texts in transit (a copy, a whole entry read back)
// stay as they were given, so reading them costs nothing.
class ClipboardText {
public:
    ClipboardText() = default;
    ClipboardText(QString text) : m_text(std::move(text)) {}
    // Anything a QString is made from (literals, QLatin1StringView, QStringView).
    template <typename T>
        requires std::constructible_from<QString, T&&> && (!std::same_as<std::remove_cvref_t<T>, QString>)
                 && (!std::same_as<std::remove_cvref_t<T>, ClipboardText>)
    ClipboardText(T&& text) : m_text(QString(std::forward<T>(text))) {}

    // The same text held as UTF-8 when that takes fewer bytes (otherwise unchanged).
    ClipboardText compacted() const;
    bool isCompact() const { return std::holds_alternative<QByteArray>(m_text); }

    QString toString() const;
    operator QString() const { return toString(); }

    bool isNull() const;
    bool isEmpty() const;
    qsizetype size() const;  // in UTF-16 units, as QString counts
    QByteArray toUtf8() const;
    QString trimmed() const { return toString().trimmed(); }
    QString left(qsizetype n) const { return toString().left(n); }
    bool startsWith(QLatin1StringView prefix) const;
    bool contains(const QString& needle, Qt::CaseSensitivity cs = Qt::CaseSensitive) const {
        return toString().contains(needle, cs);
    }
    bool contains(QLatin1StringView needle, Qt::CaseSensitivity cs = Qt::CaseSensitive) const {
        return toString().contains(needle, cs);
    }

    // Equal texts are equal whichever way each is held.
    friend bool operator==(const ClipboardText& a, const ClipboardText& b);
    friend bool operator==(const ClipboardText& a, const QString& b) { return a.toString() == b; }
    friend bool operator==(const ClipboardText& a, QLatin1StringView b) { return a.toString() == b; }
    friend bool operator==(const ClipboardText& a, const char* b) { return a.toString() == QString::fromUtf8(b); }

private:
    std::variant<QString, QByteArray> m_text;  // UTF-16, or UTF-8 once compacted
};
