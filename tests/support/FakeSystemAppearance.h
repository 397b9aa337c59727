/*
 * Holds the dark setting and three accessibility wishes in memory. The dark setting has its own
 * signal, while the three wishes share one that does not say which of them moved, so a listener
 * has to read them again. Values are stored before the signal goes out.
 */
#pragma once

#include "platform/SystemAppearance.h"

// A settable appearance; each setter emits its signal when the answer changes.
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

    bool reduceMotion() const override { return m_reduceMotion; }
    bool reduceTransparency() const override { return m_reduceTransparency; }
    bool increasedContrast() const override { return m_increasedContrast; }
    void setReduceMotion(bool on) { setWish(m_reduceMotion, on); }
    void setReduceTransparency(bool on) { setWish(m_reduceTransparency, on); }
    void setIncreasedContrast(bool on) { setWish(m_increasedContrast, on); }

private:
    // Takes the field itself by reference, which lets the three setters share one compare, store
    // and emit.
    void setWish(bool& wish, bool on) {
        if (wish == on) return;
        wish = on;
        emit accessibilityChanged();
    }

    bool m_dark;
    bool m_reduceMotion = false;
    bool m_reduceTransparency = false;
    bool m_increasedContrast = false;
};
