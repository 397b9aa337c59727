#pragma once

#include "platform/TrayHosts.h"

#include <functional>

// A desktop whose tray the test brings and takes away: `present` is what a look finds,
// setPresent() changes it and says so when the desktop follows its tray.
class FakeTrayHosts : public TrayHosts {
public:
    explicit FakeTrayHosts(bool follows = true) : m_follows(follows) {}
    bool follows() const override { return m_follows; }

    void setPresent(bool present) {
        this->present = present;
        if (m_follows) emit changed();
    }
    // How often the controller looked.
    int looks = 0;
    bool present = false;

    std::function<bool()> look() {
        return [this] {
            ++looks;
            return present;
        };
    }

private:
    bool m_follows;
};
