#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// One line of /proc/<pid>/stat: "pid (name) state parent group session ...". The name is the
// program's, in parentheses, and may itself hold spaces and ')': it ends at the line's last ')'.
// Fields are numbered as proc(5) numbers them, the state being the 3rd; a line cut short has
// fewer, and asking for one it lacks gives none.
class ProcStat {
public:
    enum Field {
        state = 3,
        parent = 4,
        group = 5,
        session = 6,
        userTicks = 14,
        systemTicks = 15,
        startTicks = 22,
        residentPages = 24,
    };

    // None without a name in parentheses.
    static std::optional<ProcStat> parse(const QByteArray& line);

    // The number before the name; none when there is none.
    std::optional<qint64> pid() const;
    QByteArray name() const { return m_name; }
    // The state letter (R, S, Z, ...): none when the field is missing or not one character.
    std::optional<char> stateLetter() const;
    // A numeric field from the 4th on; none when the line lacks it or it is no number.
    std::optional<qint64> number(int field) const;
    // The same for a field no process has negative (ticks, counts).
    std::optional<quint64> count(int field) const;

private:
    QByteArray m_pid;
    QByteArray m_name;
    QList<QByteArray> m_fields;  // from the state on
};
