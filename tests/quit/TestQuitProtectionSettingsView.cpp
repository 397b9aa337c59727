// The quit-protection page on the real preferences and the real protection engine (its key
// interceptor faked): each control stores its setting and the engine decides by it at once;
// groups follow the switches; the application list adds, names and removes entries.
#include "quit/views/QuitProtectionSettingsView.h"

#include "platform/QuitKeys.h"
#include "ui/SettingsPageKit.h"
#include "platform/linux/XdgApplicationDirectory.h"
#include "quit/LiveQuitProtectionManager.h"
#include "quit/LiveQuitProtectionPreferences.h"
#include "quit/QuitCapsule.h"
#include "support/FakeDefaults.h"
#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The interceptor as the engine sees it: started or not, and the engine's answer to a press.
struct FakeQuitKeys : QuitKeys {
    // Counts attempts, refused ones included. The listener is kept only on success, so a refused
    // start leaves guards() with nobody to ask.
    bool start(Listener* l) override {
        ++starts;
        if (!grabs) return false;
        listener = l;
        return true;
    }
    // Forgetting the listener makes guards() answer false once the engine has stopped, as no key
    // would reach it any more.
    void stop() override {
        listener = nullptr;
        ++stops;
    }
    // Reports every delivery as successful without sending a key anywhere.
    bool deliverQuit(quint64, qint32) override { return true; }
    void refresh() override { ++refreshes; }
    // Whether a fresh Ctrl+Q in front of this application would be held back; the shortcut is
    // grabbed in front of it by the same rules.
    bool guards(const QString& desktopId) {
        // No listener means the engine is not running, so no press could be held back.
        if (!listener) return false;
        QuitKeyEvent front;
        front.kind = QuitKeyEvent::Kind::ActiveWindowChanged;
        // The press below carries the same window, so the engine sees it arrive in the window it
        // was just told is in front.
        front.window = 0x500001;
        front.desktopId = desktopId;
        const bool grabbed = listener->key(front);
        // The kind is left at its default, which stands for the press itself; the other three
        // events set theirs.
        QuitKeyEvent press;
        press.window = 0x500001;
        press.desktopId = desktopId;
        const bool swallowed = listener->key(press);
        QuitKeyEvent escape;
        escape.kind = QuitKeyEvent::Kind::EscapePress;
        listener->key(escape);  // leave nothing under way
        // After the cancel, the key has to be seen going up as well, so that the next call to
        // guards() begins with a fresh press and not a continuation of this one.
        QuitKeyEvent release;
        release.kind = QuitKeyEvent::Kind::QRelease;
        listener->key(release);
        // The two answers must agree: a shortcut grabbed but not swallowed, or swallowed without
        // being grabbed, would mean the engine applies its rules differently to the window and to
        // the press.
        EXPECT_EQ(grabbed, swallowed) << desktopId.toStdString();
        return swallowed;
    }
    // Borrowed from the engine and set only between a successful start and the next stop.
    Listener* listener = nullptr;
    int starts = 0, stops = 0, refreshes = 0;
    bool grabs = true;  // false: another program holds Ctrl+Q
};

struct RecordingCapsule : QuitCapsule {
    // Keeps only whether there was a deadline, because the moment itself depends on the clock and
    // could not be compared with a fixed value.
    void show(const QString& t, const QString& d, const std::optional<QDateTime>& deadline) override {
        title = t;
        detail = d;
        hasDeadline = deadline.has_value();
    }
    // Does nothing, so the recorded words stay readable even after the capsule has been told to go
    // away.
    void hide() override {}
    QString title, detail;
    bool hasDeadline = false;
};

// Wires real preferences, a real engine and the real page to fake storage and a fake interceptor.
// The storage and the interceptor outlive each build(), so building again acts like opening the
// page anew on what was stored before.
class QuitProtectionPage : public ::testing::Test {
protected:
    void SetUp() override { build(); }

    // With `asTheHub`, the page is told of the protection and reads it as the preferences window's
    // model has it read.
    void build(QuitProtectionSettingsView::Inputs inputs = {}, bool asTheHub = false) {
        // Torn down from the user to the used: the page and the manager both hold on to the
        // preferences, so they must be gone before the assignment below destroys the old
        // preferences object.
        page.reset();
        manager.reset();
        prefs = std::make_unique<LiveQuitProtectionPreferences>(&defaults);
        manager = std::make_unique<LiveQuitProtectionManager>(*prefs, &keys, nullptr);
        // Starts the engine if the stored switch is on, so with the defaults keys.starts is
        // already 1 when a test body begins.
        manager->syncState();
        if (asTheHub) {
            // Switched off counts as working, since there is nothing to intercept. Only enabled
            // without a running engine is a failure worth a warning.
            inputs.interceptionWorks = [this] { return !prefs->enabled() || manager->isRunning(); };
            inputs.retryInterception = [this] { manager->syncState(); };
            inputs.protection = manager.get();
        }
        // Attached to the new preferences each time, while the count itself is never reset; tests
        // therefore compare it before and after an action.
        QObject::connect(prefs.get(), &QuitProtectionPreferences::configChanged, [this] { ++syncs; });
        // The default directory reads an empty temporary folder, so names in the rows do not
        // depend on what is installed on the machine running the test.
        if (!inputs.applications) inputs.applications = &directory;
        page = std::make_unique<QuitProtectionSettingsView>(*prefs, std::move(inputs));
        page->resize(700, 900);
    }
    template <typename T>
    T* find(const QString& name) {
        // A missing widget is reported by name, but the test goes on and null is returned; click()
        // checks for that before using the result.
        T* w = page->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // Sends a real mouse press and release to the middle of the button, so its own click handling
    // and signals run as they would for a user.
    void click(const QString& name) {
        auto* button = find<QAbstractButton>(name);
        if (button) QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // Looks only at the widget's own hidden flag and not at its parents. Where a control may
    // vanish along with its container, the tests use isVisibleTo(page) instead.
    bool shown(const QString& name) { return !find<QWidget>(name)->isHidden(); }
    // Hidden rows can still be children of the page, so they are skipped; what remains is the list
    // as a user would see it.
    QStringList rowIds() {
        QStringList ids;
        for (QWidget* row : page->findChildren<QWidget*>("applicationRow"))
            if (!row->isHidden()) ids << row->property("desktopId").toString();
        return ids;
    }
    // Gives an empty string when no visible row has this id.
    QString rowName(const QString& id) {
        for (QWidget* row : page->findChildren<QWidget*>("applicationRow"))
            if (!row->isHidden() && row->property("desktopId") == id)
                return row->findChild<QLabel*>("applicationName")->text();
        return {};
    }

    // Fixed to English because many tests compare the words on the page.
    ScopedLanguage language{"en"};
    FakeDefaults defaults;
    FakeQuitKeys keys;
    QTemporaryDir data;
    XdgApplicationDirectory directory{{data.path()}};
    // Members are destroyed in reverse order, so the page goes first, then the manager, then these
    // preferences, and only afterwards the directory, keys and storage they point to.
    std::unique_ptr<LiveQuitProtectionPreferences> prefs;
    std::unique_ptr<LiveQuitProtectionManager> manager;
    std::unique_ptr<QuitProtectionSettingsView> page;
    int syncs = 0;
};

TEST_F(QuitProtectionPage, EveryControlStoresItsSettingAndTheEngineFollows) {
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* key;
        QJsonValue stored;
    };
    // The rows run in order on one page and build on each other. Double press is chosen before its
    // slider is used, because that slider is shown only in that mode, and hold is chosen again
    // before the other one. A key press moves a slider by 50 ms: 600 becomes 650 and 800 becomes
    // 750. Switching the protection off hides the other controls, so it comes near the end.
    const Case cases[] = {
        {"double press chosen", [&] { click("mode_doublePress"); }, "QuitProtection.mode", "doublePress"},
        {"interval one step up", [&] { QTest::keyClick(find<QSlider>("doublePressSlider"), Qt::Key_Right); },
         "QuitProtection.doublePressIntervalMs", 650},
        {"hold chosen", [&] { click("mode_hold"); }, "QuitProtection.mode", "hold"},
        {"hold one step down", [&] { QTest::keyClick(find<QSlider>("holdSlider"), Qt::Key_Left); },
         "QuitProtection.holdDurationMs", 750},
        {"scope all", [&] { click("scope_all"); }, "QuitProtection.scope", "all"},
        {"scope all again, still stored", [&] { click("scope_all"); }, "QuitProtection.scope", "all"},
        {"scope all but the listed", [&] { click("scope_allExceptSelected"); }, "QuitProtection.scope",
         "allExceptSelected"},
        {"capsule off", [&] { click("showCapsuleSwitch"); }, "QuitProtection.showFeedbackHUD", false},
        {"capsule on", [&] { click("showCapsuleSwitch"); }, "QuitProtection.showFeedbackHUD", true},
        {"English capsule", [&] { click("englishCapsuleSwitch"); }, "QuitProtection.useEnglishHUDText", true},
        {"protection off", [&] { click("enabledSwitch"); }, "QuitProtection.enabled", false},
        {"protection on", [&] { click("enabledSwitch"); }, "QuitProtection.enabled", true},
    };
    page->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken afresh for each row, so that a row whose value is already stored, such as choosing
        // scope all twice, must still show a new write and a new signal.
        const int writesBefore = defaults.writes, syncsBefore = syncs;
        c.act();
        EXPECT_EQ(defaults.values.value(c.key), c.stored);
        EXPECT_GT(defaults.writes, writesBefore);
        EXPECT_GT(syncs, syncsBefore);
        // The engine decides by the stored rules at once.
        EXPECT_EQ(manager->isRunning(), prefs->enabled());
    }
    // One start came from the fixture. Only the last two rows may stop and start the interceptor;
    // every other setting has to take effect while it keeps running.
    EXPECT_EQ(keys.stops, 1);
    EXPECT_EQ(keys.starts, 2);
}

TEST_F(QuitProtectionPage, TheListTheEngineGuardsIsTheOneThePageEdits) {
    // The default scope is selectedOnly, so an empty list guards nothing and the first check
    // starts from a known answer.
    prefs->setTargetIds({});
    page->show();
    EXPECT_FALSE(keys.guards("org.example.Editor"));
    click("enterManuallyButton");
    QTest::keyClicks(find<QLineEdit>("manualIdField"), "org.example.Editor");
    // Read just before the add, so that the increase can be put down to the edited list alone.
    const int refreshes = keys.refreshes;
    click("manualAddButton");
    EXPECT_GT(keys.refreshes, refreshes) << "the interceptor asks again about the window in front";
    EXPECT_EQ(defaults.values.value("QuitProtection.targetBundleIDs"), QJsonArray({"org.example.Editor"}));
    EXPECT_TRUE(keys.guards("org.example.Editor"));
    // Excluding instead of guarding turns the same list around.
    click("scope_allExceptSelected");
    // The entry is still in the list; only its meaning has changed, so the listed application is
    // let through and an unlisted one is held.
    EXPECT_FALSE(keys.guards("org.example.Editor"));
    EXPECT_TRUE(keys.guards("org.example.Other"));
    // The list holds a single entry here, so the first remove button found is the one belonging to
    // it.
    auto* trash = page->findChild<QToolButton*>("removeButton");
    ASSERT_NE(trash, nullptr);
    trash->click();
    EXPECT_EQ(defaults.values.value("QuitProtection.targetBundleIDs"), QJsonArray());
    // With allExceptSelected an empty list excludes nobody, so removing the entry guards the
    // application again.
    EXPECT_TRUE(keys.guards("org.example.Editor"));
    click("defaultsButton");
    EXPECT_EQ(prefs->targetIds(), LiveQuitProtectionPreferences::defaultTargetIds());
    // The rows must also follow the stored order, which this comparison of whole lists checks.
    EXPECT_EQ(rowIds(), LiveQuitProtectionPreferences::defaultTargetIds());
}

TEST_F(QuitProtectionPage, GroupsFollowTheSwitchTheScopeTheModeAndTheCapsuleSwitch) {
    page->show();
    auto* listGroup = find<QWidget>("applicationListGroup");
    // The lookup by name gives a plain QWidget; the cast relies on this group being a
    // SettingsGroup, which is what offers the title label.
    QLabel* listTitle = static_cast<SettingsPageKit::SettingsGroup*>(listGroup)->titleLabel();
    EXPECT_TRUE(shown("applicationListGroup"));
    EXPECT_EQ(listTitle->text(), "Protected Applications");
    click("scope_allExceptSelected");
    EXPECT_EQ(listTitle->text(), "Excluded Applications");
    click("scope_all");
    // Scope all never consults the list, so the group has nothing to edit and disappears.
    EXPECT_FALSE(shown("applicationListGroup"));
    click("scope_selectedOnly");
    EXPECT_TRUE(shown("applicationListGroup"));

    // Asks whether the slider would be seen if the page were, taking the containers in between
    // into account, so it holds whether the slider or the row around it is hidden.
    EXPECT_TRUE(find<QSlider>("holdSlider")->isVisibleTo(page.get()));
    EXPECT_FALSE(find<QSlider>("doublePressSlider")->isVisibleTo(page.get()));
    click("mode_doublePress");
    EXPECT_FALSE(find<QSlider>("holdSlider")->isVisibleTo(page.get()));
    EXPECT_TRUE(find<QSlider>("doublePressSlider")->isVisibleTo(page.get()));

    click("showCapsuleSwitch");
    EXPECT_FALSE(find<QWidget>("englishCapsuleSwitch")->isVisibleTo(page.get()));
    EXPECT_FALSE(find<QWidget>("previewCapsuleButton")->isVisibleTo(page.get()));
    click("showCapsuleSwitch");
    EXPECT_TRUE(find<QWidget>("previewCapsuleButton")->isVisibleTo(page.get()));

    click("enabledSwitch");
    for (const char* name : {"mode_hold", "scope_all", "applicationListGroup", "showCapsuleSwitch"})
        EXPECT_FALSE(find<QWidget>(name)->isVisibleTo(page.get())) << name;
    // The main switch must survive its own off position, otherwise the protection could not be
    // turned on again from the page.
    EXPECT_TRUE(find<QWidget>("enabledSwitch")->isVisibleTo(page.get()));
    click("enabledSwitch");
    EXPECT_TRUE(find<QWidget>("applicationListGroup")->isVisibleTo(page.get()));
}

TEST_F(QuitProtectionPage, StoredDurationsOutsideTheSliderShowAsTheyAreAndWriteNothing) {
    // Written behind the back of the loaded preferences, which is why the page is built again to
    // pick the values up.
    defaults.values.insert("QuitProtection.holdDurationMs", 50);
    defaults.values.insert("QuitProtection.doublePressIntervalMs", 2222.9);
    build();
    const int writes = defaults.writes;
    page->show();
    // One slider position stands for 50 ms. The stored 50 lies below the range and rests at the
    // lowest position, 6, which is 300 ms; 2222.9 lies above it and rests at 24, which is 1200 ms.
    EXPECT_EQ(find<QSlider>("holdSlider")->value() * 50, 300);
    EXPECT_EQ(find<QSlider>("doublePressSlider")->value() * 50, 1200);
    QStringList labels;
    for (QLabel* l : page->findChildren<QLabel*>()) labels << l->text();
    // The labels show the stored value, not the slider's position, with the fraction cut off:
    // 2222.9 reads 2222, not 2223.
    EXPECT_TRUE(labels.contains("50 ms"));
    EXPECT_TRUE(labels.contains("2222 ms"));
    // Moving a slider to the nearest end of its range must not count as a user's change, or merely
    // opening the page would turn the stored 50 into 300.
    EXPECT_EQ(defaults.writes, writes);
    EXPECT_DOUBLE_EQ(prefs->holdDurationMs(), 50);
}

// Every position of the two timing sliders is stored as its milliseconds and comes back to the same
// position on a page made again from storage, shown and read as those milliseconds.
TEST_F(QuitProtectionPage, EveryTimingSliderPositionRoundTripsThroughItsStoredMilliseconds) {
    const struct {
        const char* slider;
        const char* key;
    } sliders[] = {{"holdSlider", "QuitProtection.holdDurationMs"},
                   {"doublePressSlider", "QuitProtection.doublePressIntervalMs"}};
    for (const auto& s : sliders) {
        // The bounds come from the sliders themselves, so the loop covers the whole range even if
        // that range changes.
        const int low = find<QSlider>(s.slider)->minimum(), high = find<QSlider>(s.slider)->maximum();
        for (int value = low; value <= high; ++value) {
            // Looked up on each pass, because build() below destroys the page the previous pointer
            // belonged to. The rebuilt page stands one position lower, so this is a real change;
            // QSlider sends no signal for an equal value.
            find<QSlider>(s.slider)->setValue(value);
            ASSERT_EQ(defaults.values.value(s.key).toDouble(), value * 50.0) << s.slider << " " << value;
            build();
            QSlider* again = find<QSlider>(s.slider);
            ASSERT_EQ(again->value(), value) << s.slider;
            const QString ms = QString::number(value * 50) + " ms";
            // Assistive technology must be told the milliseconds and not the bare position: at
            // position 17 the text is "850 ms".
            ASSERT_EQ(QAccessible::queryAccessibleInterface(again)->text(QAccessible::Value), ms) << s.slider;
            QStringList labels;
            // Only labels under the slider's own parent are searched, so a matching text elsewhere
            // on the page does not count.
            for (QLabel* l : again->parentWidget()->findChildren<QLabel*>()) labels << l->text();
            ASSERT_TRUE(labels.contains(ms)) << s.slider << " " << ms.toStdString();
        }
    }
}

TEST_F(QuitProtectionPage, TheManualEntryTrimsIgnoresDuplicatesAndStaysOpen) {
    prefs->setTargetIds({"org.gnome.Terminal"});
    page->show();
    click("enterManuallyButton");
    auto* field = find<QLineEdit>("manualIdField");
    auto* add = find<QPushButton>("manualAddButton");
    ASSERT_TRUE(field->isVisible());
    // Typed blanks trim to nothing, so there is no id to add and the button must stay disabled.
    QTest::keyClicks(field, " \t ");
    EXPECT_FALSE(add->isEnabled());
    field->clear();
    QTest::keyClicks(field, "  org.example.Editor\t");
    ASSERT_TRUE(add->isEnabled());
    click("manualAddButton");
    EXPECT_EQ(prefs->targetIds(), QStringList({"org.example.Editor", "org.gnome.Terminal"}));
    EXPECT_TRUE(field->text().isEmpty());
    // Already listed in another case, so the list stays as it is, yet the field is cleared just as
    // after a successful add.
    QTest::keyClicks(field, "ORG.GNOME.TERMINAL");
    click("manualAddButton");
    EXPECT_EQ(prefs->targetIds(), QStringList({"org.example.Editor", "org.gnome.Terminal"}));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(rowIds(), prefs->targetIds());
    // The same button that opened the entry closes it again; adding never does.
    click("enterManuallyButton");
    EXPECT_FALSE(field->isVisible());
}

TEST_F(QuitProtectionPage, RowsNameInstalledApplicationsAndFallBackForOthers) {
    QDir().mkpath(data.filePath("applications"));
    QFile entry(data.filePath("applications/org.example.Fancy.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Fancy Editor\nExec=fancy\n");
    // Closing flushes the text to disk. The directory was created before this entry existed, so it
    // must be told to reload, and only after the file is complete.
    entry.close();
    directory.reload();
    prefs->setTargetIds({"org.example.Fancy", "com.example.Editor", "nodots"});
    page->show();
    EXPECT_EQ(rowName("org.example.Fancy"), "Fancy Editor");
    // With no desktop entry to name it, an id is shown by its last part after a dot, and an id
    // without dots is shown whole.
    EXPECT_EQ(rowName("com.example.Editor"), "Editor");
    EXPECT_EQ(rowName("nodots"), "nodots");
    EXPECT_EQ(find<QLabel>("applicationCount")->text(), "3 apps");

    // Empty parts are passed over: "a..b." ends in one, so "b" is used. "..." has no other parts,
    // so the id itself is returned.
    for (auto [id, name] : std::initializer_list<std::pair<QString, QString>>{
             {"a..b.", "b"}, {"...", "..."}, {"", ""}, {"Single", "Single"}})
        EXPECT_EQ(QuitProtectionSettingsView::fallbackName(id), name) << id.toStdString();

    prefs->setTargetIds({});
    EXPECT_TRUE(find<QLabel>("emptyListText")->isVisibleTo(page.get()));
    EXPECT_EQ(find<QLabel>("applicationCount")->text(), "0 apps");
    prefs->setTargetIds({"x"});
    EXPECT_EQ(find<QLabel>("applicationCount")->text(), "1 app");
}

TEST_F(QuitProtectionPage, AddsTheActiveApplicationAndChosenDesktopEntries) {
    // A folder apart from the one the application directory reads, so a chosen entry does not have
    // to be among the installed ones.
    QTemporaryDir folder;
    const QString app = folder.filePath("applications/org.example.Chosen.desktop");
    const QString link = folder.filePath("applications/site.desktop");
    QDir().mkpath(folder.filePath("applications"));
    QFile a(app), l(link);
    ASSERT_TRUE(a.open(QIODevice::WriteOnly) && l.open(QIODevice::WriteOnly));
    a.write("[Desktop Entry]\nType=Application\nName=Chosen\nExec=chosen\n");
    l.write("[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");
    a.close();
    l.close();
    std::optional<QString> active = QStringLiteral("org.gnome.Terminal");
    QuitProtectionSettingsView::Inputs inputs;
    // Reads the local variable at each click, so resetting it below changes the answer without
    // building the page again.
    inputs.activeApplicationId = [&] { return active; };
    // The unusable entries surround the good one: a link that is not an application comes first
    // and a missing file last. Neither may be added or keep the application between them from
    // being added.
    inputs.chooseDesktopFiles = [&](QWidget*) { return QStringList{link, app, folder.filePath("gone.desktop")}; };
    // Set before the rebuild and stored at once, so the new preferences load it from the storage.
    prefs->setTargetIds({"zed"});
    build(std::move(inputs));
    page->show();
    click("addActiveButton");
    EXPECT_EQ(prefs->targetIds(), QStringList({"org.gnome.Terminal", "zed"}));
    active.reset();
    click("addActiveButton");
    // With no active application the button leaves the list alone.
    EXPECT_EQ(prefs->targetIds(), QStringList({"org.gnome.Terminal", "zed"}));
    click("chooseFromDiskButton");
    EXPECT_EQ(prefs->targetIds(), QStringList({"org.example.Chosen", "org.gnome.Terminal", "zed"}));
}

TEST_F(QuitProtectionPage, ThePreviewShowsTheCapsuleInTheChosenModeAndWords) {
    struct Case {
        const char* language;
        QuitProtectionMode mode;
        bool english;
        const char* title;
        const char* detail;
        bool deadline;
    };
    // The first row has Polish as the language but the English switch on, so the capsule speaks
    // English; the second follows the language. Only the hold passes a deadline, as the double
    // press preview has none to show.
    const Case cases[] = {
        {"pl", QuitProtectionMode::hold, true, "Hold Ctrl+Q to quit", "Esc cancels", true},
        {"pl", QuitProtectionMode::doublePress, false, "Naciśnij ponownie Ctrl+Q", "Esc anuluje", false},
        {"en", QuitProtectionMode::hold, false, "Hold Ctrl+Q to quit", "Esc cancels", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Set before the page is built and lasting for this pass only; it stands in front of the
        // fixture's English.
        ScopedLanguage language(c.language);
        RecordingCapsule* last = nullptr;
        QuitProtectionSettingsView::Inputs inputs;
        inputs.makeCapsule = [&] {
            auto capsule = std::make_unique<RecordingCapsule>();
            // Taken before ownership passes to the caller, and only borrowed, so it is read below
            // while the page still exists.
            last = capsule.get();
            return capsule;
        };
        build(std::move(inputs));
        // Changed after the page was built, so the preview has to use the current settings and not
        // those it started with.
        prefs->setMode(c.mode);
        prefs->setUseEnglishHUDText(c.english);
        page->show();
        click("previewCapsuleButton");
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->title, QString::fromUtf8(c.title));
        EXPECT_EQ(last->detail, c.detail);
        EXPECT_EQ(last->hasDeadline, c.deadline);
        // The page's inputs refer to variables of this pass, so it has to be destroyed before they
        // go out of scope.
        page.reset();
    }
}

TEST_F(QuitProtectionPage, TheWarningIsReadWhenThePageComesOnScreenAndOnATry) {
    bool works = false;
    int retries = 0;
    QuitProtectionSettingsView::Inputs inputs;
    // The page asks through this each time, but changing the variable sends no signal. The test
    // therefore has to cause a reading, by showing the page again or by pressing the retry button.
    inputs.interceptionWorks = [&] { return works; };
    // Only counts; whether the interception works is set separately by the test.
    inputs.retryInterception = [&] { ++retries; };
    build(std::move(inputs));
    page->show();
    EXPECT_TRUE(shown("interceptionWarning"));
    // The shortcut freed by another program meanwhile: read again when the page comes back.
    works = true;
    page->hide();
    page->show();
    EXPECT_FALSE(shown("interceptionWarning"));
    // Trying again reads it at once.
    works = false;
    // Brings the warning back first, so that the retry below starts from a page that shows it.
    page->hide();
    page->show();
    works = true;
    click("retryInterceptionButton");
    EXPECT_EQ(retries, 1);
    EXPECT_FALSE(shown("interceptionWarning"));
}

// The page stays open while the protection is switched on and off: the warning follows what the
// protection could do each time, not what it could when the page was opened.
TEST_F(QuitProtectionPage, TheWarningFollowsTheProtectionWhileThePageIsOpen) {
    keys.grabs = false;  // another program holds Ctrl+Q
    // The shortcut has to be refused before this call, because build() already tries to start the
    // new engine.
    build({}, true);
    prefs->setEnabled(false);
    page->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown("interceptionWarning")) << "off: nothing to intercept";

    // Switched on from the page: the grab fails, and the page says so at once.
    click(QStringLiteral("enabledSwitch"));
    ASSERT_TRUE(prefs->enabled());
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("interceptionWarning"));
    // The preference stays on although the engine could not start. That mismatch is what the
    // warning reports, and it must not be resolved by switching the setting off.
    EXPECT_FALSE(manager->isRunning());

    // The other program lets go and the protection takes the shortcut (here on a try from
    // elsewhere): the warning goes with the protection's own news.
    keys.grabs = true;
    // No preference changes and the page is not touched, so only the manager's own signal can tell
    // the page. The check follows without running the event loop, so the warning must be gone by
    // the time this call returns.
    manager->syncState();
    ASSERT_TRUE(manager->isRunning());
    EXPECT_FALSE(shown("interceptionWarning"));

    // Off and on again while the shortcut is free: no warning at any point.
    prefs->setEnabled(false);
    // Lets any queued update run before the check, so a warning that would appear a moment later
    // is caught as well.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown("interceptionWarning"));
    prefs->setEnabled(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(manager->isRunning());
    EXPECT_FALSE(shown("interceptionWarning"));
}

}  // namespace
