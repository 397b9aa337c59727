#include "platform/KeyRepeatLog.h"

namespace {
// Copies that never come (a screen reader may keep a key for itself) leave their presses behind.
constexpr size_t kUnmatchedLimit = 256;
}  // namespace

void KeyRepeatLog::pressed(quint32 keycode, quint64 time) {
    Key& key = m_keys[keycode];
    const bool repeat = key.down || (key.releasedAt && *key.releasedAt == time);
    key.down = true;
    key.unmatched.push_back({time, repeat});
    if (key.unmatched.size() > kUnmatchedLimit) key.unmatched.pop_front();
}

void KeyRepeatLog::released(quint32 keycode, quint64 time) {
    Key& key = m_keys[keycode];
    key.down = false;
    key.releasedAt = time;
}

std::optional<bool> KeyRepeatLog::pressAt(quint32 keycode, quint64 time) {
    const auto it = m_keys.find(keycode);
    if (it == m_keys.end()) return std::nullopt;
    std::deque<Press>& presses = it->unmatched;
    for (auto p = presses.begin(); p != presses.end(); ++p) {
        if (p->time != time) continue;
        const bool repeat = p->repeat;
        presses.erase(presses.begin(), p + 1);
        return repeat;
    }
    return std::nullopt;
}

std::optional<bool> KeyRepeatLog::takeOldest(quint32 keycode) {
    const auto it = m_keys.find(keycode);
    if (it == m_keys.end() || it->unmatched.empty()) return std::nullopt;
    const bool repeat = it->unmatched.front().repeat;
    it->unmatched.pop_front();
    return repeat;
}

bool KeyRepeatLog::repeatsAfterRelease(quint32 keycode, quint64 time) const {
    const auto it = m_keys.constFind(keycode);
    if (it == m_keys.constEnd()) return false;
    for (const Press& p : it->unmatched)
        if (p.time == time && p.repeat) return true;
    return false;
}

void KeyRepeatLog::forgetHeld() {
    for (Key& key : m_keys) key.down = false;
}
