// The running applications as the switcher orders them: the frontmost first, then the recent ones,
// without this program, each named (an application that names none gets the program's word).
#include "support/ScopedLanguage.h"
#include "windows/switcher/RecentWindowOrder.h"

#include <gtest/gtest.h>

namespace {

RunningAppDescriptor runningApp(qint32 pid, const QString& name) {
    RunningAppDescriptor app;
    app.application = ApplicationKey::ofProcess(pid);
    app.name = name;
    return app;
}

}  // namespace

TEST(RecentWindowOrder, FrontmostFirstWithoutThisProgramAndAnUnnamedOneInTheInterfaceLanguage) {
    RecentWindowOrder order;
    order.activated(ApplicationKey::ofProcess(3), false);
    order.activated(ApplicationKey::ofProcess(2), false);
    const QList<RunningAppDescriptor> running{runningApp(1, "Editor"), runningApp(2, QString()),
                                              runningApp(3, "Terminal"), runningApp(99, "Tolvane")};
    for (const auto& [language, unnamed] : {std::pair{"en", "Application"}, std::pair{"pl", "Aplikacja"}}) {
        ScopedLanguage scoped(language);
        const QList<RunningAppDescriptor> listed = order.ordered(running, ApplicationKey::ofProcess(99));
        QStringList names;
        for (const RunningAppDescriptor& app : listed) names << app.name;
        EXPECT_EQ(names, (QStringList{QString::fromUtf8(unnamed), "Terminal", "Editor"})) << language;
    }
}
