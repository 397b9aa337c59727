// tolvane-test: display
// The running applications as the X server lists them: a client window names its application by
// its WM_CLASS, and one without WM_CLASS by nothing (the words shown then are core's, in the
// interface language, never the backend's).
#include "platform/linux/XcbRunningApplications.h"
#include "platform/linux/XcbSupport.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

// A mapped top-level window of this process, listed by the window manager once it manages it.
xcb_window_t mappedWindow(xcb_connection_t* c, xcb_window_t root, const QByteArray& wmClass) {
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 120, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    if (!wmClass.isEmpty())
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            quint32(wmClass.size()), wmClass.constData());
    xcb_map_window(c, w);
    xcb_flush(c);
    return w;
}

}  // namespace

TEST(XcbRunningApplications, AWindowWithoutWmClassGivesAnEmptyNameAndOneWithItsClass) {
    xcb_window_t root = 0;
    xcb_connection_t* c = XcbSupport::connect(&root);
    ASSERT_TRUE(c);
    const qint32 self = qint32(QCoreApplication::applicationPid());
    const XcbRunningApplications applications;
    struct Case {
        const char* what;
        QByteArray wmClass;
        const char* name;
    };
    const Case cases[] = {
        {"no WM_CLASS", {}, ""},
        {"instance and class", QByteArray("xclock\0XClock\0", 14), "XClock"},
    };
    for (const Case& k : cases) {
        const xcb_window_t w = mappedWindow(c, root, k.wmClass);
        QHash<qint32, QString> listed;
        EXPECT_TRUE(waitUntil([&] {
            listed = applications.byProcessId();
            return listed.contains(self);
        })) << k.what;
        EXPECT_EQ(listed.value(self), QString::fromLatin1(k.name)) << k.what;
        xcb_destroy_window(c, w);
        xcb_flush(c);
        EXPECT_TRUE(waitUntil([&] { return !applications.byProcessId().contains(self); })) << k.what;
    }
    xcb_disconnect(c);
}
