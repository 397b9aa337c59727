/*
 * Splits a stat line at its outermost parentheses and keeps the id, the name and the later fields
 * as raw bytes. Text becomes a number only when a reader asks, so one damaged field yields none
 * without spoiling the others.
 */
#include "platform/ProcStat.h"

std::optional<ProcStat> ProcStat::parse(const QByteArray& line) {
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    if (open < 0 || close < open) return std::nullopt;
    ProcStat stat;
    stat.m_pid = line.left(open).trimmed();
    // The line "7 (a) b) S 1" has its first '(' at 2 and last ')' at 7, so four bytes from 3 give
    // "a) b".
    stat.m_name = line.mid(open + 1, close - open - 1);
    const QByteArray rest = line.mid(close + 1).simplified();
    if (!rest.isEmpty()) stat.m_fields = rest.split(' ');
    return stat;
}

std::optional<qint64> ProcStat::pid() const {
    bool ok = false;
    const qint64 value = m_pid.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<char> ProcStat::stateLetter() const {
    const QByteArray field = m_fields.value(0);
    return field.size() == 1 ? std::optional<char>(field.at(0)) : std::nullopt;
}

std::optional<qint64> ProcStat::number(int field) const {
    // The list starts at field 3, so field 14 sits at index 11.
    if (field <= state || field - state >= m_fields.size()) return std::nullopt;
    bool ok = false;
    const qint64 value = m_fields.at(field - state).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<quint64> ProcStat::count(int field) const {
    if (field <= state || field - state >= m_fields.size()) return std::nullopt;
    bool ok = false;
    const quint64 value = m_fields.at(field - state).toULongLong(&ok);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}
