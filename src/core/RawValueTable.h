#pragma once

#include <QList>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>

// An enumeration's cases and the strings they are stored as (UTF-8), read both ways.
// Declared as `constexpr auto kTable = rawValueTable<E>({{E::a, "a"}, {E::b, "b"}});`.
template <typename E, std::size_t N>
struct RawValueTable {
    struct Entry {
        E value;
        const char* raw;
    };
    std::array<Entry, N> entries;

    // An empty string for a value the table does not hold.
    QString raw(E value) const {
        for (const Entry& e : entries)
            if (e.value == value) return QString::fromUtf8(e.raw);
        return {};
    }
    std::optional<E> parse(const QString& raw) const {
        for (const Entry& e : entries)
            if (raw == QString::fromUtf8(e.raw)) return e.value;
        return std::nullopt;
    }
    // The cases in the table's order.
    QList<E> cases() const {
        QList<E> all;
        for (const Entry& e : entries) all.append(e.value);
        return all;
    }
};

template <typename E, std::size_t N>
constexpr RawValueTable<E, N> rawValueTable(const typename RawValueTable<E, N>::Entry (&entries)[N]) {
    RawValueTable<E, N> table{};
    for (std::size_t i = 0; i < N; ++i) table.entries[i] = entries[i];
    return table;
}
