#pragma once

#include "windows/AccessibilityWindows.h"

// Inert stand-in where no window server is available: reads and moves no window.
class InertAccessibilityWindows : public AccessibilityWindows {
public:
    QList<SwitchableWindow> windows(const QList<RunningAppDescriptor>& apps, bool includeMinimized,
                                    bool includeTabs, const ApplicationCallback& onApplication,
                                    const Cancelled& cancelled) override;
    QList<SwitchableWindow> tabs(const SwitchableWindow& window) override;
    QList<RunningAppDescriptor> runningApplications() override;
    std::optional<QString> focusedWindowID() override;
    std::optional<SnapWindowMetadata> metadata(WindowElement window) const override;
    QFuture<bool> beginActivation(const SwitchableWindow& window) override;
    void cancelPendingActivation() override;
    std::optional<QRect> frame(WindowElement window) const override;
};
