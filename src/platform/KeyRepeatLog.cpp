#include "platform/KeyRepeatLog.h"

#include <algorithm>

namespace {
// Copies that never come (a screen reader may keep a key for itself) leave their presses behind.
constexpr size_t kUnmatchedLimit = 256;
}  // namespace

void KeyRepeatLog::pressed(quint32 keycode, quint64 time, quint64 window, bool reachesProgram) {
    Key& key = m_keys[keycode];
    const bool repeat = (m_withoutRelease && key.down) || (key.releasedAt && *key.releasedAt == time);
    key.down = true;
    if (!reachesProgram) return;
    key.unmatched.push_back({time, window, repeat});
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
    const auto found = std::find_if(presses.begin(), presses.end(), [time](const Press& p) { return p.time == time; });
    if (found == presses.end()) return std::nullopt;
    const Press press = *found;
    presses.erase(std::remove_if(presses.begin(), found + 1,
                                 [&press](const Press& p) { return p.window == press.window; }),
                  found + 1);
    return press.repeat;
}

std::optional<bool> KeyRepeatLog::takeOldest(quint32 keycode, quint64 window) {
    const auto it = m_keys.find(keycode);
    if (it == m_keys.end()) return std::nullopt;
    std::deque<Press>& presses = it->unmatched;
    const auto found =
        std::find_if(presses.begin(), presses.end(), [window](const Press& p) { return p.window == window; });
    if (found == presses.end()) return std::nullopt;
    const bool repeat = found->repeat;
    presses.erase(found);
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
