#include "platform/KeyRepeatLog.h"

#include <algorithm>

namespace {
// A release is asked about when the program handles it, a few repeats after the display sent it at
// most; a held key repeats some 25 times a second.
constexpr size_t kRepeatedReleasesKept = 64;
}  // namespace

bool KeyRepeatLog::pressed(quint32 keycode, quint64 time) {
    Key& key = m_keys[keycode];
    const bool afterRelease = key.released && pressRepeatsRelease(keycode, key.releasedAt, keycode, time);
    const bool repeat = (m_withoutRelease && key.down) || afterRelease;
    if (afterRelease) {
        key.repeatedReleases.push_back(time);
        if (key.repeatedReleases.size() > kRepeatedReleasesKept) key.repeatedReleases.pop_front();
    }
    key.down = true;
    return repeat;
}

void KeyRepeatLog::released(quint32 keycode, quint64 time) {
    Key& key = m_keys[keycode];
    key.down = false;
    key.released = true;
    key.releasedAt = time;
}

bool KeyRepeatLog::repeatsAfterRelease(quint32 keycode, quint64 time) const {
    const auto it = m_keys.constFind(keycode);
    if (it == m_keys.constEnd()) return false;
    return std::find(it->repeatedReleases.begin(), it->repeatedReleases.end(), time) != it->repeatedReleases.end();
}

void KeyRepeatLog::forgetHeld() {
    for (Key& key : m_keys) key.down = false;
}
