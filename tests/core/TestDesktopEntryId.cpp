/*
 * Checks that a desktop entry's id is derived from its path and given only for applications, with
 * a table of paths, file contents and expected ids.
 */
#include "core/DesktopEntryId.h"

#include <gtest/gtest.h>

TEST(DesktopEntryId, NamesApplicationEntriesByTheirPathUnderApplications) {
    const QByteArray app = "[Desktop Entry]\nName=Terminal\nType=Application\nExec=kgx\n";
    struct Case {
        QString path;
        QByteArray contents;
        std::optional<QString> expected;
    };
    // Below applications/ a subdirectory joins the id with a dash, so kde4/konsole.desktop gives
    // kde4-konsole; elsewhere the bare file name serves. Type counts only inside the [Desktop
    // Entry] group, and spaces around its equals sign are accepted.
    const Case cases[] = {
        {"/usr/share/applications/org.gnome.Console.desktop", app, QString("org.gnome.Console")},
        {"/usr/share/applications/kde4/konsole.desktop", app, QString("kde4-konsole")},
        {"/home/u/.local/share/applications/zed.desktop", "[Desktop Entry]\nType = Application\n", QString("zed")},
        {"/tmp/elsewhere/tool.desktop", app, QString("tool")},
        {"/usr/share/applications/site.desktop", "[Desktop Entry]\nType=Link\nURL=https://x\n", std::nullopt},
        {"/usr/share/applications/action.desktop", "[Desktop Action x]\nType=Application\n", std::nullopt},
        {"/usr/share/applications/readme.txt", app, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(desktopEntryId(c.path, c.contents), c.expected) << c.path.toStdString();
}
