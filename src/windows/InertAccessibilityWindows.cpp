#include "windows/InertAccessibilityWindows.h"

QList<SwitchableWindow> InertAccessibilityWindows::windows(const QList<RunningAppDescriptor>&, bool, bool,
                                                           const ApplicationCallback&, const Cancelled&) {
    return {};
}
QList<SwitchableWindow> InertAccessibilityWindows::tabs(const SwitchableWindow&) { return {}; }
QList<RunningAppDescriptor> InertAccessibilityWindows::runningApplications() { return {}; }
std::optional<QString> InertAccessibilityWindows::focusedWindowID() { return std::nullopt; }
std::optional<SnapWindowMetadata> InertAccessibilityWindows::metadata(WindowElement) const {
    return std::nullopt;
}
QFuture<bool> InertAccessibilityWindows::beginActivation(const SwitchableWindow&) {
    return QtFuture::makeReadyFuture(false);
}
void InertAccessibilityWindows::cancelPendingActivation() {}
std::optional<QRect> InertAccessibilityWindows::frame(WindowElement) const { return std::nullopt; }
