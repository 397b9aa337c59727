#pragma once

// Holding keys on the program's controls as a user does: the display's own auto-repeat into a
// window of this binary started again (the wizard's next button on its first page and on a later
// one, the "Open at login" switch, the wizard's "Remove: web" with the program's confirmation),
// with the program's keyboard handling and, when a screen reader listens, the accessibility bridge
// Qt starts then.
#include "core/LaunchAtLogin.h"
#include "onboarding/OnboardingRig.h"
#include "onboarding/views/OnboardingView.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "support/BusyThreads.h"
#include "support/FakeSSHManager.h"
#include "support/TestEnv.h"
#include "support/WindowClients.h"
#include "ui/KeyboardActivation.h"
#include "ui/LaunchAtLoginRow.h"

#include <gtest/gtest.h>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <unistd.h>
#include <xcb/xcb.h>

namespace HeldKeyDrive {

inline void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Every key press the display sends, before anything in the program sees it: the test holds a
// key until the display has repeated it many times.
class DisplayPresses : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "xcb_generic_event_t" && (static_cast<xcb_generic_event_t*>(message)->response_type & 0x7f) == XCB_KEY_PRESS)
            say(QStringLiteral("display press"));
        return false;
    }
};

// A Shift released, as a window gets it after every filter of the application (the accessibility
// bridge hands its copy back there late, in order): every key before it has been handled. Also a
// window a dialog blocks gets its keys there. Numbered: the bridge's copy of an earlier Shift can
// come after the test has moved on, and must not stand for a later one.
class ShiftSeen : public QObject {
public:
    void watch(QWindow* window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift)
            say(QStringLiteral("shift %1").arg(++m_seen));
        return false;
    }

private:
    int m_seen = 0;
};

// Qt's accessibility bridge waits 100 ms for the screen reader's answer on each key; when it gives
// up, it hands every key it holds back to the window, one the reader kept too.
inline QtMessageHandler qtMessages = nullptr;
inline void sayWhenTheBridgeGivesUp(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QStringLiteral("QSpiApplication::keyEventError"))) say(QStringLiteral("bridge gave up"));
    if (qtMessages) qtMessages(type, context, message);
}

// The wizard's page the keys are held on: its first page, or one that Escape can go back from.
inline int wizardStart(const QString& control) { return control == "first" ? 0 : 3; }

// Whether the X input focus is on the window, as the server sees it now.
inline bool holdsInputFocus(WId window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return true;
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool holds = reply && reply->focus == window;
    std::free(reply);
    return holds;
}

// Started with TOLVANE_HELD_KEY_CLIENT=<control>: a window with that control focused, which
// prints what the keys did. "reset" on its input puts the control back as it started.
inline int runAsHeldKeyClient() {
    const char* control = std::getenv("TOLVANE_HELD_KEY_CLIENT");
    if (!control) return 0;
    static int argc = 1;
    static char name[] = "held-key-client";
    static char* argv[] = {name, nullptr};
    qtMessages = qInstallMessageHandler(sayWhenTheBridgeGivesUp);
    auto* app = new QApplication(argc, argv);
    KeyboardActivation::install();  // as the program's start does
    app->installNativeEventFilter(new DisplayPresses);
    auto* shift = new ShiftSeen;
    QObject::connect(app, &QGuiApplication::focusWindowChanged, [shift](QWindow* window) {
        if (window) shift->watch(window);
    });
    const QString kind = QString::fromUtf8(control);

    QWidget* window = nullptr;
    std::function<void()> reset;
    std::function<QWidget*()> target;  // the control the keys go to
    std::function<bool()> closeConfirmation = [] { return true; };
    if (kind == "switch") {
        auto* launch = new LaunchAtLogin(new XdgAutostartLoginItem);
        auto* row = new LaunchAtLoginRow(nullptr, launch);
        QObject::connect(row->toggle(), &QCheckBox::toggled, [](bool on) { say(QStringLiteral("toggled %1").arg(on)); });
        window = row;
        reset = [row, launch] {
            launch->refresh();
            if (launch->isOn()) launch->setEnabled(false);
        };
        target = [row]() -> QWidget* { return row->toggle(); };
    } else {
        auto* rig = new OnboardingRig;
        rig->mkdir(".claude/projects");
        rig->ssh.setServers({fakeSSHServer("web")});
        rig->startEngines();
        OnboardingModel& model = rig->open();
        model.applyProfile(UserProfile::developer);
        OnboardingPages::Actions actions;
        auto box = std::make_shared<QPointer<QMessageBox>>();
        // The program's confirmation: a message box with a destructive button and Cancel.
        actions.confirm = [box](const QString& title, const QString& message) {
            QMessageBox asking;
            asking.setText(title);
            asking.setInformativeText(message);
            QPushButton* remove = asking.addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
            asking.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
            *box = &asking;
            say(QStringLiteral("asked"));
            asking.exec();
            const bool confirmed = asking.clickedButton() == remove;
            say(confirmed ? QStringLiteral("confirmed") : QStringLiteral("kept"));
            return confirmed;
        };
        auto* view = new OnboardingView(model, actions);
        view->resize(980, 760);
        QObject::connect(&model, &OnboardingModel::stepChanged, [&model] { say(QStringLiteral("step %1").arg(model.step())); });
        window = view;
        // The confirmation left open closes first, back out of the click that opened it.
        closeConfirmation = [box] {
            if (*box) (*box)->reject();
            return !*box;
        };
        const bool confirming = kind == "confirm";
        reset = [&model, confirming, start = wizardStart(kind)] {
            // A page made anew, the rows of the one before gone.
            model.go(start == 0 ? 1 : start);
            model.go(confirming ? int(model.steps().indexOf(SetupStep::menu)) : start);
        };
        target = [view, confirming]() -> QWidget* {
            if (!confirming) return view->primaryButton();
            for (QPushButton* b : view->page()->findChildren<QPushButton*>())
                if (b->accessibleName() == QStringLiteral("Remove: web") && b->isVisible()) return b;
            return nullptr;
        };
    }
    window->setWindowTitle(QStringLiteral("Held keys"));
    window->show();
    shift->watch(window->windowHandle());
    // Keys typed while a dialog is open but before it has the keyboard go to the window it blocks,
    // and Qt drops them unseen: the test waits for this before its Shift.
    QObject::connect(app, &QGuiApplication::focusWindowChanged, [main = window->windowHandle()](QWindow* focus) {
        if (focus && focus != main) say(QStringLiteral("dialog has the keyboard"));
    });
    window->activateWindow();
    say(QStringLiteral("%1").arg(window->winId()));
    // Said once the window has the keyboard again and then the control the focus, after what the
    // window's activation set going (the wizard's lists are made again then) is done.
    auto settle = std::make_shared<std::function<void()>>();
    *settle = [target, window, again = std::weak_ptr(settle)] {
        const auto later = [again] {
            QTimer::singleShot(0, [again] {
                if (auto next = again.lock()) (*next)();
            });
        };
        // Active: the window has had its activation, and what that set going is queued.
        if (QGuiApplication::focusWindow() != window->windowHandle() || !window->isActiveWindow()) return later();
        // And the server agrees: Qt may take a closed dialog's parent as focused before the window
        // manager has given it the keyboard, and keys typed meanwhile go elsewhere.
        if (!holdsInputFocus(window->winId())) return later();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QWidget* control = target();
        if (!control) return later();
        control->setFocus(Qt::TabFocusReason);
        if (QApplication::focusWidget() != control) return later();
        say(QStringLiteral("reset"));
    };
    auto resetWhenClosed = std::make_shared<std::function<void()>>();
    *resetWhenClosed = [reset, closeConfirmation, window, settle, again = std::weak_ptr(resetWhenClosed)] {
        if (!closeConfirmation()) {
            QTimer::singleShot(0, [again] {
                if (auto next = again.lock()) (*next)();
            });
            return;
        }
        window->activateWindow();
        reset();
        (*settle)();
    };
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(input, &QSocketNotifier::activated, [resetWhenClosed] {
        char line[64];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
        if (n <= 0) std::_Exit(0);
        (*resetWhenClosed)();
    });
    app->exec();
    std::_Exit(0);
}
inline const int kRunAsHeldKeyClient = runAsHeldKeyClient();

// xdotool to its end: one killed between a key's press and release leaves the key down on the
// display, and the server repeats it into every later window.
inline bool xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(scaledWaitMs(60000)) && p.exitCode() == 0;
}

// The screen reader: listening, with the screen reader flag on the bus, until stopped.
class ScreenReader {
public:
    bool start() {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start("/usr/bin/python3", {fixturePath("../support/screen_reader_listener.py")});
        return waitUntil([&] { return heard().contains("ready\n"); }, 30000);
    }
    void send(const QByteArray& line) { m_process.write(line + "\n"); }
    // Every line it printed so far.
    QString heard() {
        m_heard += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_heard;
    }
    ~ScreenReader() {
        m_process.kill();
        m_process.waitForFinished(scaledWaitMs(5000));
    }

private:
    QProcess m_process;
    QString m_heard;
};

// The client window's process, its output read line by line.
class HeldKeyClient {
public:
    explicit HeldKeyClient(const QString& control) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TOLVANE_HELD_KEY_CLIENT", control);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {});
    }
    ~HeldKeyClient() {
        m_process.kill();
        m_process.waitForFinished(scaledWaitMs(5000));
    }
    // Lines printed since the last call to this.
    QStringList take() {
        read();
        return std::exchange(m_lines, {});
    }
    bool waitFor(const QString& line) {
        return waitUntil(
            [&] {
                read();
                return m_lines.contains(line);
            },
            30000);
    }
    int count(const QString& line) {
        read();
        return int(m_lines.count(line));
    }
    void send(const QByteArray& line) { m_process.write(line + "\n"); }
    // A Shift tapped on the display, and waiting until the window has had it: every key typed before
    // it has then been handled, also those the bridge hands back late.
    bool tapShift() {
        if (!xdotool({"key", "shift"})) return false;
        ++m_shifts;
        return true;
    }
    bool waitForShift() { return waitFor(QStringLiteral("shift %1").arg(m_shifts)); }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    void read() {
        while (m_process.canReadLine()) m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QProcess m_process;
    QStringList m_lines;
    int m_shifts = 0;
};

// The screen reader started, or nothing when the test cannot have one (skipped or failed).
inline std::unique_ptr<ScreenReader> startScreenReader() {
    QProcess probe;
    probe.start("/usr/bin/python3", {"-c", "import pyatspi"});
    if (!probe.waitForFinished(scaledWaitMs(30000)) || probe.exitCode() != 0) {
        [] { GTEST_SKIP() << "needs the system python3's pyatspi (python3-pyatspi, scripts/install-deps.sh)"; }();
        return nullptr;
    }
    auto reader = std::make_unique<ScreenReader>();
    if (!reader->start()) {
        ADD_FAILURE() << "the screen reader did not start listening:\n" << reader->heard().toStdString();
        return nullptr;
    }
    return reader;
}

// Until the client's keys reach the screen reader: the bridge hands them over once it has met the
// reader on the bus.
inline void meet(HeldKeyClient& client, ScreenReader& reader) {
    ASSERT_TRUE(waitUntil(
        [&] {
            client.send("reset");
            if (!client.waitFor("reset")) return false;
            client.tapShift();
            return waitUntil([&] { return reader.heard().contains("key press"); }, 2000);
        },
        60000))
        << "no key reached the screen reader";
    ASSERT_TRUE(client.waitForShift()) << "the keys of the warm-up were not all handled";
}

// The last page the wizard went to in `said`, or `start` when it went nowhere; and how often it went.
inline std::pair<std::string, int> pagesWalked(const QStringList& said, int start) {
    const QStringList steps = said.filter("step ");
    return {steps.value(steps.size() - 1, QString("step %1").arg(start)).toStdString(), int(steps.size())};
}

inline std::pair<std::string, int> walkedTo(int page, int times) {
    return {QString("step %1").arg(page).toStdString(), times};
}

// A key held on the display until it has repeated it more often than there are pages to walk.
inline void hold(HeldKeyClient& client, const char* key) {
    struct Release {
        const char* key;
        ~Release() { xdotool({"keyup", key}); }
    } release{key};
    ASSERT_TRUE(xdotool({"keydown", key}));
    EXPECT_TRUE(waitUntil([&] { return client.count("display press") > 12; }, 30000))
        << "the display repeated the key " << client.count("display press") << " times";
    ASSERT_TRUE(xdotool({"keyup", key}));
}

struct HeldKey {
    const char* name;  // as xdotool names it
    // What one press does to each control: the wizard's page from the start page, toggles of the
    // switch, confirmations asked on "Remove: web" (and the wizard's page moved there by Escape).
    int pageMove;
    int toggles;
    int asked;
};

// Holds each key on each control, on a quiet machine and then a busy one (a spinning thread a
// core), with a screen reader listening or none, and checks what one press would have done.
inline void holdEveryKeyOnEveryControl(bool listening) {
    const HeldKey keys[] = {
        {"Return", +1, 0, 1},
        {"KP_Enter", +1, 0, 1},
        {"space", +1, 1, 1},
        {"Escape", -1, 0, 0},
    };
    const QString entry = XdgAutostartLoginItem::entryPath();
    std::unique_ptr<ScreenReader> reader;
    if (listening) {
        reader = startScreenReader();
        if (!reader) return;
    }
    for (const QString control : {"first", "next", "switch", "confirm"}) {
        HeldKeyClient client(control);
        ASSERT_TRUE(waitUntil([&] { return client.take().size() > 0 || !client.running(); }, 30000));
        if (listening) {
            meet(client, *reader);
            if (testing::Test::HasFatalFailure()) return;
        }
        for (const bool busy : {false, true}) {
            for (const HeldKey& key : keys) {
                SCOPED_TRACE(QString("%1 held on %2, %3, %4")
                                 .arg(key.name, control, listening ? "a screen reader listening" : "no screen reader",
                                      busy ? "busy" : "quiet")
                                 .toStdString());
                client.take();
                client.send("reset");
                ASSERT_TRUE(client.waitFor("reset"))
                    << "the window did not get the keyboard back: " << client.take().join(", ").toStdString();
                client.take();
                std::optional<BusyThreads> load;
                if (busy) load.emplace(QThread::idealThreadCount());  // a spinning thread a core
                hold(client, key.name);
                if (testing::Test::HasFatalFailure()) return;
                if (control == "confirm" && key.asked) {
                    EXPECT_TRUE(client.waitFor("dialog has the keyboard")) << "no confirmation was asked";
                }
                ASSERT_TRUE(client.tapShift());
                ASSERT_TRUE(client.waitForShift()) << "the keys were not all handled";
                load.reset();
                QStringList said = client.take();
                said.removeAll(QStringLiteral("display press"));
                if (control == "first" || control == "next") {
                    // Escape on the first page has no page to go back to.
                    const int start = wizardStart(control), end = std::max(0, start + key.pageMove);
                    EXPECT_EQ(pagesWalked(said, start), walkedTo(end, end == start ? 0 : 1))
                        << said.join(", ").toStdString();
                }
                if (control == "switch") {
                    EXPECT_EQ(said.filter("toggled").size(), key.toggles) << said.join(", ").toStdString();
                    EXPECT_EQ(QFile::exists(entry), key.toggles == 1) << "the autostart entry";
                }
                if (control == "confirm") {
                    EXPECT_EQ(said.count("asked"), key.asked) << said.join(", ").toStdString();
                    EXPECT_EQ(said.count("confirmed"), 0) << "a repeat confirmed the removal";
                    EXPECT_EQ(said.count("kept"), 0) << "the confirmation closed by itself";
                    EXPECT_EQ(said.filter("step ").size(), key.asked ? 0 : 1) << said.join(", ").toStdString();
                }
            }
        }
    }
}

// A screen reader that keeps presses for itself (its own commands, every key in its learn mode):
// after three Returns it kept, which the wizard never sees, Return held on the wizard's first page
// moves it one page and each of five presses after it one page more, on a quiet and a busy machine.
// (On a busy machine Qt's bridge may stop waiting for the reader and deliver a kept press: the
// pages are counted from where the kept presses left the wizard.)
inline void keptPressesCostNothing() {
    const std::unique_ptr<ScreenReader> reader = startScreenReader();
    if (!reader) return;
    HeldKeyClient client("first");
    ASSERT_TRUE(waitUntil([&] { return client.take().size() > 0 || !client.running(); }, 30000));
    meet(client, *reader);
    if (testing::Test::HasFatalFailure()) return;
    int kept = 0;
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "quiet");
        client.take();
        client.send("reset");
        ASSERT_TRUE(client.waitFor("reset")) << "the window did not get the keyboard back";
        client.take();
        std::optional<BusyThreads> load;
        if (busy) load.emplace(QThread::idealThreadCount());  // a spinning thread a core
        reader->send("keep Return 3");
        ASSERT_TRUE(waitUntil([&] { return reader->heard().count("keeping Return 3") == (busy ? 2 : 1); }, 30000));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(xdotool({"key", "Return"}));
        kept += 3;
        EXPECT_TRUE(waitUntil([&] { return reader->heard().count("kept press Return") == kept; }, 30000))
            << "the screen reader kept " << reader->heard().count("kept press Return") << " presses";
        ASSERT_TRUE(client.tapShift());
        ASSERT_TRUE(client.waitForShift()) << "the keys were not all handled";
        QStringList said = client.take();
        // A kept press reaches the program only where the bridge gave up waiting for the reader.
        const int leaked = int(said.filter("step ").size());
        EXPECT_LE(leaked, said.count("bridge gave up")) << "a kept press acted: " << said.join(", ").toStdString();

        hold(client, "Return");
        if (testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(client.tapShift());
        ASSERT_TRUE(client.waitForShift()) << "the held key's events were not all handled";
        said = client.take();
        EXPECT_EQ(pagesWalked(said, leaked), walkedTo(leaked + 1, 1))
            << "Return held: " << said.filter("step ").join(", ").toStdString();
        for (int page = leaked + 2; page <= leaked + 6; ++page) {
            ASSERT_TRUE(xdotool({"key", "Return"}));
            ASSERT_TRUE(client.tapShift());
            ASSERT_TRUE(client.waitForShift()) << "the press was not handled";
            said = client.take();
            EXPECT_EQ(pagesWalked(said, page - 1), walkedTo(page, 1))
                << "a new press after the hold: " << said.filter("step ").join(", ").toStdString();
        }
    }
}

}  // namespace HeldKeyDrive
