// tolvane-test: display
// The window layouts page and its zone editor, clicked and typed with QTest, over the real window
// manager whose zone shortcuts are real key grabs on the X server (openbox running).
#include "core/HotKeyManager.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/XcbHotKeys.h"
#include "platform/linux/XcbWindowServer.h"
#include "support/FakeDefaults.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"
#include "ui/ShortcutRecorder.h"
#include "windows/layouts/LiveWindowManager.h"
#include "windows/layouts/views/WindowLayoutPreferences.h"
#include "windows/layouts/views/ZoneDiagram.h"
#include "windows/layouts/views/ZoneEditor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <cstring>

#include <memory>

namespace {

// Drives the page and its editor through synthetic mouse and key events, then checks the outcome
// on each side: the manager's zone list, the JSON in the fake defaults, the widgets shown and the
// key grabs on the server. The fixture builds a started manager first and the page on top of it,
// so each test begins with the starting zones already registered. Grabs are verified from outside,
// by a second client trying the same combination. Later tests also play the other client, holding
// keys or renaming the window manager, to see how the page reports it.
constexpr VaneShortcut kControlOptionN{45, 0x1800};
constexpr VaneShortcut kControlOptionU{32, 0x1800};  // the top left corner's

// Whether another client can grab the combination now: false while someone holds it.
bool freeForAnotherClient(const VaneShortcut& shortcut) {
    // The probe is declared before the manager that points to it, so it is destroyed after it.
    // Registering is the only test made: status 0 means the grab succeeded, and it is given back
    // at once so that the check itself does not leave the key taken.
    XcbHotKeys probe;
    HotKeyManager keys{&probe};
    const qint32 status = keys.registerShortcut(1, shortcut, [] {});
    keys.unregister(1);
    return status == 0;
}

// A click on a switch's box (a checkbox with a label is wider than its clickable part).
void clickSwitch(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

// Goes through real key events rather than setText, because QLineEdit emits textEdited only for
// edits made by the user. The old text is removed first, so the typed text replaces it.
void retype(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

class WindowLayoutPage : public ::testing::Test {
protected:
    // The order matters: the manager gets pointers to the fixture's fields, the dismissal counter
    // is connected before start so that nothing is missed, and the page is built last over a
    // manager that already has its zones.
    void SetUp() override {
        LiveWindowManager::Services s;
        s.defaults = &defaults;
        s.windows = &server;
        s.screens = &screens;
        s.hotKeys = &hotKeyManager;
        s.ownPid = qint32(QCoreApplication::applicationPid());
        // Time stands still at zero, so no result depends on how fast the test runs.
        s.now = [] { return qint64(0); };
        // Runs the background work at once on the test's thread, then the completion it returns,
        // so both are finished when the call comes back.
        s.background = [](std::function<std::function<void()>()> work) { work()(); };
        manager = std::make_unique<LiveWindowManager>(std::move(s));
        QObject::connect(manager.get(), &WindowManager::companionDismissRequested, [this] { ++dismissals; });
        manager->start();
        // The trust callback reads the field at the time of the call, so a test can flip it later
        // and refresh the page.
        page = std::make_unique<WindowLayoutPreferences>(*manager, [this] { return trusted; }, &hotKeyManager);
        page->show();
    }
    // The page goes first because it refers to the manager, and the manager goes before the
    // services it points to, which are fields and outlive this call.
    void TearDown() override {
        page.reset();
        manager.reset();
    }

    // Empty when nothing was ever stored, which differs from a stored list without zones. Data
    // that does not parse as a JSON array reads as an empty one.
    std::optional<QJsonArray> storedZones() const {
        const std::optional<QByteArray> data = defaults.data("WindowManager.zones");
        if (!data) return std::nullopt;
        return QJsonDocument::fromJson(*data).array();
    }
    // The rows of the zone card; dividers between them are not counted.
    QList<QWidget*> rows() const {
        QList<QWidget*> list;
        // Layout items without a widget are passed over, and a divider is skipped because it lacks
        // the object name.
        for (int i = 0; i < page->zoneList()->count(); ++i)
            if (QWidget* w = page->zoneList()->itemAt(i)->widget(); w && w->objectName() == "zoneRow") list << w;
        return list;
    }

    ScopedLanguage english{"en"};
    FakeDefaults defaults;
    XcbWindowServer server;
    QtScreens screens;
    XcbHotKeys hotKeys;
    // Declared after the backend it points to, so it is built later and destroyed earlier.
    HotKeyManager hotKeyManager{&hotKeys};
    std::unique_ptr<LiveWindowManager> manager;
    std::unique_ptr<WindowLayoutPreferences> page;
    bool trusted = true;
    int dismissals = 0;
};

TEST_F(WindowLayoutPage, AddedZoneIsStoredLastAndItsShortcutGrabbedUntilDeleted) {
    ASSERT_TRUE(hotKeys.isAvailable());
    // Kept to compare with at the end: deleting the zone must bring back exactly this list of
    // registrations.
    const QList<quint32> registeredBefore = manager->registeredIDs();
    const qsizetype before = manager->zones().size();
    // Both starting states are needed. If N were already taken or U free, the later grab checks
    // would prove nothing about the added zone.
    ASSERT_TRUE(freeForAnotherClient(kControlOptionN));
    ASSERT_FALSE(freeForAnotherClient(kControlOptionU));

    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    ZoneEditor* editor = page->editor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->xField()->text(), "0.0");
    EXPECT_EQ(editor->widthField()->text(), "0.5");
    EXPECT_EQ(manager->zones().size(), before);  // nothing joins before a save

    retype(editor->nameField(), "Notes");
    // Each field uses another notation: a fraction with spaces around it, a decimal comma, a
    // percentage and a whole number. With y at 0.5 and a height of 1 the zone would end at 1.5 of
    // the screen.
    retype(editor->xField(), " 1/3 ");
    retype(editor->yField(), "0,5");
    retype(editor->widthField(), "25%");
    retype(editor->heightField(), "1");
    // Past the bottom edge: no preview, no save, Return does nothing.
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    // Visibility is asked relative to the editor, so the answer does not depend on whether the
    // windows above it are shown.
    EXPECT_TRUE(editor->invalidNote()->isVisibleTo(editor));
    EXPECT_FALSE(editor->preview()->isVisibleTo(editor));
    QTest::keyClick(editor->heightField(), Qt::Key_Return);
    EXPECT_EQ(page->editor(), editor);
    EXPECT_EQ(manager->zones().size(), before);

    // Now y plus height is exactly 1, which is allowed: a zone may reach the edge but not cross
    // it.
    retype(editor->heightField(), "0,5");
    ASSERT_TRUE(editor->saveButton()->isEnabled());
    EXPECT_TRUE(editor->preview()->isVisibleTo(editor));
    EXPECT_FALSE(editor->invalidNote()->isVisibleTo(editor));

    EXPECT_FALSE(editor->recorder()->isVisibleTo(editor));
    clickSwitch(editor->shortcutToggle());
    ASSERT_TRUE(editor->recorder()->isVisibleTo(editor));
    // Switching the shortcut on proposes one straight away, before anything is recorded.
    EXPECT_EQ(editor->recorder()->shortcut(), (VaneShortcut{123, 0x1800}));
    // A click starts the recording and one key with its modifiers ends it, replacing the proposed
    // shortcut.
    QTest::mouseClick(editor->recorder(), Qt::LeftButton);
    ASSERT_TRUE(editor->recorder()->isRecording());
    QTest::keyClick(editor->recorder(), Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(editor->recorder()->isRecording());

    // The save closes the editor and applies the zone in the same step, so the manager can be read
    // right after the click.
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(page->editing());
    EXPECT_FALSE(page->editor());

    const QList<WindowZone> zones = manager->zones();
    ASSERT_EQ(zones.size(), before + 1);
    const WindowZone added = zones.last();
    EXPECT_EQ(added.name, "Notes");
    EXPECT_EQ(added.shortcut, kControlOptionN);

    const std::optional<QJsonArray> stored = storedZones();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), before + 1);
    const QJsonObject last = stored->last().toObject();
    const QString id = last.value("id").toString();
    // The stored id is upper case without braces, while QUuid writes lower case, hence the
    // conversion before comparing.
    EXPECT_EQ(id, added.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(last.value("name").toString(), "Notes");
    // Compared without tolerance: 1/3 must be stored as the result of the division and not as a
    // rounded decimal.
    EXPECT_EQ(last.value("x").toDouble(), 1.0 / 3.0);
    EXPECT_EQ(last.value("y").toDouble(), 0.5);
    EXPECT_EQ(last.value("width").toDouble(), 0.25);
    EXPECT_EQ(last.value("height").toDouble(), 0.5);
    // The test runs in English, yet the stored value is Polish: it is a fixed key of the format,
    // not the text the user sees.
    EXPECT_EQ(last.value("screenRule").toString(), QString::fromUtf8("Każdy ekran"));
    // Comparing the whole object also rules out extra keys beside these two.
    EXPECT_EQ(last.value("shortcut").toObject(), (QJsonObject{{"keyCode", 45}, {"modifiers", 0x1800}}));
    EXPECT_FALSE(last.contains("edgeTrigger"));  // never picked

    EXPECT_FALSE(freeForAnotherClient(kControlOptionN)) << "the new zone's shortcut is not grabbed";
    ASSERT_EQ(rows().size(), zones.size());
    // The property ties a row to its zone; the new row must stand last, as the zone does in the
    // list.
    EXPECT_EQ(rows().last()->property("zoneId").toUuid(), added.id);

    QAbstractButton* remove = page->deleteButton(added.id);
    ASSERT_TRUE(remove);
    QTest::mouseClick(remove, Qt::LeftButton);
    // The removal is polled for up to two seconds, so it need not be complete when the click
    // returns.
    ASSERT_TRUE(waitUntil([&] { return manager->zones().size() == before; }, 2000));
    EXPECT_EQ(storedZones()->size(), before);
    EXPECT_TRUE(freeForAnotherClient(kControlOptionN)) << "the deleted zone's shortcut is still grabbed";
    EXPECT_FALSE(freeForAnotherClient(kControlOptionU)) << "the other zones lost their grabs";
    // Checks that removing one zone neither leaves its registration behind nor disturbs the ids of
    // the others.
    EXPECT_EQ(manager->registeredIDs(), registeredBefore);
    EXPECT_EQ(rows().size(), before);
}

TEST_F(WindowLayoutPage, EditingKeepsThePlaceAndCancellingChangesNothing) {
    const QList<WindowZone> start = manager->zones();
    // The second and third zones are indexed below, so a shorter list must stop the test here.
    ASSERT_GE(start.size(), 3);

    // Add, then cancel with the button or Escape: the list stays as it was.
    for (int way = 0; way < 2; ++way) {
        QTest::mouseClick(page->addButton(), Qt::LeftButton);
        ZoneEditor* editor = page->editor();
        ASSERT_TRUE(editor);
        if (way == 0) QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
        else QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_FALSE(page->editor()) << way;
        // The whole list is compared, so a cancelled zone that was added and removed again in
        // another place would show too.
        EXPECT_EQ(manager->zones(), start) << way;
    }

    const WindowZone second = start[1];  // the right half: x 0.5, Ctrl+Alt+→
    QAbstractButton* edit = page->editButton(second.id);
    ASSERT_TRUE(edit);
    QTest::mouseClick(edit, Qt::LeftButton);
    ZoneEditor* editor = page->editor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->xField()->text(), "0.5");  // decimals, not "50%"
    EXPECT_TRUE(editor->shortcutToggle()->isChecked());
    editor->triggerPicker()->setCurrentIndex(0);
    // Setting the index from code does not emit activated, which QComboBox reserves for a user's
    // choice, so the signal is sent by hand.
    emit editor->triggerPicker()->activated(0);  // Automatic chosen explicitly
    clickSwitch(editor->shortcutToggle());  // the shortcut goes
    retype(editor->nameField(), "Right side");
    // Return in a text field saves just as the button does, provided the values are valid.
    QTest::keyClick(editor->nameField(), Qt::Key_Return);
    EXPECT_FALSE(page->editor());

    const QList<WindowZone> zones = manager->zones();
    ASSERT_EQ(zones.size(), start.size());
    // The id and the position both stay, so the edit replaces the zone in place instead of
    // removing it and appending a new one.
    EXPECT_EQ(zones[1].id, second.id);
    EXPECT_EQ(zones[1].name, "Right side");
    EXPECT_EQ(zones[1].x, 0.5);
    EXPECT_FALSE(zones[1].shortcut);
    // Choosing Automatic is recorded as a value of its own, unlike a trigger that was never
    // picked, which is left out of the stored zone.
    EXPECT_EQ(zones[1].edgeTrigger, WindowZone::EdgeTrigger::automatic);
    EXPECT_EQ(zones[2], start[2]);
}

TEST_F(WindowLayoutPage, RowsDividersSwitchesErrorAndHintFollowTheManager) {
    // Rows: a divider between two rows, none after the last; the subtitle and shortcut texts.
    WindowZone plain;
    plain.name = "Plain";
    plain.width = 0.5;
    WindowZone marked = plain;
    // The copy took over the id of the first zone, and the page finds its buttons by id, so it
    // needs its own.
    marked.id = QUuid::createUuid();
    // The stored name is Polish, but the row and the button names below show it translated, while
    // the name Plain stays as it is.
    marked.name = QString::fromUtf8("Lewa połowa");
    marked.edgeTrigger = WindowZone::EdgeTrigger::topLeft;
    marked.screenRule = WindowZone::ScreenRule::portrait;
    marked.shortcut = VaneShortcut{40, 0x1800};
    manager->setZones({plain, marked});
    // Two rows and one divider between them.
    ASSERT_EQ(page->zoneList()->count(), 3);
    EXPECT_EQ(page->zoneList()->itemAt(1)->widget()->objectName(), QString());  // the divider
    QStringList texts;
    for (QWidget* row : rows())
        for (QLabel* label : row->findChildren<QLabel*>()) texts << label->text();
    // A row has three texts: name, rule and shortcut. The edge trigger joins the rule after a dot
    // only where one is set, so the plain zone shows the rule alone.
    EXPECT_EQ(texts, (QStringList{"Plain", "Any display", "No shortcut", "Left half",
                                  QString::fromUtf8("Portrait · Top left corner"), QString::fromUtf8("Ctrl+Alt+K")}));
    EXPECT_EQ(page->editButton(marked.id)->accessibleName(), "Edit Left half");
    EXPECT_EQ(page->deleteButton(plain.id)->accessibleName(), "Delete Plain");

    manager->setZones({});
    EXPECT_EQ(page->zoneList()->count(), 0);
    EXPECT_TRUE(page->addButton()->isVisibleTo(page.get()));

    // The same-application suggestion gates the other one, whose value stays.
    ASSERT_TRUE(manager->suggestSameApp());
    // The value is set while the switch that gates it is on, so the toggle appears checked but
    // disabled.
    manager->setAutoLayout(true);
    EXPECT_FALSE(page->autoLayoutToggle()->isEnabled());
    EXPECT_TRUE(page->autoLayoutToggle()->isChecked());
    clickSwitch(page->suggestToggle());
    EXPECT_FALSE(manager->suggestSameApp());
    // Turning the suggestion off asks for an open companion suggestion to be dismissed, exactly
    // once.
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(page->autoLayoutToggle()->isEnabled());
    EXPECT_TRUE(manager->autoLayout());
    EXPECT_EQ(defaults.boolean("WindowManager.suggestSameApp"), false);
    clickSwitch(page->suggestToggle());
    EXPECT_EQ(dismissals, 1);  // switching on only stores

    clickSwitch(page->dragToggle());
    clickSwitch(page->shiftToggle());
    EXPECT_EQ(defaults.boolean("WindowManager.drag"), false);
    EXPECT_EQ(defaults.boolean("WindowManager.shift"), false);
    EXPECT_FALSE(manager->dragToSnap());

    // Every shortcut another client holds is told on its zone's row; a freed one goes once the
    // user refreshes (X does not say when a holder lets go), and no action of the manager wipes
    // the others.
    XcbHotKeys other;
    HotKeyManager otherKeys{&other};
    ASSERT_EQ(otherKeys.registerShortcut(1, kControlOptionN, [] {}), 0);
    // This grab can succeed only because the zone list was emptied above, which released the
    // manager's own hold on the corner's key.
    ASSERT_EQ(otherKeys.registerShortcut(2, kControlOptionU, [] {}), 0);
    WindowZone takenN = plain;
    takenN.id = QUuid::createUuid();
    takenN.shortcut = kControlOptionN;
    WindowZone takenU = plain;
    takenU.id = QUuid::createUuid();
    takenU.shortcut = kControlOptionU;
    // The free zone stands between the two taken ones, so the lines must follow their own rows and
    // not just the order of failures.
    manager->setZones({takenN, plain, takenU});
    const auto rowOf = [](QLabel* line) { return line->parentWidget()->property("zoneId").toUuid(); };
    QList<QLabel*> lines = page->busyLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(rowOf(lines[0]), takenN.id);
    EXPECT_EQ(rowOf(lines[1]), takenU.id);
    EXPECT_EQ(lines[0]->text(), manager->busyShortcuts()[0].text);
    EXPECT_TRUE(lines[1]->text().contains(kControlOptionU.label()));
    EXPECT_FALSE(page->errorLabel()->isVisibleTo(page.get()));
    // Shown in the language chosen since, with nothing else happening.
    const AppLanguage before = LocalizationManager::shared().selectedLanguage();
    const bool polishBefore = LocalizationManager::shared().isPolish();
    LocalizationManager::shared().setSelectedLanguage(polishBefore ? AppLanguage::English : AppLanguage::Polish);
    // The lines are fetched again after each change, since the page may have built new labels.
    lines = page->busyLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0]->text().startsWith(polishBefore ? "Shortcut " : QString::fromUtf8("Skrót ")))
        << lines[0]->text().toStdString();
    LocalizationManager::shared().setSelectedLanguage(before);
    // An action's failure is the error line's, beside them.
    manager->setEnabled(false);
    // With the manager disabled the action fails and leaves an error, which must not replace the
    // two busy lines.
    manager->makeWidescreen();
    ASSERT_TRUE(manager->lastError());
    EXPECT_TRUE(page->errorLabel()->isVisibleTo(page.get()));
    EXPECT_EQ(page->errorLabel()->text(), *manager->lastError());
    manager->setEnabled(true);
    EXPECT_EQ(page->busyLines().size(), 2);
    // The key is free from here on, but setting the same zones does not try it again: the manager
    // remembers that it was held until the settings are reloaded.
    otherKeys.unregister(2);
    manager->setZones(manager->zones());
    EXPECT_EQ(page->busyLines().size(), 2) << "a key found held was tried again unasked";
    // Reloading clears what was remembered, and setting the zones then registers them anew. Only
    // the key still held by the other client fails this time, so one of the two lines remains.
    hotKeyManager.reloadWindowManagerSettings();
    manager->setZones(manager->zones());
    lines = page->busyLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(rowOf(lines[0]), takenN.id);
    otherKeys.unregister(1);
    manager->setZones({plain});
    EXPECT_TRUE(page->busyLines().isEmpty());
    EXPECT_FALSE(page->errorLabel()->isVisibleTo(page.get()));
    EXPECT_FALSE(page->widescreenBusyLabel()->isVisibleTo(page.get()));

    // The 16:9 action's busy shortcut is told under it.
    manager->setEnabled(false);
    ASSERT_EQ(otherKeys.registerShortcut(3, VaneShortcut{3, 0x1800}, [] {}), 0);
    manager->setEnabled(true);
    EXPECT_TRUE(page->widescreenBusyLabel()->isVisibleTo(page.get()));
    EXPECT_TRUE(page->widescreenBusyLabel()->text().contains("Ctrl+Alt+F"));
    // The action belongs to no zone, so its failure must not appear on the zone rows.
    EXPECT_TRUE(page->busyLines().isEmpty());
    otherKeys.unregister(3);
    // As with the zones, the release is noticed only after a reload followed by a new
    // registration.
    hotKeyManager.reloadWindowManagerSettings();
    manager->registerShortcuts();
    EXPECT_FALSE(page->widescreenBusyLabel()->isVisibleTo(page.get()));

    EXPECT_FALSE(page->trustHint()->isVisibleTo(page.get()));
    trusted = false;
    // The page is told to ask again; changing the field alone does not notify it.
    page->refreshTrust();
    EXPECT_TRUE(page->trustHint()->isVisibleTo(page.get()));
}

}  // namespace

namespace {
// Another client's XInput 2 grab of a key with Ctrl+Alt, as mutter makes its own; and the running
// window manager renamed, as any client may name its window.
class LayoutPageOtherClient {
public:
    // Opens a connection of its own, so the server treats it as a separate client. The version
    // exchange has to come before any other XInput 2 request, and its reply is awaited to make
    // sure that it is done.
    LayoutPageOtherClient() : m_c(xcb_connect(nullptr, nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        std::free(xcb_input_xi_query_version_reply(m_c, xcb_input_xi_query_version(m_c, 2, 2), nullptr));
    }
    // Closing the connection also ends the grabs made through it, so a test needs no explicit
    // release.
    ~LayoutPageOtherClient() { xcb_disconnect(m_c); }
    // Returns true only when the server accepted the grab. The first keycode that carries the
    // symbol is used.
    bool grabCtrlAlt(quint32 keysym) {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_c);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        quint32 events = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS;
        // The X modifier bits of Control (0x4) and Mod1 (0x8), the latter being Alt on usual
        // layouts.
        quint32 modifiers = 0x4 | 0x8;
        auto* reply = xcb_input_xi_passive_grab_device_reply(
            m_c,
            xcb_input_xi_passive_grab_device(m_c, XCB_CURRENT_TIME, m_root, XCB_NONE, code, XCB_INPUT_DEVICE_ALL_MASTER,
                                             1, 1, XCB_INPUT_GRAB_TYPE_KEYCODE, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                             XCB_INPUT_GRAB_MODE_22_ASYNC, 0, &events, &modifiers),
            nullptr);
        // The reply lists the modifier sets that could not be grabbed, so a count of zero is
        // success; an absent reply means the request failed.
        const bool ok = reply && reply->num_modifiers == 0;
        std::free(reply);
        return ok;
    }
    // The root window's property names a small window owned by the window manager, and that
    // window's title property is the manager's name. If the property is missing or is not a single
    // 32-bit value, nothing is renamed.
    void renameManager(const QByteArray& name) {
        const auto atom = [&](const char* n) {
            auto* r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, quint16(strlen(n)), n), nullptr);
            const xcb_atom_t a = r ? r->atom : 0;
            std::free(r);
            return a;
        };
        auto* check = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, m_root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr);
        if (check && xcb_get_property_value_length(check) == 4) {
            const xcb_window_t w = *static_cast<xcb_window_t*>(xcb_get_property_value(check));
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                                quint32(name.size()), name.constData());
        }
        std::free(check);
        // The server handles one client's requests in order, so waiting for this unrelated reply
        // guarantees that the new name is in place before the method returns.
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root;
};
}  // namespace

// The manager's name is another program's text: 64 letters without a space on a zone's busy line
// never widen the page, and every button and switch stays in view.
TEST_F(WindowLayoutPage, ALongWindowManagerNameNeverWidensThePage) {
    LayoutPageOtherClient other;
    ASSERT_TRUE(other.grabCtrlAlt('u'));
    // Finds the line by the key's label, since other zones may be busy as well; an empty string
    // means that there is none for this key.
    const auto lineOfU = [this]() -> QString {
        for (QLabel* line : page->busyLines())
            if (line->text().contains(kControlOptionU.label())) return line->text();
        return {};
    };
    // Registering again makes the manager meet the foreign grab and write the line that is
    // measured first.
    manager->registerShortcuts();
    const QString before = lineOfU();
    ASSERT_FALSE(before.isEmpty());
    // Pending layout work has to finish before the width is read, or it would describe the page
    // without the new line.
    QApplication::processEvents();
    const int width = page->minimumSizeHint().width();
    other.renameManager(QByteArray(64, 'W'));
    manager->registerShortcuts();
    const QString after = lineOfU();
    EXPECT_NE(after, before);
    // The 64 letters are cut to 31 and an ellipsis, 32 characters in all.
    EXPECT_EQ(after.count(u'W'), 31);
    EXPECT_TRUE(after.contains(QChar(0x2026))) << after.toStdString();
    QApplication::processEvents();
    EXPECT_LE(page->minimumSizeHint().width(), width);
    // The page is put at its narrowest allowed width, though not below the earlier one, where a
    // button pushed out of view would show.
    page->resize(page->minimumSizeHint().expandedTo(QSize(width, 400)));
    QApplication::processEvents();
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(page.get())) continue;
        // The button's corner is mapped through its parents into page coordinates, as its own
        // position is relative to its direct parent only.
        const QRect shown(button->mapTo(page.get(), QPoint(0, 0)), button->size());
        EXPECT_LE(shown.right(), page->width()) << button->objectName().toStdString() << " "
                                                << button->text().toStdString();
    }
    // The window manager keeps running after this test, so its name is put back for the tests that
    // follow.
    other.renameManager("Openbox");
}

// The footnote names the key the drag watch reports as `command` (the logo key, Super): the one
// that fills the remaining space and drags the neighbour along. Shift at a drop cancels a snap,
// so a footnote naming Shift tells the user the opposite of what happens.
TEST_F(WindowLayoutPage, FootnoteNamesTheKeyThatFillsTheSpaceAndMovesTheNeighbour) {
    struct Case {
        AppLanguage language;
        const char* fill;
        const char* neighbour;
    };
    for (const Case& c : {Case{AppLanguage::English, "Hold Super while dragging", "windows with Super adjusts"},
                          Case{AppLanguage::Polish, "Przytrzymaj Super podczas przeciągania", "okien Super dopasowuje"}}) {
        // The page stays open while the language changes, so the footnote must be rewritten in
        // place for the search below to find it.
        LocalizationManager::shared().setLanguage(c.language);
        QLabel* note = nullptr;
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->text().contains(QString::fromUtf8(c.fill))) note = label;
        // Stops here if no label holds the phrase, because the checks below dereference the
        // pointer.
        ASSERT_NE(note, nullptr) << c.fill;
        EXPECT_TRUE(note->text().contains(QString::fromUtf8(c.neighbour))) << note->text().toStdString();
        EXPECT_FALSE(note->text().contains("Shift")) << note->text().toStdString();
    }
}
