/*
 * Runs a real LiquidGlassPreferences page on fake defaults and a fake switcher, and checks it in
 * both directions. Tests either set a configuration and read the controls, or click the controls
 * and read back the JSON in the defaults. The GlassPage fixture owns the settings, the switcher
 * and the page; open() must come before any helper that touches the page, and calling it again
 * builds a fresh one. The accessibility flags belong to VaneStyle rather than to the fixture, so
 * TearDown puts them back for the next test.
 */
#include "preferences/views/LiquidGlassPreferences.h"
#include "core/LiquidGlassSettings.h"
#include "ui/VaneGlassSurface.h"
#include "ui/VaneStyle.h"
#include "support/FakeWindowSwitcherManager.h"
#include "support/ScopedLanguage.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One pass may not be enough: handling an event can post others, such as a layout request after a
// widget is shown or hidden.
void settleGlass() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Screenshots for a look by eye, beside the test binaries.
void saveScreenshot(QWidget* widget, const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath() + "/artefacts";
    // Saving an image does not create missing folders, so the folder has to exist first.
    QDir().mkpath(dir);
    widget->grab().save(dir + "/" + name + ".png");
}

// This order is also the order of the booleans in componentSwitches() and in each expected list:
// switcher, panel, clipboard.
const QList<GlassComponent> kComponents = {GlassComponent::windowSwitcher, GlassComponent::menuPanel,
                                           GlassComponent::clipboard};

class GlassPage : public ::testing::Test {
protected:
    ScopedLanguage language{"en"};
    // Refers into language, so it has to be declared after it; settings below then writes to the
    // same store that stored() reads.
    FakeDefaults& defaults = language.defaults;
    LiquidGlassSettings settings{&defaults};
    FakeWindowSwitcherManager switcher;
    std::unique_ptr<LiquidGlassPreferences> page;

    void TearDown() override {
        // The page goes first, so that it neither reacts to the accessibility reset nor outlives
        // the settings and switcher it was given.
        page.reset();
        VaneStyle::setAccessibility({});
    }
    LiquidGlassPreferences& open() {
        // The new page is complete before the assignment destroys the previous one, so both exist
        // for a moment when a test calls open() in a loop.
        page = std::make_unique<LiquidGlassPreferences>(settings, &switcher);
        page->resize(560, 720);
        page->show();
        settleGlass();
        return *page;
    }
    // Decodes what was really written instead of asking settings. A missing or unreadable value
    // comes back as the default configuration, so a false flag here can also mean that nothing was
    // stored yet.
    LiquidGlassConfiguration stored() const {
        const auto data = defaults.data(LiquidGlassSettings::kKey);
        if (!data) return {};
        return LiquidGlassConfiguration::fromJson(*data).value_or(LiquidGlassConfiguration{});
    }
    // Asks whether the widget is hidden relative to the page, so the answer does not depend on the
    // page window itself being on screen.
    bool shown(QWidget* widget) const { return widget->isVisibleTo(page.get()); }
    // Sends a real mouse press and release, which a disabled button ignores; the tests rely on
    // that to show that a control cannot be reached.
    static void click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settleGlass();
    }
    QList<bool> componentSwitches() const {
        QList<bool> result;
        for (GlassComponent c : kComponents) result << page->componentSwitch(c)->isChecked();
        return result;
    }
};

}  // namespace

TEST_F(GlassPage, ShowsTheStoredConfiguration) {
    struct Case {
        const char* name;
        // Filled by position below: enabled, advanced, component entries, animateSwitcher.
        LiquidGlassConfiguration config;
        bool pickerEnabled;
        // Follows advanced alone: in "off, advanced" the card is shown although glass is off, only
        // disabled.
        bool componentCardShown;
        QList<bool> switches;  // switcher, panel, clipboard, when the card is shown
        const char* previewTitle;
    };
    // A component without an entry counts as on, so this map gives false, true, true on the
    // switches.
    const QMap<QString, bool> switcherOff = {{"windowSwitcher", false}};
    const QList<Case> cases = {
        {"off", {}, false, false, {}, "Matte switcher"},
        {"off, advanced", {false, true, switcherOff, true}, false, true, {false, true, true}, "Matte switcher"},
        // All components follow the master switch, whatever an entry says.
        {"on, all components", {true, false, switcherOff, false}, true, false, {}, "Glass switcher"},
        {"on, advanced, no entries", {true, true, {}, true}, true, true, {true, true, true}, "Glass switcher"},
        {"on, advanced, switcher off", {true, true, switcherOff, true}, true, true, {false, true, true},
         "Matte switcher"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setConfiguration(c.config);
        // A new page for each case, so the values are those read at construction and not those of
        // a page following a change.
        open();
        EXPECT_EQ(page->enabledSwitch()->isChecked(), c.config.enabled);
        EXPECT_EQ(page->configurationPicker()->isEnabled(), c.pickerEnabled);
        EXPECT_EQ(page->advancedSegment()->isChecked(), c.config.advanced);
        EXPECT_EQ(page->allComponentsSegment()->isChecked(), !c.config.advanced);
        EXPECT_EQ(shown(page->componentCard()), c.componentCardShown);
        if (c.componentCardShown) {
            // Disabled as a whole while glass is off.
            EXPECT_EQ(page->componentCard()->isEnabled(), c.config.enabled);
            EXPECT_EQ(componentSwitches(), c.switches);
        }
        EXPECT_EQ(page->animationSwitch()->isChecked(), c.config.animateSwitcher);
        EXPECT_EQ(page->previewTitle()->text(), c.previewTitle);
        // glassEnabled() is the choice made for the switcher, while drawsGlass() is what is really
        // painted; the two differ here whenever the choice is on.
        EXPECT_EQ(page->previewCard()->glassEnabled(), c.config.isEnabled(GlassComponent::windowSwitcher));
        // No system glass here: the preview is matte whatever the choice.
        EXPECT_FALSE(page->previewCard()->drawsGlass());
        EXPECT_FALSE(shown(page->reduceTransparencyNotice()));
    }
}

TEST_F(GlassPage, EveryControlStoresAtOnceAndAdvancedModeKeepsItsEntries) {
    open();
    // While glass is off the per-component choices cannot be reached.
    click(page->advancedSegment());
    EXPECT_FALSE(stored().advanced);

    click(page->enabledSwitch());
    EXPECT_TRUE(stored().enabled);
    EXPECT_TRUE(page->configurationPicker()->isEnabled());
    EXPECT_EQ(page->previewTitle()->text(), "Glass switcher");

    click(page->advancedSegment());
    EXPECT_TRUE(stored().advanced);
    ASSERT_TRUE(shown(page->componentCard()));
    // No entries are stored yet, and missing ones show as on.
    EXPECT_EQ(componentSwitches(), (QList<bool>{true, true, true}));

    click(page->componentSwitch(GlassComponent::menuPanel));
    // Only the component that was clicked gets an entry; the others stay absent instead of being
    // written as true.
    EXPECT_EQ(stored().components, (QMap<QString, bool>{{"menuPanel", false}}));
    // The preview stands for the switcher, so turning off the panel leaves its title alone.
    EXPECT_EQ(page->previewTitle()->text(), "Glass switcher");
    click(page->componentSwitch(GlassComponent::windowSwitcher));
    EXPECT_EQ(stored().components, (QMap<QString, bool>{{"menuPanel", false}, {"windowSwitcher", false}}));
    EXPECT_EQ(page->previewTitle()->text(), "Matte switcher");
    EXPECT_FALSE(page->previewCard()->glassEnabled());

    click(page->allComponentsSegment());
    EXPECT_FALSE(stored().advanced);
    EXPECT_FALSE(shown(page->componentCard()));
    EXPECT_EQ(stored().components.size(), 2);  // kept for the way back
    // The stored windowSwitcher entry is still false, but it has no effect outside advanced mode.
    EXPECT_EQ(page->previewTitle()->text(), "Glass switcher");
    click(page->advancedSegment());
    // Two false entries come from the store, and the clipboard, which has none, falls back to on.
    EXPECT_EQ(componentSwitches(), (QList<bool>{false, false, true}));

    click(page->animationSwitch());
    EXPECT_FALSE(stored().animateSwitcher);
    EXPECT_EQ(stored(), settings.configuration());

    // Glass off again: the card stays, disabled, and its switches ignore clicks.
    click(page->enabledSwitch());
    EXPECT_FALSE(page->componentCard()->isEnabled());
    click(page->componentSwitch(GlassComponent::clipboard));
    // An absent entry proves that the click wrote nothing: a click that got through would have
    // stored one, as it did for menuPanel.
    EXPECT_FALSE(stored().components.contains("clipboard"));
}

TEST_F(GlassPage, FollowsChangesMadeElsewhereTheLanguageAndReducedTransparency) {
    open();
    LiquidGlassConfiguration config;
    config.enabled = true;  // as the onboarding wizard sets it
    // No events are processed between this and the checks, so the page has to update within the
    // call itself.
    settings.setConfiguration(config);
    EXPECT_TRUE(page->enabledSwitch()->isChecked());
    EXPECT_EQ(page->previewTitle()->text(), "Glass switcher");

    VaneStyle::setAccessibility({.reduceTransparency = true});
    EXPECT_TRUE(shown(page->reduceTransparencyNotice()));
    // The title names the user's choice, which reduced transparency does not alter; only the
    // notice appears.
    EXPECT_EQ(page->previewTitle()->text(), "Glass switcher");
    EXPECT_FALSE(page->previewCard()->drawsGlass());
    VaneStyle::setAccessibility({});
    EXPECT_FALSE(shown(page->reduceTransparencyNotice()));

    // The open page is kept, so its texts have to be replaced in place, accessible names included.
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(page->enabledSwitch()->accessibleName(), "Włącz styl szkła");
    EXPECT_EQ(page->previewTitle()->text(), "Szklany przełącznik");
    EXPECT_EQ(page->componentSwitch(GlassComponent::menuPanel)->accessibleName(), "Panel zasobnika");
    EXPECT_EQ(page->previewButton()->text(), "Pokaż podgląd");
}

TEST_F(GlassPage, TextColoursFollowAPaletteChange) {
    open();
    QPalette dark = page->palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
    // The labels hold tones derived from the page's palette, such as the translucent note, and
    // these have to be worked out again from the new text colour.
    page->setPalette(dark);
    const QColor title = page->previewTitle()->palette().color(QPalette::Active, QPalette::WindowText);
    EXPECT_EQ(title, QColor(235, 235, 240));
    // The secondary tone keeps its opacity.
    const QColor note = page->noteLabel()->palette().color(QPalette::Active, QPalette::WindowText);
    // rgb() leaves the opacity out, so colour and alpha are checked apart. The tolerance allows
    // for rounding: 158 of 255, for example, is 0.6196.
    EXPECT_EQ(note.rgb(), QColor(235, 235, 240).rgb());
    EXPECT_NEAR(note.alphaF(), 0.62, 0.01);
    // Disabled text is dimmer still.
    EXPECT_LT(page->previewTitle()->palette().color(QPalette::Disabled, QPalette::WindowText).alphaF(), 0.5);
}

TEST_F(GlassPage, TextsInBothLanguages) {
    struct Texts {
        const char* language;
        QStringList labels;  // every label the page shows, in order
        QStringList buttons;
    };
    const QList<Texts> cases = {
        {"pl",
         {"Włącz styl szkła", "Szklane powierzchnie w przełączniku, panelu i schowku.", "Konfiguracja",
          "Przełącznik okien", "Panel zasobnika", "Historia schowka", "Płynne zaznaczanie w przełączniku",
          "Delikatna sprężyna w poziomym pasku i krótka zmiana zaznaczenia na liście. Systemowe ograniczenie ruchu "
          "ma pierwszeństwo.",
          "Matowy przełącznik", "Oba układy i oba style ikon korzystają z tego ustawienia.",
          "Systemowe ograniczenie przezroczystości jest włączone. Powierzchnie pozostaną matowe.",
          "Ten pulpit nie rozmywa tła pod oknami programu, więc powierzchnie są tu matowe. Wybór jest zapamiętywany dla każdego komponentu."},
         {"Wszystkie komponenty", "Zaawansowane", "Pokaż podgląd"}},
        {"en",
         {"Enable glass style", "Glassy surfaces in switcher, panel, and clipboard.", "Configuration",
          "Window Switcher", "Tray Panel", "Clipboard History", "Smooth selection in switcher",
          "Subtle spring motion in the horizontal strip and fast selection change in list. The desktop's "
          "reduced-animation setting takes precedence.",
          "Matte switcher", "Both layouts and both icon styles use this setting.",
          "The desktop asks for less transparency. Surfaces will remain matte.",
          "This desktop does not blur what lies behind the program's windows, so surfaces are matte here. The choice is kept per component."},
         {"All components", "Advanced", "Show Preview"}},
    };
    LiquidGlassConfiguration config;
    // Advanced mode brings up the component card and reduced transparency brings up the notice, so
    // that their labels are among those compared. Glass stays off, hence the matte title in both
    // lists.
    config.advanced = true;
    settings.setConfiguration(config);
    VaneStyle::setAccessibility({.reduceTransparency = true});
    for (const Texts& c : cases) {
        SCOPED_TRACE(c.language);
        LocalizationManager::shared().setSelectedLanguage(*AppLanguages::fromRawValue(c.language));
        open();
        QStringList labels;
        // findChildren also returns hidden labels, so those are filtered out, as are labels
        // carrying a "symbol" property. The buttons below are not filtered by visibility.
        for (QLabel* label : page->findChildren<QLabel*>())
            if (shown(label) && !label->property("symbol").isValid()) labels << label->text();
        EXPECT_EQ(labels, c.labels);
        QStringList buttons;
        for (QPushButton* button : page->findChildren<QPushButton*>()) buttons << button->text();
        EXPECT_EQ(buttons, c.buttons);
        // The comparisons above do not stop the test on a mismatch, so the picture is saved even
        // when a text differs.
        saveScreenshot(page.get(), QStringLiteral("glass-page-%1").arg(c.language));
    }
}

TEST_F(GlassPage, PreviewOpensTheSwitcherAsItIsConfigured) {
    open();
    click(page->previewButton());
    // Has to stop the test on failure, because first() on an empty list is invalid.
    ASSERT_EQ(switcher.opens.size(), 1);
    const FakeWindowSwitcherManager::OpenCall& call = switcher.opens.first();
    EXPECT_FALSE(call.search);
    EXPECT_FALSE(call.backwards);
    EXPECT_EQ(call.excludingID, std::nullopt);
    EXPECT_EQ(call.title, std::nullopt);
    // The panel is opened by a mouse click, so no shortcut is held whose release could commit a
    // selection.
    EXPECT_FALSE(call.commitsOnRelease);
    EXPECT_FALSE(call.hadTriggeringShortcut);
    EXPECT_FALSE(call.onSelect);
    // A second press goes to the switcher again: stepping an open panel is its own business.
    click(page->previewButton());
    EXPECT_EQ(switcher.opens.size(), 2);
}
