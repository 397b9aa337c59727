/*
 * Changes one field of the style's shared accessibility settings for a scope and puts the whole
 * earlier set back at its end, so nested scopes unwind in order.
 */
#pragma once

#include "ui/VaneStyle.h"

// Forces the desktop's reduce-motion wish for the scope.
class ReducedMotion {
public:
    explicit ReducedMotion(bool on) : m_saved(VaneStyle::accessibility()) {
        VaneAccessibility a = m_saved;
        a.reduceMotion = on;
        VaneStyle::setAccessibility(a);
    }
    ~ReducedMotion() { VaneStyle::setAccessibility(m_saved); }
    ReducedMotion(const ReducedMotion&) = delete;
    ReducedMotion& operator=(const ReducedMotion&) = delete;

private:
    VaneAccessibility m_saved;
};
