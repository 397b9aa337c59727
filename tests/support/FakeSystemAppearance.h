#pragma once

#include "platform/SystemAppearance.h"

// A settable appearance; setDark() emits changed() when the answer changes.
class FakeSystemAppearance : public SystemAppearance {
    Q_OBJECT
public:
    explicit FakeSystemAppearance(bool dark = false, QObject* parent = nullptr)
        : SystemAppearance(parent), m_dark(dark) {}

    bool isDark() const override { return m_dark; }
    void setDark(bool dark) {
        if (dark == m_dark) return;
        m_dark = dark;
        emit changed();
    }

private:
    bool m_dark;
};
