// tolvane-test: display
// The wheel as the window system delivers it (xdotool's wheel clicks over the General page):
// over the unfocused "Interface Language" and "Workflow" pickers it scrolls the page and changes
// nothing; over the focused "Workflow" picker it changes the profile.
#include "preferences/views/PreferencesView.h"
#include "support/HubOnFakes.h"
#include "support/TestEnv.h"
#include "ui/WheelGuard.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QListWidget>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

void pointAndTurn(QWidget* target, int button, int notches) {
    const QPoint at = target->mapToGlobal(target->rect().center());
    ASSERT_EQ(QProcess::execute("/usr/bin/xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}), 0);
    ASSERT_EQ(QProcess::execute("/usr/bin/xdotool",
                                {"click", "--repeat", QString::number(notches), "--delay", "30", QString::number(button)}),
              0);
}

constexpr int kWheelDown = 5;

TEST(WheelOnDisplay, WheelClicksOverUnfocusedPickersScrollTheGeneralPageAndOverAFocusedOneChangeIt) {
    WheelGuard::install();
    HubOnFakes fakes;
    fakes.state().setSelectedPreferencesTab(PreferencesTab::general);
    PreferencesView view(fakes.preferences(), false);
    // Shorter than the page, so the page scrolls, as on a laptop.
    view.resize(780, 420);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.isActiveWindow() && view.currentPage(); }, 10000));
    QWidget* page = view.currentPage();
    QComboBox* language = nullptr;
    for (auto* box : page->findChildren<QComboBox*>())
        if (box->accessibleName() == QStringLiteral("Interface language")) language = box;
    auto* profile = page->findChild<QComboBox*>(QStringLiteral("profilePicker"));
    ASSERT_TRUE(language && profile);
    QScrollBar* bar = view.pageArea()->verticalScrollBar();
    // The page's range is set once its layout has run, which a loaded machine may not have done yet.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }, 10000)) << "the page fits: nothing to scroll";
    const QByteArray settings = QJsonDocument(fakes.defaults.values).toJson();
    const VaneSettings before = fakes.state().settings();

    for (QComboBox* picker : {language, profile}) {
        view.sidebar()->setFocus();
        bar->setValue(0);
        view.pageArea()->ensureWidgetVisible(picker, 0, 0);
        ASSERT_TRUE(waitUntil([&] { return !picker->visibleRegion().isEmpty(); }));
        const int index = picker->currentIndex();
        const int from = bar->value();
        pointAndTurn(picker, kWheelDown, 1);
        EXPECT_TRUE(waitUntil([&] { return bar->value() > from; })) << picker->accessibleName().toStdString()
                                                                    << ": the page did not move";
        EXPECT_EQ(picker->currentIndex(), index) << picker->accessibleName().toStdString();
        EXPECT_FALSE(picker->hasFocus()) << picker->accessibleName().toStdString();
    }
    EXPECT_FALSE(LocalizationManager::shared().isPolish());
    EXPECT_EQ(fakes.state().settings().profile, before.profile);
    EXPECT_EQ(QJsonDocument(fakes.defaults.values).toJson(), settings);

    // Reached with Tab, the picker takes the wheel.
    view.pageArea()->ensureWidgetVisible(profile);
    profile->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return profile->hasFocus() && !profile->visibleRegion().isEmpty(); }));
    const int index = profile->currentIndex();
    const int scrolled = bar->value();
    pointAndTurn(profile, index + 1 < profile->count() ? kWheelDown : kWheelDown - 1, 1);
    EXPECT_TRUE(waitUntil([&] { return profile->currentIndex() != index; }));
    EXPECT_TRUE(waitUntil([&] { return fakes.state().settings().profile != before.profile; }));
    EXPECT_EQ(bar->value(), scrolled);
}

}  // namespace
