#pragma once

#include "windows/SnapWindowMetadata.h"
#include "windows/SwitchableWindow.h"

#include <QObject>
#include <QRect>
#include <optional>

class WindowManager;

// Offers a window for the free half of the screen after a snap.
class SnapCompanionController : public QObject {
    Q_OBJECT
public:
    explicit SnapCompanionController(QObject* parent = nullptr) : QObject(parent) {}

    // Cancels discovery and placement and closes the panel; safe when nothing is shown.
    virtual void dismiss() = 0;
    // Runs once: keeps the window manager weakly and follows window placement and activation.
    virtual void start(WindowManager* manager) = 0;
    // dismiss(), then stops observing and empties the icon cache.
    virtual void stop() = 0;
    // Offers the companion panel listing candidate windows for the free frame beside source.
    virtual void suggest(const QRect& frame, const SwitchableWindow& source,
                         const std::optional<SnapWindowMetadata>& knownSource) = 0;

signals:
    void changed();
};
