#pragma once

#include <string>
#include <utility>
#include <vector>

// The cases of a table this run cannot have (another user's file needs root): the test runs the
// rest, then skips naming them, so the run's list of skips shows them. Last in the test:
//     if (skipped.any()) GTEST_SKIP() << skipped.text();
class SkippedCases {
public:
    void add(const std::string& caseName, const std::string& reason) {
        for (auto& [why, names] : m_reasons)
            if (why == reason) {
                names += ", " + caseName;
                return;
            }
        m_reasons.emplace_back(reason, caseName);
    }
    bool any() const { return !m_reasons.empty(); }
    // "needs root to … (case, case); cannot be made here (case)"
    std::string text() const {
        std::string out;
        for (const auto& [why, names] : m_reasons) out += (out.empty() ? "" : "; ") + why + " (" + names + ")";
        return out;
    }

private:
    std::vector<std::pair<std::string, std::string>> m_reasons;  // reason, the cases it keeps out
};
