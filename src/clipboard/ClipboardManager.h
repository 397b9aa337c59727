#pragma once

#include <QObject>
#include <functional>

// The clipboard history: records the pasteboard, keeps the list and owns the panel shortcut.
class ClipboardManager : public QObject {
    Q_OBJECT
public:
    explicit ClipboardManager(QObject* parent = nullptr) : QObject(parent) {}

    // Stores the recording switch and the item limit (below 2 becomes 1), trims and saves the
    // history, and starts or stops watching the pasteboard.
    virtual void configure(bool enabled, int maxItems) = 0;
    // In development preview removes the temporary preview-image folder; otherwise nothing.
    virtual void cleanupPreviewStorage() = 0;
    // Registers the panel shortcut with the hot-key service; a failure sets the shortcut error.
    virtual void registerShortcut() = 0;

    // Called when the panel shortcut fires.
    std::function<void()> onRequestPanel;

signals:
    void changed();
};
