// Scrolling a settings page with the wheel changes no setting: over a combo box, slider or spin
// box without the keyboard focus the page moves instead; a control the user has focused takes
// the wheel (one notch over "Interface Language" once switched the whole interface, three over
// the master dimming slider dimmed the screens to 9 %).
#include "preferences/views/PreferencesView.h"
#include "support/HubOnFakes.h"
#include "support/PageDataFixture.h"
#include "support/TestEnv.h"
#include "ui/WheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Several passes are made because handling one event can post others, such as layout requests,
// which a later pass then delivers. It does not wait for timers to come due.
void settleWheelPage() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Brings the different kinds of control to one comparable text. Any other widget gives an empty
// string, so a change in it would go unnoticed by a comparison.
QString shownValue(QWidget* control) {
    if (auto* box = qobject_cast<QComboBox*>(control)) return box->currentText();
    if (auto* slider = qobject_cast<QAbstractSlider*>(control)) return QString::number(slider->value());
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) return spin->text();
    return QString();
}

// Sends the event straight to the widget, without the window system, and it is handled before the
// call returns. An angle of 120 is one notch, positive for up and negative for down; the pixel
// delta stays empty, as with an ordinary mouse wheel.
void turnWheel(QWidget* target, int delta) {
    const QPointF local = QRectF(target->rect()).center();
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}

class WheelPages : public ::testing::Test {
protected:
    // The fakes get their data before the view is built on them, so the pages have their sliders
    // from the start. The window must then become active, since a widget in an inactive window
    // never reports keyboard focus and the focus checks would mean nothing.
    void SetUp() override {
        WheelGuard::install();
        PageData::fill(fakes.state(), *fakes.factory, fakes.home.home());
        // Two screens to dim, each with its slider, and the master slider.
        if (fakes.factory->displayDimmer) {
            fakes.factory->displayDimmer->setScreens(true, true,
                                                     {DimmableDisplay{1, QStringLiteral("DELL U2720Q"), false},
                                                      DimmableDisplay{2, QStringLiteral("LG 27UL500"), false}});
            fakes.factory->displayDimmer->setDimLevel(0.3);
        }
        // Ctrl+Q protection on: its timing sliders are shown.
        if (FakeQuitProtectionPreferences* quit = fakes.factory->quitProtectionPreferences) quit->setEnabled(true);
        view = std::make_unique<PreferencesView>(fakes.preferences(), false);
        view->resize(780, 620);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), scaledWaitMs(5000)));
        settleWheelPage();
    }
    // The view goes while the fakes it was built on still exist. The member order gives the same:
    // view is declared after fakes and so is destroyed before it.
    void TearDown() override { view.reset(); }

    // Looks at the current page alone, so the tab must be chosen and settled first. Controls
    // scrolled out of sight are included, as isVisibleTo asks about hiding, not position. QPointer
    // turns null if a control is destroyed later, where a plain pointer would dangle.
    QList<QPointer<QWidget>> valueControls() const {
        QList<QPointer<QWidget>> found;
        for (QWidget* w : view->currentPage()->findChildren<QWidget*>())
            if (WheelGuard::isValueControl(w) && w->isVisibleTo(view.get())) found << w;
        return found;
    }
    // Takes the whole store as one text, so a change to any stored value shows, not just to the
    // one belonging to the control under the wheel.
    QByteArray stored() const { return QJsonDocument(fakes.defaults.values).toJson(QJsonDocument::Compact); }

    HubOnFakes fakes;
    std::unique_ptr<PreferencesView> view;
};

// Two fixture classes share one setup because googletest ties a suite to a single class: one runs
// once per tab, the other takes no parameter.
class WheelOverPages : public WheelPages, public ::testing::WithParamInterface<PreferencesTab> {};
class FocusedWheel : public WheelPages {};

TEST_P(WheelOverPages, TheWheelOverAnUnfocusedControlMovesThePageAndChangesNoSetting) {
    const PreferencesTab tab = GetParam();
    fakes.state().setSelectedPreferencesTab(tab);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), scaledWaitMs(5000)));
    settleWheelPage();
    ASSERT_TRUE(view->currentPage());
    QScrollBar* bar = view->pageArea()->verticalScrollBar();
    // The baselines are taken once, before any turning, and compared after the last control. A
    // turn over one control that alters another is caught too.
    const QList<QPointer<QWidget>> controls = valueControls();
    const bool polish = LocalizationManager::shared().isPolish();
    const QByteArray settings = stored();
    const double dimLevel = fakes.factory->displayDimmer ? fakes.factory->displayDimmer->dimLevel() : 0;
    const double hold = fakes.factory->quitProtectionPreferences ? fakes.factory->quitProtectionPreferences->holdDurationMs() : 0;
    QStringList values;
    for (const QPointer<QWidget>& control : controls) values << shownValue(control);
    for (int i = 0; i < controls.size(); ++i) {
        QWidget* control = controls[i];
        ASSERT_TRUE(control) << "a control went while the page was scrolled";
        const std::string name = (preferencesTabRawValue(tab) + " / " + control->metaObject()->className() + " " +
                                  control->accessibleName()).toStdString();
        // Focus is parked on the sidebar, so no control on the page holds it. The control is
        // scrolled into view before the bar is read, because that scrolling moves the bar itself.
        view->sidebar()->setFocus();
        view->pageArea()->ensureWidgetVisible(control);
        settleWheelPage();
        ASSERT_FALSE(control->hasFocus()) << name;
        // Down where the page can go down, else up; five notches.
        const bool down = bar->value() < bar->maximum();
        const int from = bar->value();
        for (int notch = 0; notch < 5; ++notch) turnWheel(control, down ? -120 : 120);
        settleWheelPage();
        if (bar->maximum() > 0) {
            if (down) EXPECT_GT(bar->value(), from) << name;
            else EXPECT_LT(bar->value(), from) << name;
        }
        // A wheel turn must not give the control focus either, or the next notch would count as
        // meant for it and change its value.
        EXPECT_FALSE(control->hasFocus()) << name;
    }
    for (int i = 0; i < controls.size(); ++i) {
        ASSERT_TRUE(controls[i]);
        EXPECT_EQ(shownValue(controls[i]), values[i]) << preferencesTabRawValue(tab).toStdString() << " control " << i;
    }
    EXPECT_EQ(stored(), settings) << preferencesTabRawValue(tab).toStdString();
    EXPECT_EQ(LocalizationManager::shared().isPolish(), polish);
    if (fakes.factory->displayDimmer) {
        EXPECT_EQ(fakes.factory->displayDimmer->dimLevel(), dimLevel);
    }
    if (fakes.factory->quitProtectionPreferences) {
        EXPECT_EQ(fakes.factory->quitProtectionPreferences->holdDurationMs(), hold);
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, WheelOverPages, ::testing::ValuesIn(allPreferencesTabs()),
                         [](const ::testing::TestParamInfo<PreferencesTab>& info) {
                             QString name = preferencesTabRawValue(info.param);
                             // Googletest accepts only letters, digits and underscores in these
                             // names, so other characters are removed. Two tabs differing in
                             // nothing else would end up with the same name, which it refuses.
                             name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
                             return name.toStdString();
                         });

// Clicked or reached with Tab, the control takes the wheel as before.
TEST_F(FocusedWheel, AFocusedSliderTakesTheWheelAndStoresItsValue) {
    ASSERT_TRUE(fakes.factory->quitProtectionPreferences && fakes.factory->displayDimmer);
    const struct {
        PreferencesTab tab;
        // A function rather than a value, so the same reading can be taken from the fake before
        // and after the turn.
        std::function<double()> stored;
    } cases[] = {
        {PreferencesTab::quitProtection, [&] { return fakes.factory->quitProtectionPreferences->holdDurationMs(); }},
        {PreferencesTab::displays, [&] { return fakes.factory->displayDimmer->dimLevel(); }},
    };
    for (const auto& c : cases) {
        fakes.state().setSelectedPreferencesTab(c.tab);
        settleWheelPage();
        QAbstractSlider* slider = nullptr;
        for (const QPointer<QWidget>& control : valueControls())
            if (auto* s = qobject_cast<QAbstractSlider*>(control.data()); s && !slider) slider = s;
        // The displays case reads the overall dimLevel, so the first slider found will not do and
        // the page's last value control is taken instead. If that is not a slider the cast gives
        // null and the assertion below stops the test.
        if (c.tab == PreferencesTab::displays) slider = qobject_cast<QAbstractSlider*>(valueControls().last().data());
        ASSERT_TRUE(slider) << preferencesTabRawValue(c.tab).toStdString();
        view->pageArea()->ensureWidgetVisible(slider);
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), scaledWaitMs(5000)));
        slider->setFocus(Qt::TabFocusReason);
        settleWheelPage();
        ASSERT_TRUE(slider->hasFocus()) << preferencesTabRawValue(c.tab).toStdString();
        const double before = c.stored();
        const int value = slider->value();
        // Turns toward the side that has room. A slider already at its maximum would ignore an
        // upward notch, and the check for a changed value would fail.
        const int delta = value < slider->maximum() ? 120 : -120;
        turnWheel(slider, delta);
        settleWheelPage();
        // The slider's own value and the stored one are checked separately, since a slider could
        // move without its page passing the value on.
        EXPECT_NE(slider->value(), value) << preferencesTabRawValue(c.tab).toStdString();
        EXPECT_NE(c.stored(), before) << preferencesTabRawValue(c.tab).toStdString();
    }
}

}  // namespace
