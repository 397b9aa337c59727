#pragma once

#include "core/Localization.h"

#include <QList>
#include <optional>
#include <QString>

// A message kept in both languages with its arguments already put in, worded in the interface
// language each time it is read. An engine stores this instead of a worded QString, so a status
// or error made before a language switch reads in the new language after it. Any thread.
struct LocalizedText {
    QString pl;
    QString en;

    // The same words in both languages (a name, outside text).
    static LocalizedText same(const QString& text) { return {text, text}; }

    QString current() const { return locDirect(pl, en); }

    // QString::arg on both wordings.
    template <typename... Args>
    LocalizedText arg(const Args&... args) const {
        return {pl.arg(args...), en.arg(args...)};
    }

    LocalizedText operator+(const LocalizedText& other) const { return {pl + other.pl, en + other.en}; }

    // The wordings joined by `separator`, language by language.
    static LocalizedText join(const QList<LocalizedText>& parts, const QString& separator) {
        LocalizedText joined;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0) {
                joined.pl += separator;
                joined.en += separator;
            }
            joined.pl += parts[i].pl;
            joined.en += parts[i].en;
        }
        return joined;
    }

    friend bool operator==(const LocalizedText&, const LocalizedText&) = default;
};

// The current wording of an optional message.
inline std::optional<QString> currentText(const std::optional<LocalizedText>& text) {
    if (!text) return std::nullopt;
    return text->current();
}
