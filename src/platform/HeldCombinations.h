#pragma once

#include <QHash>
#include <QtGlobal>

#include <mutex>
#include <optional>

// Key combinations another client was found to hold, per keyboard group: the program's one memory
// of them, read by every grab it makes (the hot keys, the switcher's take-over, the quit keys).
// A window manager lets its grabs go for a moment while it reads a new keymap and grabs them
// again; a grab of ours tried in that moment would take its key for good. So a combination found
// held is not tried again when the keymap or the group changes, only once something shows the
// holder let go (another manager runs, its settings change, the user asks to look again).
// Combinations are X key symbols with core X modifier masks (lock bits left out). Any thread.
class HeldCombinations {
public:
    static constexpr int kGroups = 4;

    // The status the combination was refused with in `group`; none when it may be tried there.
    std::optional<qint32> status(quint32 keysym, quint16 modifiers, int group) const;
    // Found held in `group` (every group with kEveryGroup: a grab that does not tell groups apart).
    static constexpr int kEveryGroup = -1;
    void note(quint32 keysym, quint16 modifiers, int group, qint32 status);
    // Found ours, or free, in `group`.
    void forget(quint32 keysym, quint16 modifiers, int group);
    void clear();
    // Whether some combination is held in one of the groups and not in the other: a switch between
    // them changes what the program may grab.
    bool differs(int group, int otherGroup) const;

private:
    static quint64 keyOf(quint32 keysym, quint16 modifiers, int group) {
        return quint64(keysym) << 32 | quint64(modifiers) << 8 | quint64(group & 0x3);
    }
    mutable std::mutex m_lock;
    QHash<quint64, qint32> m_held;
};
