/*
 * Serves window lists, tabs, metadata and frames from containers the test fills, and logs listing,
 * tab and activation calls. Activation is answered at once with a finished future and moves
 * neither `focused` nor any window.
 */
#pragma once

#include "support/CallLog.h"
#include "windows/AccessibilityWindows.h"

#include <QHash>

// frame() reports what the test put in `frames`.
class FakeAccessibilityWindows : public AccessibilityWindows {
public:
    CallLog log{QStringLiteral("AccessibilityWindows")};
    // `frames` and `facts` are looked up separately, so a window may have one and not the other; a
    // missing entry reads as nullopt.
    QHash<WindowElement, QRect> frames;
    QHash<WindowElement, SnapWindowMetadata> facts;
    QList<SwitchableWindow> listed;
    QList<RunningAppDescriptor> apps;
    std::optional<QString> focused;
    bool activationResult = true;
    // Activations begun; read on the main thread while a move runs elsewhere, where the log is written.
    int activations = 0;

    // Goes through forApps in order and picks each one's windows from `listed`, keeping their
    // order there. Cancellation is not consulted, so the whole list is built.
    QList<SwitchableWindow> windows(const QList<RunningAppDescriptor>& forApps, bool includeMinimized, bool,
                                    const ApplicationCallback& onApplication, const Cancelled&) override {
        log.record(QStringLiteral("windows(%1)").arg(forApps.size()));
        QList<SwitchableWindow> out;
        for (const RunningAppDescriptor& app : forApps) {
            QList<SwitchableWindow> own;
            for (const SwitchableWindow& w : listed)
                if (w.application == app.application && (includeMinimized || !w.minimized)) own.append(w);
            // Called for an application without matching windows too, with an empty list. If
            // `listed` holds one minimized window of an application and includeMinimized is false,
            // the callback gets an empty list and nothing is added to the result.
            if (onApplication) onApplication(app.application, own);
            out += own;
        }
        return out;
    }
    // The tabs of each window, by the window's id.
    QHash<QString, QList<SwitchableWindow>> tabsOf;
    QList<SwitchableWindow> tabs(const SwitchableWindow& window) override {
        log.record(QStringLiteral("tabs(%1)").arg(window.id));
        return tabsOf.value(window.id);
    }
    QList<RunningAppDescriptor> runningApplications() override { return apps; }
    std::optional<QString> focusedWindowID() override { return focused; }
    std::optional<SnapWindowMetadata> metadata(WindowElement window) const override {
        if (!facts.contains(window)) return std::nullopt;
        return facts.value(window);
    }
    QFuture<bool> beginActivation(const SwitchableWindow& window) override {
        ++activations;
        log.record(QStringLiteral("beginActivation(%1)").arg(window.id));
        return QtFuture::makeReadyFuture(activationResult);
    }
    void cancelPendingActivation() override { log.record(QStringLiteral("cancelPendingActivation()")); }
    std::optional<QRect> frame(WindowElement window) const override {
        if (!frames.contains(window)) return std::nullopt;
        return frames.value(window);
    }
};
