#pragma once

#include "clipboard/ClipboardExtras.h"
#include "core/LocalizedText.h"
#include "core/Clock.h"
#include "clipboard/ClipboardPaste.h"
#include "platform/Pasteboard.h"

#include <QPointer>
#include <memory>

class Defaults;
class SessionEvents;

// Applies the clipboard extras: keeps their settings under "Clipboard.extras", cleans copied links
// on the clipboard, clears it after a delay and on lock or sleep, and pastes it as plain text on
// its own shortcut.
class LiveClipboardExtras : public ClipboardExtras {
    Q_OBJECT
public:
    struct Services {
        Pasteboard* pasteboard = nullptr;
        DesktopWindows* windows = nullptr;
        PasteKeys* keys = nullptr;
        SessionEvents* session = nullptr;
        Defaults* defaults = nullptr;
        std::shared_ptr<Clock> clock;
    };

    explicit LiveClipboardExtras(Services services, QObject* parent = nullptr);
    ~LiveClipboardExtras() override;

    ClipboardManager* manager() const override { return m_manager; }
    void setManager(ClipboardManager* manager) override;
    void start() override;

    ClipboardExtrasConfiguration configuration() const override { return m_configuration; }
    void setConfiguration(const ClipboardExtrasConfiguration& configuration) override;
    std::optional<QString> shortcutError() const override { return currentText(m_shortcutError); }

    bool needsObservation() const override;
    bool rewriteLinkInPasteboard(const PasteboardContent& content) override;
    void scheduleAutoClear(qint64 changeCount, bool sensitive, bool isEmpty) override;
    void pastePlainText() override;

    bool hasPendingClear() const { return m_clearTimer != nullptr; }
    bool isPasting() const { return m_pasting; }
    // Empties the clipboard now and drops a pending automatic clearing.
    void clearNow();

private:
    void registerShortcut();
    void updateLockObservers();
    void convertToPlainText(const PasteboardContent& content);
    void waitForModifiers(QDateTime deadline, const DesktopWindow& target, qint64 changeCount,
                          PasteboardFormats original, bool sensitive);
    void restore(const PasteboardFormats& original, qint64 changeCount, bool sensitive);
    void finishPaste();

    Services m_services;
    ClipboardExtrasConfiguration m_configuration;
    std::optional<LocalizedText> m_shortcutError;
    QPointer<ClipboardManager> m_manager;
    bool m_started = false;
    std::unique_ptr<Clock::Timer> m_clearTimer;
    std::unique_ptr<Clock::Timer> m_pasteTimer;
    bool m_pasting = false;
};
