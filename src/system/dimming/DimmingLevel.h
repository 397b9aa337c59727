#pragma once

#include <QtGlobal>
#include <algorithm>
#include <cmath>

// The stored form of a dimming level on its sliders, and the whole percent it is said in. A
// slider holds whole thousandths of a level; a level is read through its nearest thousandth, so
// what a slider set reads back as that same step and percent (0.29 is step 290 and 29 %, never
// 289.99… and 28 %), also after the dimmer has averaged it over its screens. Only a part of a
// percent is cut (0.255 is 25 %).
namespace DimmingLevel {

constexpr int kSteps = 1000;    // slider steps in a whole level
constexpr int kMaxSteps = 700;  // the darkest level, 0.7

inline int toSteps(double level) {
    if (!std::isfinite(level)) return 0;
    return int(std::lround(std::clamp(level, 0.0, 1.0) * kSteps));
}

inline double fromSteps(int steps) { return double(steps) / kSteps; }

inline int percent(double level) { return toSteps(level) / (kSteps / 100); }

}  // namespace DimmingLevel
