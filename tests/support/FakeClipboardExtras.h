/*
 * Holds the manager it was last given and logs setManager() and start().
 */
#pragma once

#include "clipboard/ClipboardExtras.h"
#include "support/CallLog.h"

#include <QPointer>

class FakeClipboardExtras : public ClipboardExtras {
public:
    CallLog log{QStringLiteral("ClipboardExtras")};

    ClipboardManager* manager() const override { return m_manager; }
    void setManager(ClipboardManager* manager) override {
        log.record(QStringLiteral("setManager()"));
        m_manager = manager;
    }
    void start() override { log.record(QStringLiteral("start()")); }

private:
    /* Not owned; it becomes null by itself when the manager is destroyed. */
    QPointer<ClipboardManager> m_manager;
};
