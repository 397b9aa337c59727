// The display dimming page over a real dimmer with fake screens: what it shows and what each
// control changes.
#include "support/FakeDefaults.h"
#include "support/FakeDimOverlays.h"
#include "support/FakeDisplayScreens.h"
#include "support/ScopedLanguage.h"
#include "system/dimming/views/DisplayDimmingPage.h"
#include "system/dimming/OverlayDisplayDimmer.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Puts the dimming page over a real dimmer whose screens, overlays and stored settings are fakes,
// then works the page's controls as a person or a screen reader would. A click or slider move goes
// through the page to the dimmer, and the page shows what the dimmer then holds, so the tests look
// at both ends. The fixture's make() builds the pair for a given list of screens, and settings
// from an earlier launch have to be stored before it is called. Rows are fetched from the page
// again as needed, since changes in the dimmer can replace them.
const ScreenOutput kBuiltIn{1, "Built-in Retina", true, QRect(0, 0, 1440, 900)};
// The ids are what the dimmer's levels and enabled sets are keyed by, so 2 in a later check means
// this display.
const ScreenOutput kDell{2, "DELL U2720Q", false, QRect(1440, 0, 2560, 1440)};
const ScreenOutput kLg{3, "LG HDR 4K", false, QRect(4000, 0, 3840, 2160)};
// Flagged as built in, to give a list of two displays with none external.
const ScreenOutput kSecondBuiltIn{4, "Sidecar", true, QRect(0, 900, 1440, 900)};

// Members are destroyed in reverse order: the page goes before the dimmer it refers to, and the
// dimmer before the settings, screens and overlay table it was given pointers to.
class PageTest : public ::testing::Test {
protected:
    void make(QList<ScreenOutput> connected) {
        // The list is in place before the dimmer is built, so the displays are there from the
        // start and not reported as a change.
        screens.list = std::move(connected);
        dimmer = std::make_unique<OverlayDisplayDimmer>(&defaults, &screens, std::make_unique<FakeDimOverlays>(&overlays));
        page = std::make_unique<DisplayDimmingPage>(*dimmer);
    }
    // Asks the page anew at every call. The reference points into the stored copy and holds until
    // the next call; an index past the end gives an empty row instead of reading outside the list.
    const DisplayDimmingPage::DisplayRow& row(int i) const {
        static DisplayDimmingPage::DisplayRow none;
        rows = page->displayRows();
        return i < rows.size() ? rows[i] : none;
    }
    QStringList percents() const {
        QStringList out;
        for (const auto& r : page->displayRows()) out << r.percent->text();
        return out;
    }

    // The expected texts are English, so the language is set before any page is built.
    ScopedLanguage language{"en"};
    FakeDefaults defaults;
    FakeDisplayScreens screens;
    // The fake overlays write here through a pointer, so the table can be read while the dimmer
    // owns the fake itself.
    QHash<quint32, FakeDimOverlays::Overlay> overlays;
    std::unique_ptr<OverlayDisplayDimmer> dimmer;
    std::unique_ptr<DisplayDimmingPage> page;
    mutable QList<DisplayDimmingPage::DisplayRow> rows;
};

TEST_F(PageTest, StatusLineCountsAndRowsFollowTheConnectedDisplays) {
    // The wording turns on the number of displays, not on how many are external: two built-in ones
    // already read "External displays detected (0)", while one display or none gives the laptop
    // text.
    const struct {
        const char* name;
        QList<ScreenOutput> screens;
        const char* symbol;
        const char* status;
        const char* title;
        QStringList badges;
    } cases[] = {
        {"built-in alone", {kBuiltIn}, "laptopcomputer", "Only the laptop's built-in screen connected", "Connected Displays (1)",
         {"Built-in"}},
        {"two external", {kBuiltIn, kDell, kLg}, "checkmark.circle.fill", "External displays detected (2).",
         "Connected Displays (3)", {"Built-in", "External", "External"}},
        {"none external of two", {kBuiltIn, kSecondBuiltIn}, "checkmark.circle.fill", "External displays detected (0).",
         "Connected Displays (2)", {"Built-in", "Built-in"}},
        {"no display", {}, "laptopcomputer", "Only the laptop's built-in", "Connected Displays (0)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.screens);
        EXPECT_EQ(page->statusSymbol()->property("symbol").toString(), c.symbol);
        EXPECT_TRUE(page->statusText()->text().startsWith(c.status)) << page->statusText()->text().toStdString();
        EXPECT_EQ(page->displaysTitle()->text(), c.title);
        const auto list = page->displayRows();
        // Has to stop the test on a mismatch, because the loop below indexes the badges by row.
        ASSERT_EQ(list.size(), c.badges.size());
        for (int i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].badge->text(), c.badges[i]);
            EXPECT_EQ(list[i].symbol->property("symbol").toString(),
                      c.badges[i] == "Built-in" ? "laptopcomputer" : "display");
            // A divider between rows: none before the first, so none after the last.
            EXPECT_EQ(list[i].divider != nullptr, i > 0);
        }
    }
}

TEST_F(PageTest, AConnectedOrRemovedScreenChangesRowsAndCounts) {
    make({kBuiltIn});
    screens.set({kBuiltIn, kDell});
    // Lets updates that were queued rather than made at once reach the page before it is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(page->displaysTitle()->text(), "Connected Displays (2)");
    EXPECT_TRUE(page->statusText()->text().startsWith("External displays detected (1)."));
    screens.set({kBuiltIn});
    QCoreApplication::processEvents();
    EXPECT_EQ(page->displayRows().size(), 1);
    EXPECT_EQ(page->displaysTitle()->text(), "Connected Displays (1)");
}

TEST_F(PageTest, ModeRowsSelectTheModeAndCheckboxesShowOnlyInCustomMode) {
    // Stored before make(), so the dimmer finds it when it starts; afterwards it would no longer
    // stand for an earlier choice.
    defaults.setValue(OverlayDisplayDimmer::kEnabledIdsKey, QJsonArray{3});  // chosen at an earlier launch
    make({kBuiltIn, kDell, kLg});
    // The page itself is never shown, so isVisible() would be false in any mode. isVisibleTo()
    // tells whether the box would show along with the page.
    for (const auto& r : page->displayRows()) EXPECT_FALSE(r.follows->isVisibleTo(page.get()));

    QTest::mouseClick(page->modeRow(2), Qt::LeftButton);
    EXPECT_EQ(dimmer->targetMode(), DimmingTargetMode::custom);
    EXPECT_EQ(page->modeRow(2)->findChild<QLabel*>()->property("symbol").toString(), "largecircle.fill.circle");
    // Only the LG has the stored id 3, and its box is ticked as soon as custom mode begins.
    const QList<bool> checked{false, false, true};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(row(i).follows->isVisibleTo(page.get()));
        EXPECT_EQ(row(i).follows->isChecked(), checked[i]) << i;
    }
    QTest::mouseClick(row(1).follows, Qt::LeftButton);
    // The click adds the Dell to the stored choice and does not replace it.
    EXPECT_EQ(dimmer->customEnabledDisplayIds(), (QSet<quint32>{2, 3}));

    QTest::mouseClick(page->modeRow(1), Qt::LeftButton);
    EXPECT_EQ(dimmer->targetMode(), DimmingTargetMode::all);
    EXPECT_EQ(page->modeRow(2)->findChild<QLabel*>()->property("symbol").toString(), "circle");
    for (const auto& r : page->displayRows()) EXPECT_FALSE(r.follows->isVisibleTo(page.get()));
}

TEST_F(PageTest, AssistiveTechnologyReadsTheModesAsRadioButtonsAndNamesTheMasterSlider) {
    make({kBuiltIn, kDell});
    // Returns all checked rows rather than the first, so two radio buttons checked at once would
    // fail the comparison. It also checks role and name on each call, before and after the mode
    // changes.
    const auto checkedRows = [this] {
        QList<int> checked;
        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface* row = QAccessible::queryAccessibleInterface(page->modeRow(i));
            EXPECT_EQ(row->role(), QAccessible::RadioButton) << i;
            EXPECT_TRUE(row->state().checkable) << i;
            EXPECT_FALSE(row->text(QAccessible::Name).isEmpty()) << i;
            if (row->state().checked) checked << i;
        }
        return checked;
    };
    // The page lists its mode rows in the order of allCases(), which makes the mode's index the
    // row's index.
    const int current = int(DimmingTargetModes::allCases().indexOf(dimmer->targetMode()));
    EXPECT_EQ(checkedRows(), QList<int>{current});
    // Chosen by the reader's press, as by a click.
    QAccessible::queryAccessibleInterface(page->modeRow(2))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(dimmer->targetMode(), DimmingTargetMode::custom);
    EXPECT_EQ(checkedRows(), QList<int>{2});

    QAccessibleInterface* master = QAccessible::queryAccessibleInterface(page->masterSlider());
    EXPECT_EQ(master->text(QAccessible::Name), "Master Dimming Slider");
    LocalizationManager::shared().setLanguage(AppLanguage::Polish);
    // The interface was obtained before the language changed, so the name has to be looked up when
    // asked for and not kept from the first time.
    EXPECT_EQ(master->text(QAccessible::Name), QString::fromUtf8("Główny suwak przyciemnienia"));
}

// A level reads as the whole percent it is, read through its nearest thousandth (0.29 is 29 %,
// never the 28 % of a product cut from 28.999…); only a part of a percent is cut.
TEST_F(PageTest, LevelsShowAsWholePercentages) {
    // 0.29 * 100 is 28.999… in doubles and would be cut to 28; by way of thousandths it is 290,
    // then 29. 0.255 is 255 thousandths and loses its last digit, giving 25.
    const struct { double level; const char* text;
    } cases[] = {
        {0.29, "29%"}, {0.57, "57%"}, {0.58, "58%"}, {0.7, "70%"}, {0.0, "0%"}, {0.255, "25%"}, {0.5, "50%"},
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayDimmingPage::percentText(c.level), c.text) << c.level;
    make({kBuiltIn, kDell});
    // With an id the level goes to that one display, so the built-in stays at 0.
    dimmer->setDimLevel(0.29, 2);
    EXPECT_EQ(percents(), (QStringList{"0%", "29%"}));
}

// Every position of the master slider and of a display's slider stays where it was put once the
// dimmer has stored the level (the master's as the mean over the three screens), and the page
// shows and says the percent of that position.
TEST_F(PageTest, EverySliderPositionStaysAndReadsItsPercent) {
    make({kBuiltIn, kDell, kLg});
    // With every display following, the master writes one level to all three and reads it back as
    // their mean. In doubles 0.1 + 0.1 + 0.1 is slightly over 0.3, the kind of error that must not
    // move the slider by a step.
    dimmer->setTargetMode(DimmingTargetMode::all);
    const struct {
        const char* name;
        // Functions and not stored pointers, since a row's slider may have been replaced by the
        // time of the next step.
        std::function<QSlider*()> slider;
        std::function<QString()> shown;
    } sliders[] = {
        {"master", [&] { return page->masterSlider(); }, [&] { return page->masterPercent()->text(); }},
        {"one display", [&] { return row(1).slider; }, [&] { return row(1).percent->text(); }},
    };
    for (const auto& s : sliders) {
        for (int value = 0; value <= 700; ++value) {
            s.slider()->setValue(value);
            QCoreApplication::processEvents();
            // Slider positions are thousandths, so the integer division cuts to whole percents: 19
            // gives 1% and 290 gives 29%.
            const QString percent = QString::number(value / 10) + "%";
            // Checked after the events have run, because the danger is the page writing the stored
            // level back to the slider one step off.
            ASSERT_EQ(s.slider()->value(), value) << s.name;
            ASSERT_EQ(s.shown(), percent) << s.name << " " << value;
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(s.slider());
            ASSERT_EQ(face->text(QAccessible::Value), percent) << s.name << " " << value;
            // The number a reader says is the shown one (1 at 19 thousandths, never 1.9).
            ASSERT_TRUE(face->valueInterface()) << s.name;
            ASSERT_DOUBLE_EQ(face->valueInterface()->currentValue().toDouble(), value / 10) << s.name << " " << value;
        }
        // A reader's step is a whole percent, and a percent it sets reads back as itself.
        QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(s.slider())->valueInterface();
        EXPECT_DOUBLE_EQ(value->minimumStepSize().toDouble(), 1) << s.name;
        for (int percent : {0, 1, 29, 35, 70}) {
            value->setCurrentValue(percent);
            QCoreApplication::processEvents();
            // The reader's interface counts in percents and the slider in thousandths: 29 set by a
            // reader puts the slider at 290.
            EXPECT_EQ(s.slider()->value(), percent * 10) << s.name << " " << percent;
            EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), percent) << s.name << " " << percent;
        }
    }
}

TEST_F(PageTest, APresetSetsOnlyItsDisplayAndTheMasterShowsTheRecomputedLevel) {
    make({kBuiltIn, kDell, kLg});
    QTest::mouseClick(row(2).presets[3], Qt::LeftButton);  // "70%" of the LG
    EXPECT_EQ(percents(), (QStringList{"0%", "0%", "70%"}));
    // Compared with the dimmer's own figure, so the test does not fix how the master level is
    // worked out from the rows.
    EXPECT_EQ(page->masterPercent()->text(), DisplayDimmingPage::percentText(dimmer->dimLevel()));
    EXPECT_EQ(row(2).slider->value(), 700);
    EXPECT_TRUE(page->disableAllButton()->isEnabled());
}

TEST_F(PageTest, SlidersWriteLevelsAndDisableAllTurnsEverythingOff) {
    make({kBuiltIn, kDell, kLg});
    // Every level is 0 at the start, so there is nothing to turn off.
    EXPECT_FALSE(page->disableAllButton()->isEnabled());
    page->masterSlider()->setValue(500);
    EXPECT_DOUBLE_EQ(dimmer->dimLevel(), 0.5);
    EXPECT_EQ(percents(), (QStringList{"0%", "50%", "50%"}));  // external only by default
    // The undimmed built-in does not count here: a mean over all three displays would be 33%.
    EXPECT_EQ(page->masterPercent()->text(), "50%");
    // A display's own slider works even when the mode leaves that display out of the master's
    // reach.
    row(0).slider->setValue(250);
    EXPECT_DOUBLE_EQ(dimmer->levels().value(1), 0.25);
    // A click on a disabled button does nothing, so without this the checks below would fail for a
    // misleading reason.
    ASSERT_TRUE(page->disableAllButton()->isEnabled());

    QTest::mouseClick(page->disableAllButton(), Qt::LeftButton);
    // Includes the built-in's 25%, which the master slider in this mode did not set.
    EXPECT_EQ(percents(), (QStringList{"0%", "0%", "0%"}));
    EXPECT_FALSE(page->disableAllButton()->isEnabled());
    EXPECT_EQ(page->masterSlider()->value(), 0);
}

TEST_F(PageTest, ALanguageChangeSwitchesEveryText) {
    make({kBuiltIn, kDell});
    QTest::mouseClick(page->modeRow(2), Qt::LeftButton);
    // The page stays the same and is read right away, with no events run in between: its texts
    // have to change within this call.
    LocalizationManager::shared().setLanguage(AppLanguage::Polish);
    EXPECT_EQ(page->displaysTitle()->text(), "Podłączone ekrany (2)");
    EXPECT_TRUE(page->statusText()->text().startsWith("Wykryto monitory zewnętrzne (1)."));
    EXPECT_EQ(row(0).badge->text(), "Wbudowany");
    EXPECT_EQ(row(1).follows->text(), "Reaguj na główny suwak przyciemniania");
    // The sentence is translated around the display's name, which stays as the screen reports it.
    EXPECT_EQ(row(1).slider->accessibleName(), "Ściemnienie DELL U2720Q");
    EXPECT_EQ(page->disableAllButton()->text(), "Wyłącz ściemnienie wszystkich ekranów");
}

}  // namespace
