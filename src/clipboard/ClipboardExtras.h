#pragma once

#include "clipboard/ClipboardExtrasConfiguration.h"
#include "clipboard/ClipboardManager.h"

#include <QObject>
#include <optional>

struct PasteboardContent;

// The clipboard's extras: link cleaning, automatic clearing, clearing on lock and sleep, and the
// plain-text paste shortcut. Process-wide. The defaults below are those of extras that do nothing.
class ClipboardExtras : public QObject {
    Q_OBJECT
public:
    explicit ClipboardExtras(QObject* parent = nullptr) : QObject(parent) {}

    // The clipboard manager, held weakly.
    virtual ClipboardManager* manager() const = 0;
    virtual void setManager(ClipboardManager* manager) = 0;

    // Runs once: registers the extras' shortcut, follows screen locking and asks the manager to
    // refresh its pasteboard observation. Later calls do nothing.
    virtual void start() = 0;

    virtual ClipboardExtrasConfiguration configuration() const { return {}; }
    virtual void setConfiguration(const ClipboardExtrasConfiguration&) {}
    virtual std::optional<QString> shortcutError() const { return std::nullopt; }

    // The manager must watch the pasteboard for the extras even while it records nothing.
    virtual bool needsObservation() const { return false; }
    // Puts the cleaned form of a copied link on the pasteboard; true when it wrote.
    virtual bool rewriteLinkInPasteboard(const PasteboardContent&) { return false; }
    // Arms (or disarms) the automatic clearing for the content of `changeCount`.
    virtual void scheduleAutoClear(qint64 /*changeCount*/, bool /*sensitive*/, bool /*isEmpty*/) {}
    // The plain-text shortcut's action.
    virtual void pastePlainText() {}

signals:
    void changed();
};
