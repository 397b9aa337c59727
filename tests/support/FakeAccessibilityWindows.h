#pragma once

#include "support/CallLog.h"
#include "windows/AccessibilityWindows.h"

#include <QHash>

// frame() reports what the test put in `frames`; setFrame() answers `acceptsSetFrame` and
// moves nothing, so a test can make the frame read back differ from the one written.
class FakeAccessibilityWindows : public AccessibilityWindows {
public:
    CallLog log{QStringLiteral("AccessibilityWindows")};
    QHash<WindowElement, QRect> frames;
    bool acceptsSetFrame = true;

    void beginActivation(const SwitchableWindow& window) override {
        log.record(QStringLiteral("beginActivation(%1)").arg(window.id));
    }
    std::optional<QRect> frame(WindowElement window) const override {
        if (!frames.contains(window)) return std::nullopt;
        return frames.value(window);
    }
    bool setFrame(const QRect& frame, WindowElement window) override {
        log.record(QStringLiteral("setFrame(%1,%2,%3,%4,%5)")
                       .arg(frame.x())
                       .arg(frame.y())
                       .arg(frame.width())
                       .arg(frame.height())
                       .arg(window));
        return acceptsSetFrame;
    }
};
