// tolvane-test: display
// tolvane-test: managers kwin_x11
// The quick panel end to end on a real X server: the global shortcut, the window where it must
// open, keys typed into it and the paste into a real text field of another client.
#include "core/Clock.h"
#include "clipboard/views/ClipboardPanelWindow.h"
#include "clipboard/ClipboardQuickPanel.h"
#include "clipboard/LiveClipboardManager.h"
#include "clipboard/views/ClipboardPanelView.h"
#include "clipboard/ClipboardCardContent.h"
#include "core/HotKeyManager.h"
#include "core/LiquidGlassSettings.h"
#include "platform/Platform.h"
#include "platform/linux/QtImageCodec.h"
#include "platform/linux/X11DesktopWindows.h"
#include "platform/linux/XTestPasteKeys.h"
#include "platform/linux/XcbHotKeys.h"
#include "platform/linux/XcbPasteboard.h"
#include "support/DisplayKeyEvents.h"
#include "support/FakeDefaults.h"
#include "support/TestEnv.h"
#include "support/TestWindowManager.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMenu>
#include <QBackingStore>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>

namespace {

// Runs a program to its end while the event loop keeps serving our own selection and keys.
QString runText(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(scaledWaitMs(5000))) return {};
    if (!input.isNull()) p.write(input);
    p.closeWriteChannel();
    waitUntil([&] { return p.state() == QProcess::NotRunning; }, 10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class QuickPanelOnDisplay : public ::testing::Test {
protected:
    ScopedTempHome home;
    FakeDefaults defaults;
    XcbHotKeys hotKeys;
    XcbPasteboard pasteboard;
    QtImageCodec codec;
    X11DesktopWindows windows;
    XTestPasteKeys keys;
    std::unique_ptr<LiveClipboardManager> manager;
    std::unique_ptr<ClipboardBrowser> browser;
    std::unique_ptr<ClipboardQuickPanel> panel;
    QProcess target;
    QString fieldFile = home.path() + "/field.txt";
    QList<std::optional<QString>> messages;
    int openings = 0;

    void SetUp() override {
        ASSERT_TRUE(hotKeys.isAvailable());
        ASSERT_TRUE(keys.isAvailable());
        Platform p;
        p.hotKeys = &hotKeys;
        p.defaults = &defaults;
        Platform::install(p);
        HotKeyManager::resetShared();
        LiquidGlassSettings::resetShared();

        target.start("python3", {fixturePath("clipboard/paste-target.py"), fieldFile});
        // Starting Python and Tk alone takes over 15 s on a machine loaded by parallel builds.
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(fieldFile); }, 60000));
        ASSERT_TRUE(waitUntil([&] {
            const auto front = windows.activeWindow();
            return front && front->title == "Paste target";
        }));

        manager = std::make_unique<LiveClipboardManager>(
            LiveClipboardManager::Services{&pasteboard, &codec, &windows, &defaults, home.path() + "/data", home.path()},
            40, false, false);
        for (const char* text : {"one", "two", "three"}) copy(text);
        ASSERT_EQ(texts(), (QStringList{"three", "two", "one"}));
        manager->setPasteAfterSelection(true);

        browser = std::make_unique<ClipboardBrowser>(QCursor::pos());
        ClipboardQuickPanel::Services services;
        services.manager = manager.get();
        services.browser = browser.get();
        services.windows = &windows;
        services.paste = {&pasteboard, &windows, &keys, Clock::system()};
        services.pointer = [] { return QPointF(QCursor::pos()); };
        services.workAreaAt = [](QPointF point) -> std::optional<QRect> {
            QScreen* screen = QGuiApplication::screenAt(point.toPoint());
            if (!screen) screen = QGuiApplication::primaryScreen();
            return screen ? std::optional(screen->availableGeometry()) : std::nullopt;
        };
        services.makeSurface = [this](ClipboardQuickPanel& controller) {
            return std::make_unique<ClipboardPanelWindow>(
                controller, *manager, *browser, LiquidGlassSettings::shared(), [] { return true; },
                [this](quint64 id) {
                    windows.completeActivation(quint32(id));
                    windows.activate(DesktopWindow{quint32(id), windows.ownPid(), {}, {}, {}});
                },
                [this](quint64 id) { return windows.holdsKeyboard(quint32(id)); });
        };
        services.showMessage = [this](std::optional<QString> m) { messages << m; };
        panel = std::make_unique<ClipboardQuickPanel>(std::move(services));
        QObject::connect(manager.get(), &ClipboardManager::panelRequested, [this] { panel->toggle(); });
        manager->registerShortcut();
        ASSERT_FALSE(manager->shortcutError());
    }
    void TearDown() override {
        target.kill();
        target.waitForFinished(scaledWaitMs(30000));
        panel.reset();
        manager.reset();
        HotKeyManager::resetShared();
        LiquidGlassSettings::resetShared();
        Platform::install({});
    }

    // Read once the clipboard offers the text: xclip's parent ends before its child has taken the
    // selection, and the change seen may still be the paste target's own copy at its start.
    void copy(const QString& text) {
        const qint64 before = pasteboard.changeCount();
        runText("xclip", {"-selection", "clipboard", "-i"}, text.toUtf8());
        ASSERT_TRUE(waitUntil([&] {
            return runText("xclip", {"-selection", "clipboard", "-o"}) == text;
        })) << "the clipboard never offered "
            << text.toStdString();
        ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != before; }));
        manager->checkPasteboard();
        waitUntil([&] { return !manager->isBusy(); });
    }
    QStringList texts() const {
        QStringList out;
        for (const ClipboardEntry& e : manager->history()) out << e.text;
        return out;
    }
    QString field() const {
        QFile f(fieldFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    ClipboardPanelWindow* window() const { return static_cast<ClipboardPanelWindow*>(panel->surface()); }
    void xdotool(const QStringList& args) { runText("xdotool", args); }
    // Qt may call the panel active before the display server sends it the keys.
    bool hasKeyboard() const { return window()->isActiveWindow() && windows.holdsKeyboard(quint32(window()->winId())); }
    // Presses the shortcut and waits for the panel to take the keyboard.
    void openWithShortcut() {
        xdotool({"key", "alt+v"});
        ASSERT_TRUE(waitUntil([&] { return panel->isShown(); }));
        ++openings;
        ASSERT_TRUE(waitUntil([&] { return hasKeyboard(); }))
            << "opening " << openings << ": the panel did not get the keyboard; in front: "
            << (windows.activeWindow() ? windows.activeWindow()->title.toStdString() : "nothing")
            << ", shown: " << panel->isShown();
    }
    QPoint xwininfoOrigin() const {
        const QString info = runText("xwininfo", {"-id", QString::number(window()->winId())});
        const auto x = QRegularExpression("Absolute upper-left X:\\s+(-?\\d+)").match(info);
        const auto y = QRegularExpression("Absolute upper-left Y:\\s+(-?\\d+)").match(info);
        return {x.captured(1).toInt(), y.captured(1).toInt()};
    }
};

}  // namespace

TEST_F(QuickPanelOnDisplay, ShortcutOpensAtThePointerAndKeysPasteIntoTheTextField) {
    xdotool({"mousemove", "200", "150"});
    ASSERT_TRUE(waitUntil([] { return QCursor::pos() == QPoint(200, 150); }));
    openWithShortcut();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint expected = ClipboardQuickPanel::placement(QPointF(200, 150), area);
    // Every manager: beside the pointer, never under it, and whole on the screen. A manager that
    // puts a window where it asks: exactly there. i3 moves a frameless floating window by the
    // border and title it has measured before it reads that the window has none.
    const auto beside = [&] {
        const QRect shown(xwininfoOrigin(), QSize(ClipboardQuickPanel::kWidth, ClipboardQuickPanel::kHeight));
        return !shown.contains(QPoint(200, 150)) && area.contains(shown);
    };
    EXPECT_TRUE(waitUntil(beside)) << xwininfoOrigin().x() << "," << xwininfoOrigin().y();
    if (testWindowManager() != "i3") {
        EXPECT_TRUE(waitUntil([&] { return xwininfoOrigin() == expected; }))
            << xwininfoOrigin().x() << "," << xwininfoOrigin().y() << " instead of " << expected.x() << ","
            << expected.y();
    }
    EXPECT_TRUE(browser->targetName());
    ASSERT_TRUE(panel->target());
    EXPECT_EQ(panel->target()->title, "Paste target");

    // The picture of the panel, for people.
    const QString dir = QCoreApplication::applicationDirPath() + "/artefacts";
    QDir().mkpath(dir);
    window()->grab().save(dir + "/clipboard-quick-panel.png");

    xdotool({"key", "Down", "Return"});
    ASSERT_TRUE(waitUntil([&] { return field() == "two"; })) << field().toStdString();
    EXPECT_FALSE(panel->isShown());
    ASSERT_TRUE(waitUntil([&] { return !panel->isChoosing(); }));
    EXPECT_EQ(messages, (QList<std::optional<QString>>{std::nullopt}));
}

TEST_F(QuickPanelOnDisplay, APanelBuiltAheadIsUnmappedWithoutPixelsAndOpensLikeTheFirstOpening) {
    panel->prepare();
    ASSERT_TRUE(window());
    EXPECT_FALSE(panel->isShown());
    EXPECT_FALSE(window()->isVisible());
    ASSERT_TRUE(window()->windowHandle()) << "the native window is made ahead";
    EXPECT_TRUE(runText("xwininfo", {"-id", QString::number(window()->winId())}).contains("IsUnMapped"));
    // Only the window's first drawing gives it pixels.
    EXPECT_TRUE(!window()->backingStore() || window()->backingStore()->size().isEmpty());

    openWithShortcut();
    EXPECT_EQ(window()->panel()->entranceScale(), 1.0) << "the first opening shows the content as it is";
    ASSERT_TRUE(waitUntil([&] { return window()->panel()->list()->isVisible(); }));
    EXPECT_EQ(window()->panel()->list()->model()->rowCount(), 3);
    xdotool({"key", "Down", "Return"});
    ASSERT_TRUE(waitUntil([&] { return field() == "two"; })) << field().toStdString();
    EXPECT_FALSE(panel->isShown());

    // Closed once, the next opening grows the content.
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() != window()->windowHandle(); }));
    ASSERT_TRUE(waitUntil([&] { return !panel->isChoosing(); }));
    panel->toggle();
    ASSERT_TRUE(window()->isVisible());
    EXPECT_LT(window()->panel()->entranceScale(), 1.0);
}

TEST_F(QuickPanelOnDisplay, CopyOnlyModifierTypingAndEscape) {
    xdotool({"mousemove", "700", "300"});
    ASSERT_TRUE(waitUntil([] { return QCursor::pos() == QPoint(700, 300); }));
    openWithShortcut();
    // Alt+Return copies the highlighted (newest) entry without pasting.
    xdotool({"key", "alt+Return"});
    ASSERT_TRUE(waitUntil([&] { return !panel->isShown(); }));
    EXPECT_EQ(runText("xclip", {"-selection", "clipboard", "-o"}), "three");
    EXPECT_EQ(field(), "");

    openWithShortcut();
    xdotool({"type", "on"});
    ASSERT_TRUE(waitUntil([&] { return browser->query() == "on"; })) << browser->query().toStdString();
    EXPECT_EQ(window()->panel()->searchField()->text(), "on");
    // The list follows the history's answer, which comes back from its database after the keys.
    ASSERT_TRUE(waitUntil([&] { return panel->shownEntries().size() == 1; })) << panel->shownEntries().size();
    EXPECT_EQ(panel->shownEntries().first().text, "one");
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitUntil([&] { return !panel->isShown(); }));
    EXPECT_EQ(field(), "");

    // The shortcut closes an open panel too.
    openWithShortcut();
    xdotool({"key", "alt+v"});
    EXPECT_TRUE(waitUntil([&] { return !panel->isShown(); }));
}

// Tab takes the keyboard from the search field to the buttons; Return on one of them is its
// click, never the paste of the highlighted entry.
TEST_F(QuickPanelOnDisplay, ReturnOnAButtonReachedWithTabIsThatButtonsClick) {
    xdotool({"mousemove", "700", "300"});
    ASSERT_TRUE(waitUntil([] { return QCursor::pos() == QPoint(700, 300); }));
    openWithShortcut();
    xdotool({"key", "Tab", "Return"});  // the highlighted card's pin
    ASSERT_TRUE(waitUntil([&] { return manager->history().first().isPinned; }));
    EXPECT_TRUE(panel->isShown());
    xdotool({"key", "Tab", "Tab", "Tab", "Return"});  // preview, paste mode, close
    ASSERT_TRUE(waitUntil([&] { return !panel->isShown(); }));
    EXPECT_EQ(field(), "");
    EXPECT_TRUE(manager->pasteAfterSelection());
}

// A Return held since before the panel took the keyboard chooses nothing: its repeats, marked by
// Qt or by the display watch (a press at the very time of the release, on X, when Qt did not see
// the press queued behind the release), leave the panel open; a new press chooses.
TEST_F(QuickPanelOnDisplay, AHeldReturnChoosesNothingAndANewPressChooses) {
    xdotool({"mousemove", "300", "200"});
    openWithShortcut();
    QWidget* search = QApplication::focusWidget();
    ASSERT_TRUE(search);
    const auto send = [&](QEvent::Type type, quint64 time, bool markedByQt) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, 36, 0xff0d, fromDisplay(type, 36, time),
                      QStringLiteral("\r"), markedByQt);
        key.setTimestamp(time);
        QApplication::sendEvent(search, &key);
    };
    const struct {
        const char* name;
        quint64 releasedAt, pressedAt;
        bool markedByQt;
    } repeats[] = {{"marked by Qt", 1000, 1040, true}, {"pressed at its release's time", 2000, 2000, false}};
    for (const auto& r : repeats) {
        send(QEvent::KeyRelease, r.releasedAt, r.markedByQt);
        send(QEvent::KeyPress, r.pressedAt, r.markedByQt);
        EXPECT_TRUE(panel->isShown()) << r.name;
        EXPECT_FALSE(panel->isChoosing()) << r.name;
    }
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitUntil([&] { return field() == "three"; })) << field().toStdString();
    EXPECT_FALSE(panel->isShown());
}

TEST_F(QuickPanelOnDisplay, ClosedAndOpenedAgainAtOnceStillTakesTheKeyboard) {
    xdotool({"mousemove", "300", "200"});
    openWithShortcut();
    // Closed and opened again before Qt has let the focus of the hidden panel go: the keyboard
    // must still reach the search field.
    panel->hide(true, true);
    panel->show();
    ASSERT_TRUE(waitUntil([&] { return hasKeyboard(); }))
        << "in front: " << (windows.activeWindow() ? windows.activeWindow()->title.toStdString() : "nothing");
    xdotool({"type", "tw"});
    ASSERT_TRUE(waitUntil([&] { return browser->query() == "tw"; })) << browser->query().toStdString();
    ASSERT_TRUE(waitUntil([&] { return panel->shownEntries().size() == 1; })) << panel->shownEntries().size();
    EXPECT_EQ(panel->shownEntries().first().text, "two");
}

// The Menu key and Shift+F10 open the highlighted entry's menu (as its right click does), not
// the search field's edit menu; Escape closes it and leaves the panel open.
TEST_F(QuickPanelOnDisplay, TheMenuKeyAndShiftF10OpenTheHighlightedEntrysMenu) {
    xdotool({"mousemove", "700", "300"});
    ASSERT_TRUE(waitUntil([] { return QCursor::pos() == QPoint(700, 300); }));
    openWithShortcut();
    for (const char* key : {"Menu", "shift+F10"}) {
        xdotool({"key", key});
        ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }))
            << key << ": no menu";
        QStringList items;
        auto* menu = static_cast<QMenu*>(QApplication::activePopupWidget());
        for (QAction* action : menu->actions()) items << action->text();
        // A reader hears which entry the menu acts on.
        EXPECT_EQ(menu->accessibleName(), ClipboardCardContent::menuName(panel->shownEntries().value(0))) << key;
        EXPECT_FALSE(items.contains("Undo") || items.contains("&Undo")) << key << ": the search field's menu";
        const QStringList pins{"Pin", "Unpin", QString::fromUtf8("Przypnij"), QString::fromUtf8("Odepnij")};
        EXPECT_TRUE(std::any_of(pins.begin(), pins.end(), [&](const QString& pin) { return items.contains(pin); }))
            << key << ": " << items.join(", ").toStdString();
        xdotool({"key", "Escape"});
        ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; })) << key;
        EXPECT_TRUE(panel->isShown()) << key;
    }
}

// An item of the entry's menu chosen from the keyboard (the arrows to it, Return) acts on the
// entry the menu was opened for, in the stored history, as the same item clicked in the menu a
// right click opens does; the panel stays open with the keyboard in its search field. Keys typed
// ahead, before the menu is on screen, go to the menu too: it opens with its first item ready.
TEST_F(QuickPanelOnDisplay, AnItemOfTheEntrysMenuChosenFromTheKeyboardActsOnThatEntry) {
    enum class Opening { menuKey, shiftF10, rightClick };
    enum class Item { pin, remove };
    enum class Typing { stepByStep, typedAhead };
    const struct {
        const char* name;
        Opening opening;
        Item item;
        Typing typing;
    } cases[] = {
        {"menu-pin", Opening::menuKey, Item::pin, Typing::stepByStep},
        {"menu-delete", Opening::menuKey, Item::remove, Typing::stepByStep},
        {"menu-pin-ahead", Opening::menuKey, Item::pin, Typing::typedAhead},
        {"menu-delete-ahead", Opening::menuKey, Item::remove, Typing::typedAhead},
        {"f10-pin", Opening::shiftF10, Item::pin, Typing::stepByStep},
        {"f10-delete", Opening::shiftF10, Item::remove, Typing::stepByStep},
        {"f10-pin-ahead", Opening::shiftF10, Item::pin, Typing::typedAhead},
        {"f10-delete-ahead", Opening::shiftF10, Item::remove, Typing::typedAhead},
        {"click-pin", Opening::rightClick, Item::pin, Typing::stepByStep},
        {"click-delete", Opening::rightClick, Item::remove, Typing::stepByStep},
    };
    const auto stored = [&] {
        QMap<QString, bool> pinnedByText;
        for (const ClipboardEntry& e : manager->historyStore().storedEntries()) pinnedByText.insert(e.text, e.isPinned);
        return pinnedByText;
    };
    const auto entryWithText = [&](const QString& text) -> std::optional<ClipboardEntry> {
        for (const ClipboardEntry& e : manager->history())
            if (e.text == text) return e;
        return std::nullopt;
    };
    const auto itemIn = [](QMenu* menu, Item item) -> QAction* {
        const QStringList names = item == Item::pin ? QStringList{"Pin", QString::fromUtf8("Przypnij")}
                                                    : QStringList{"Delete", QString::fromUtf8("Usuń")};
        for (QAction* action : menu->actions())
            if (names.contains(action->text())) return action;
        return nullptr;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry acted on is below a newer copy (and below the entries pinned by earlier cases).
        const QString text = QString::fromLatin1(c.name);
        copy(text);
        copy(text + " above");
        const std::optional<ClipboardEntry> entry = entryWithText(text);
        ASSERT_TRUE(entry);
        QMap<QString, bool> expected = stored();
        if (c.item == Item::pin) expected[text] = true;
        else expected.remove(text);

        // Opened beside the pointer, never under it.
        xdotool({"mousemove", "700", "300"});
        ASSERT_TRUE(waitUntil([] { return QCursor::pos() == QPoint(700, 300); }));
        openWithShortcut();
        ASSERT_TRUE(waitUntil([&] { return window()->panel()->list()->isVisible(); }));
        // Down to it, each move seen before the next.
        while (browser->selectedID() != entry->id) {
            const auto from = browser->selectedID();
            xdotool({"key", "Down"});
            ASSERT_TRUE(waitUntil([&] { return browser->selectedID() != from; })) << "the highlight did not move";
        }
        QListView* list = window()->panel()->list();
        const QModelIndex row = list->currentIndex();
        ASSERT_TRUE(row.isValid());
        const auto menuOpen = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; };

        if (c.typing == Typing::typedAhead) {
            // The opening key, the arrows from the first item to the chosen one and Return, at
            // typing speed, in one go.
            std::unique_ptr<QMenu> model(window()->panel()->makeContextMenu(*entry, nullptr));
            QAction* target = itemIn(model.get(), c.item);
            ASSERT_TRUE(target);
            QStringList keys{c.opening == Opening::menuKey ? "Menu" : "shift+F10"};
            for (QAction* action : model->actions().mid(1)) {
                if (action->isSeparator() || !action->isEnabled()) continue;
                keys << "Down";
                if (action == target) break;
            }
            xdotool(QStringList{"key"} + keys + QStringList{"Return"});
        } else {
            if (c.opening == Opening::rightClick) {
                // Once the list has glided to the row.
                ASSERT_TRUE(waitUntil([&] {
                    return !window()->panel()->moving() && list->viewport()->rect().contains(list->visualRect(row));
                }));
                const QPoint at = list->viewport()->mapToGlobal(list->visualRect(row).center());
                xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
                ASSERT_TRUE(waitUntil([&] { return QCursor::pos() == at; }));
                xdotool({"click", "3"});
            } else {
                xdotool({"key", c.opening == Opening::menuKey ? "Menu" : "shift+F10"});
            }
            ASSERT_TRUE(waitUntil(menuOpen));
            auto* menu = static_cast<QMenu*>(QApplication::activePopupWidget());
            EXPECT_EQ(menu->accessibleName(), ClipboardCardContent::menuName(*entry)) << "another entry's menu";
            QAction* chosen = itemIn(menu, c.item);
            ASSERT_TRUE(chosen);
            if (c.opening == Opening::rightClick) {
                ASSERT_TRUE(waitUntil([&] { return menu->isVisible() && !menu->actionGeometry(chosen).isEmpty(); }));
                const QPoint at = menu->mapToGlobal(menu->actionGeometry(chosen).center());
                xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
                ASSERT_TRUE(waitUntil([&] { return menu->activeAction() == chosen; }));
                xdotool({"click", "1"});
            } else {
                // Down, one item at a time, each move seen before the next.
                const QList<QAction*> actions = menu->actions();
                ASSERT_TRUE(waitUntil([&] { return menu->activeAction() != nullptr; }))
                    << "no item is ready for the arrows";
                while (menu->activeAction() != chosen) {
                    QAction* from = menu->activeAction();
                    xdotool({"key", "Down"});
                    ASSERT_TRUE(waitUntil([&] { return menu->activeAction() != from; }))
                        << "Down did not move from " << from->text().toStdString();
                    ASSERT_GT(actions.indexOf(menu->activeAction()), actions.indexOf(from)) << "passed the item";
                }
                xdotool({"key", "Return"});
            }
        }
        EXPECT_TRUE(waitUntil([&] { return stored() == expected; }))
            << "stored: " << QStringList(stored().keys()).join(", ").toStdString();
        ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
        EXPECT_FALSE(browser->preview()) << "another item was chosen";
        // The panel stays, and the keyboard with it: typing goes on into the search.
        EXPECT_TRUE(panel->isShown());
        EXPECT_TRUE(waitUntil([&] { return hasKeyboard(); }));
        xdotool({"type", "ab"});
        EXPECT_TRUE(waitUntil([&] { return window()->panel()->searchField()->text() == "ab"; }))
            << window()->panel()->searchField()->text().toStdString();
        xdotool({"key", "Escape"});
        ASSERT_TRUE(waitUntil([&] { return !panel->isShown(); }));
        ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() != window()->windowHandle(); }));
    }
}
