/*
 * Remembers its constructor arguments and last configure() values for the test to inspect, and
 * serves a history the test supplies. Both configure() and setHistory() emit changed() each time,
 * even when nothing differs.
 */
#pragma once

#include "clipboard/ClipboardManager.h"
#include "support/CallLog.h"

class FakeClipboardManager : public ClipboardManager {
public:
    FakeClipboardManager(int maxItems, bool isDevelopmentPreview, bool startImmediately)
        : madeWithMaxItems(maxItems), madeForDevelopmentPreview(isDevelopmentPreview),
          madeStartingImmediately(startImmediately) {}

    CallLog log{QStringLiteral("ClipboardManager")};
    // Fixed at construction; configure() records its values separately and leaves these alone.
    const int madeWithMaxItems;
    const bool madeForDevelopmentPreview;
    const bool madeStartingImmediately;
    // The last configure() call, none before the first.
    std::optional<bool> configuredEnabled;
    std::optional<int> configuredMaxItems;

    void configure(bool enabled, int maxItems) override {
        log.record(QStringLiteral("configure(%1,%2)").arg(CallLog::flag(enabled)).arg(maxItems));
        // Stored before changed() is emitted, so a slot already sees the new values.
        configuredEnabled = enabled;
        configuredMaxItems = maxItems;
        emit changed();
    }
    void cleanupPreviewStorage() override { log.record(QStringLiteral("cleanupPreviewStorage()")); }
    void registerShortcut() override { log.record(QStringLiteral("registerShortcut()")); }

    QList<ClipboardEntry> history() const override { return m_history; }
    // The entries are kept as given, not cut to configuredMaxItems.
    void setHistory(QList<ClipboardEntry> entries) {
        m_history = std::move(entries);
        emit changed();
    }

private:
    QList<ClipboardEntry> m_history;
};
