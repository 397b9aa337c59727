/*
 * Keeps refused key combinations in one hash guarded by a mutex, with a separate entry for each
 * keyboard group, so that lookups, inserts and the comparison of two groups each see a consistent
 * table.
 */
#include "platform/HeldCombinations.h"

std::optional<qint32> HeldCombinations::status(quint32 keysym, quint16 modifiers, int group) const {
    std::lock_guard guard(m_lock);
    const auto it = m_held.constFind(keyOf(keysym, modifiers, group));
    if (it == m_held.constEnd()) return std::nullopt;
    return *it;
}

void HeldCombinations::note(quint32 keysym, quint16 modifiers, int group, qint32 status) {
    std::lock_guard guard(m_lock);
    if (group != kEveryGroup) {
        m_held.insert(keyOf(keysym, modifiers, group), status);
        return;
    }
    // A refusal that holds for every group becomes four entries, so status() needs no wildcard
    // lookup.
    for (int g = 0; g < kGroups; ++g) m_held.insert(keyOf(keysym, modifiers, g), status);
}

void HeldCombinations::forget(quint32 keysym, quint16 modifiers, int group) {
    std::lock_guard guard(m_lock);
    m_held.remove(keyOf(keysym, modifiers, group));
}

void HeldCombinations::clear() {
    std::lock_guard guard(m_lock);
    m_held.clear();
}

bool HeldCombinations::differs(int group, int otherGroup) const {
    std::lock_guard guard(m_lock);
    const quint64 groupBits = 0x3;
    for (auto it = m_held.constBegin(); it != m_held.constEnd(); ++it) {
        const int at = int(it.key() & groupBits);
        if (at != (group & 0x3) && at != (otherGroup & 0x3)) continue;
        // The same combination in the other group: comparing 0 with 1, a key ending in 0 looks for
        // the one ending in 1. Differing statuses don't count, only a missing entry.
        const quint64 other = (it.key() & ~groupBits) | quint64(at == (group & 0x3) ? otherGroup & 0x3 : group & 0x3);
        if (!m_held.contains(other)) return true;
    }
    return false;
}
