#pragma once

#include "clipboard/ClipboardManager.h"

#include <QObject>

// The clipboard's extra shortcut and screen-lock handling. Process-wide.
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

signals:
    void changed();
};
