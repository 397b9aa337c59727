// Main-thread time of one drag sample of window snapping: the frame read, the screen, the edge
// bands and the zone choice, and with Super held the free-space search over the other windows.
// Needs an X display with an EWMH window manager (Xvfb and openbox will do):
//   tests/support/run-test.sh --display -- build/bench/DragSampleBench
// Opens 24 windows of a developer's desktop, drags one of them in memory over 2000 samples and
// prints the median and the 99th percentile per sample. Goal: under 2 ms.
#include "core/HotKeyManager.h"
#include "platform/HotKeys.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/XcbWindowServer.h"
#include "windows/layouts/LiveWindowManager.h"

#include <QApplication>
#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kTitles[] = {
    "ProcessManager.cpp — tolvane — Visual Studio Code", "dev@box: ~/src/tolvane/build",
    "localhost:3000 — Mozilla Firefox", "Pull request #412 · tolvane/tolvane - Chromium",
    "Slack | #backend | Acme", "api-server – UserController.kt", "notes.md — Kate", "src",
    "rfc9110.pdf — HTTP Semantics", "Inbox - dev@example.com - Mozilla Thunderbird", "DBeaver 23.0 - orders",
    "Postman", "tolvane — gitg", "Meld: ProcessManager.cpp", "Passwords.kdbx - KeePassXC",
    "Virtual Machine Manager", "Qt 6 - QRect | Zeal", "htop", "dev@box: ~/src/api", "docker compose logs -f",
    "README.md — tolvane — Visual Studio Code", "Grafana — Mozilla Firefox", "psql orders", "journalctl -f",
};

// The window server, except that the dragged window's frame follows the simulated pointer.
class DraggedServer : public WindowServer {
public:
    explicit DraggedServer(XcbWindowServer& real) : m_real(real) {}
    quint64 dragged = 0;
    QPoint offset;
    bool isAvailable() const override { return m_real.isAvailable(); }
    bool isTrusted() const override { return m_real.isTrusted(); }
    QList<WindowFacts> windows() const override { return m_real.windows(); }
    std::optional<WindowFacts> facts(quint64 w) const override { return m_real.facts(w); }
    std::optional<quint64> activeWindow() const override { return m_real.activeWindow(); }
    // Only the dragged window's frame is shifted, and an absent frame stays absent. With offset
    // (-398, 0), a real frame at x 440 is reported at x 42.
    std::optional<QRect> frame(quint64 w) const override {
        const std::optional<QRect> f = m_real.frame(w);
        return f && w == dragged ? std::optional(f->translated(offset)) : f;
    }
    // Reports success without moving anything, so the real frame under the offset stays the same
    // for all samples and for both passes.
    Status setFrame(quint64, const QRect&) override { return Status::Done; }
    Status activate(quint64 w) override { return m_real.activate(w); }

private:
    XcbWindowServer& m_real;
};

class NoHotKeys : public HotKeys {
public:
    qint32 installHandler(Handler) override { return NoError; }
    // Every registration succeeds with reference 0, so no key is grabbed from the display the
    // benchmark runs on.
    qint32 registerHotKey(quint32, quint32, HotKeyId, Ref* ref) override {
        *ref = 0;
        return NoError;
    }
    void unregisterHotKey(Ref) override {}
    bool isAvailable() const override { return true; }
};

class OneWindowUnderPointer : public PointerWatch {
public:
    quint64 window = 0;
    bool isAvailable() const override { return true; }
    bool start() override { return true; }
    void stop() override {}
    bool isRunning() const override { return true; }
    bool buttonsDown() const override { return true; }
    std::optional<quint64> windowAt(const QPoint&) const override { return window; }
    void watchWindow(quint64) override {}
    void unwatchWindow(quint64) override {}
    // Handlers connected directly run before emit returns, which is what lets the caller time a
    // sample around this one call.
    void play(const PointerEvent& e) { emit event(e); }
};

std::vector<xcb_window_t> openWindows(xcb_connection_t* c) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto intern = [c](const char* n) {
        // The 0 asks the server to create the atom if it doesn't exist yet. Waiting for the reply
        // is a round trip, and the reply is heap memory the caller must free.
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(n), n), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    std::vector<xcb_window_t> windows;
    int i = 0;
    for (const char* title : kTitles) {
        const xcb_window_t w = xcb_generate_id(c);
        // The column repeats after 12 windows and the row after 9, so no two of the 24 share a
        // position: window 13 lands at (40, 120).
        const qint16 x = qint16(40 * (i % 12));
        const qint16 y = qint16(30 * (i % 9));
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, x, y, 900, 600, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern("_NET_WM_NAME"), intern("UTF8_STRING"), 8,
                            std::strlen(title), title);
        // Only 14 process ids for 24 windows, so some programs own two: windows 0 and 14 both
        // carry 10000.
        const quint32 pid = quint32(10000 + i % 14);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(c, w);
        windows.push_back(w);
        ++i;
    }
    // The last window's map request follows the final atom reply, so it would otherwise sit in the
    // buffer, and that is the window to be dragged.
    xcb_flush(c);
    return windows;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const std::vector<xcb_window_t> windows = openWindows(c);
    XcbWindowServer real;
    // The server learns of the new windows while events are processed. After 10 seconds the run
    // goes on with whatever is listed, and the trust check below then decides whether to stop.
    QElapsedTimer settle;
    settle.start();
    while (real.windows().size() < windows.size() && settle.elapsed() < 10000) QCoreApplication::processEvents();
    if (!real.isTrusted()) {
        std::fprintf(stderr, "no EWMH window manager\n");
        return 1;
    }
    DraggedServer server(real);
    server.dragged = windows.back();
    QtScreens screens;
    NoHotKeys noKeys;
    HotKeyManager hotKeys(&noKeys);
    OneWindowUnderPointer pointer;
    pointer.window = server.dragged;
    qint64 clock = 0;
    LiveWindowManager::Services s;
    s.windows = &server;
    s.screens = &screens;
    s.hotKeys = &hotKeys;
    s.pointer = &pointer;
    s.ownPid = qint32(QCoreApplication::applicationPid());
    s.now = [&clock] { return clock; };
    // Drops background jobs unrun, so their work neither competes with the samples nor delivers
    // results during them.
    s.background = [](std::function<std::function<void()>()>) {};
    // The services point at locals declared above, so the manager has to come after them: it is
    // then destroyed first.
    LiveWindowManager manager(std::move(s));
    manager.start();

    const QRect area = screens.areas().first().frame;
    for (bool command : {false, true}) {
        std::vector<double> samples;
        pointer.play({PointerEvent::Kind::Press, QPoint(400, 300), false, command});
        for (int i = 0; i < 2000; ++i) {
            // Simulated time advances by the same step per sample however long the handling took,
            // so the manager sees the same times on every run.
            clock += 61;
            // Back and forth from the middle to the left edge and the top-left corner.
            const int x = (i % 40) < 20 ? area.width() / 2 - (i % 20) * area.width() / 40 : 2;
            const int y = (i % 80) < 40 ? area.height() / 2 : 3;
            // Must be set before the motion event, because the frame read during handling has to
            // match the new pointer position. The press was at (400, 300), hence the subtraction.
            server.offset = QPoint(x - 400, y - 300);
            QElapsedTimer t;
            t.start();
            pointer.play({PointerEvent::Kind::Motion, QPoint(x, y), false, command});
            samples.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        // Ends the drag outside the timed loop, so the pass with Super starts from a new press.
        pointer.play({PointerEvent::Kind::Release, QPoint(2, 3), true, command});
        std::sort(samples.begin(), samples.end());
        // With 2000 sorted samples the median is index 1000 and the 99th percentile index 1980.
        std::printf("drag sample%s: median %.3f ms, p99 %.3f ms, max %.3f ms (goal < 2 ms)\n",
                    command ? " with Super (free space)" : "", samples[samples.size() / 2],
                    samples[samples.size() * 99 / 100], samples.back());
    }
    xcb_disconnect(c);
    return 0;
}
