/*
 * Test fixture that wires the live clipboard manager and its extras to fake platform services,
 * with their files under a temporary home. A test calls makeManager, makeExtras or both, in either
 * order, and each call links whichever of the two exists. Copies are then put on the fake
 * pasteboard and picked up by an explicit poll, after which the history can be read from memory or
 * from the store.
 */
#pragma once

#include "core/HotKeyManager.h"
#include "clipboard/LiveClipboardExtras.h"
#include "clipboard/LiveClipboardManager.h"
#include "platform/Paths.h"
#include "support/FakeDesktopWindows.h"
#include "support/FakeHotKeys.h"
#include "support/FakeImageCodec.h"
#include "support/FakeClock.h"
#include "support/FakePasteKeys.h"
#include "support/FakePasteboard.h"
#include "support/FakeSessionEvents.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

// The clipboard engines on fake services, with their files in a temporary home.
struct ClipboardRig {
    ScopedTempHome home;
    FakeHotKeys hotKeys;
    // Declared after hotKeys, whose address the lambda puts in the platform, so it is also
    // destroyed before it.
    ScopedLanguage language{"en", [this] {
                                Platform p;
                                p.hotKeys = &hotKeys;
                                return p;
                            }()};
    FakePasteboard pasteboard;
    FakeImageCodec codec;
    FakeDesktopWindows windows;
    FakePasteKeys keys;
    FakeSessionEvents session;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Built from home, so home must stay declared above it.
    QString folder = home.path() + "/data/Tolvane";
    std::unique_ptr<LiveClipboardManager> manager;
    std::unique_ptr<LiveClipboardExtras> extras;

    const DesktopWindow editor{11, 500, "org.gnome.TextEditor", "Text Editor", "notes.txt"};
    const DesktopWindow keepass{12, 501, "org.keepassxc.KeePassXC", "KeePassXC", "Passwords"};

    ClipboardRig() {
        HotKeyManager::resetShared();
        windows.active = editor;
    }
    ~ClipboardRig() {
        // Both engines go while the fakes they point to are still alive, the extras first because
        // they hold a plain pointer to the manager.
        extras.reset();
        manager.reset();
        HotKeyManager::resetShared();
    }

    LiveClipboardManager& makeManager(bool preview = false, int maxItems = 40) {
        // The old manager is gone before a new one opens the same folder, so a second call acts
        // like a restart on the stored history.
        manager.reset();
        manager = std::make_unique<LiveClipboardManager>(
            LiveClipboardManager::Services{&pasteboard, &codec, &windows, &language.defaults, folder,
                                           home.path() + "/tmp"},
            maxItems, preview, false);
        if (extras) extras->setManager(manager.get());
        waitUntil([&] { return !manager->isBusy(); });  // the stored history is read on the writer
        return *manager;
    }
    LiveClipboardExtras& makeExtras(const ClipboardExtrasConfiguration& configuration = {}) {
        extras = std::make_unique<LiveClipboardExtras>(LiveClipboardExtras::Services{
            &pasteboard, &windows, &keys, &session, &language.defaults, clock});
        extras->setConfiguration(configuration);
        if (manager) extras->setManager(manager.get());
        return *extras;
    }

    // One poll, waiting for the image work it may start.
    void poll() {
        // Needs makeManager to have been called, as manager is null until then.
        manager->checkPasteboard();
        waitUntil([&] { return !manager->isBusy(); });
    }
    void copyText(const QString& text, const DesktopWindow& from) {
        // Set before the poll, so that window is the active one when the copy is noticed; it stays
        // active afterwards.
        windows.active = from;
        pasteboard.copyFrom({{"text/plain", text.toUtf8()}});
        poll();
    }
    // What the database holds once the writer is done, as the entries' JSON.
    QJsonArray storedJson() const {
        QJsonArray out;
        for (const ClipboardEntry& e : manager->historyStore().storedEntries()) out.append(e.toJson());
        return out;
    }
    QStringList texts() const {
        QStringList out;
        for (const ClipboardEntry& e : manager->history()) out << e.text;
        return out;
    }
};
