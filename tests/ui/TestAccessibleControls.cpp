// The program's own controls for keyboard users and assistive technology: Return and Enter press
// the focused button, a combo box is named by its label, a choice row reads as a radio button
// with its state, and a tooltip reaches the reader as plain text.
#include "support/DisplayKeyEvents.h"
#include "support/TestEnv.h"
#include "ui/AccessibleControls.h"
#include "ui/KeyboardActivation.h"
#include "ui/PanelWidgets.h"
#include "ui/SettingsPageKit.h"
#include "ui/ShellPageParts.h"
#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Each control is tried once with Return and once with keypad Enter, in a fresh window each time.
// The test counts the control's clicks, compares its check state before and after the key, and in
// a dialog also counts clicks on the default button, which must stay at zero.
TEST(KeyboardActivation, ReturnAndEnterPressTheFocusedButtonAndNoOther) {
    KeyboardActivation::install();
    const struct {
        const char* name;
        std::function<QAbstractButton*(QWidget*)> make;
        bool inDialog;
        // Clicks expected from one key press. The check box and the disabled button expect 0, so
        // the table also covers controls that must ignore the key.
        int clicks;
    } cases[] = {
        {"push button", [](QWidget* p) { return new QPushButton("Go", p); }, false, 1},
        {"tool button", [](QWidget* p) { return new QToolButton(p); }, false, 1},
        {"push button of a dialog, not its default", [](QWidget* p) { return new QPushButton("Cancel", p); }, true, 1},
        {"check box", [](QWidget* p) { return new QCheckBox("On", p); }, false, 0},
        {"disabled button",
         [](QWidget* p) {
             auto* button = new QPushButton("Off", p);
             // A disabled widget cannot hold the focus, but keyClick below is aimed at the button
             // itself, so the key is still tried on it.
             button->setEnabled(false);
             return button;
         },
         false, 0},
    };
    for (const auto& c : cases) {
        // Enter carries the keypad modifier, as it does from a real keypad; Return carries none.
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()}, std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
            std::unique_ptr<QWidget> window(c.inDialog ? new QDialog : new QWidget);
            auto* column = new QVBoxLayout(window.get());
            QAbstractButton* button = c.make(window.get());
            // Gives all the kinds the same focus policy; a tool button by default takes the focus
            // from Tab only.
            button->setFocusPolicy(Qt::StrongFocus);
            column->addWidget(button);
            int defaultClicks = 0;
            if (c.inDialog) {
                auto* ok = new QPushButton("OK", window.get());
                // In a dialog, a Return that the focused widget leaves alone goes on to the
                // default button. A click counted on OK would mean that the key went past the
                // focused Cancel button.
                ok->setDefault(true);
                column->addWidget(ok);
                QObject::connect(ok, &QPushButton::clicked, [&] { ++defaultClicks; });
            }
            int clicks = 0;
            QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
            window->show();
            window->activateWindow();
            // setFocus gives a widget the keyboard only in an active window, so activation has to
            // be waited for first.
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), scaledWaitMs(5000))) << c.name;
            button->setFocus();
            // Taken before the key so that a check box toggled without a click signal would show
            // up too. For the buttons that are not checkable it is false both times.
            const bool checked = button->isChecked();
            QTest::keyClick(button, key, modifiers);
            EXPECT_EQ(clicks, c.clicks) << c.name << " key " << key;
            EXPECT_EQ(button->isChecked(), checked) << c.name;
            if (c.inDialog) {
                EXPECT_EQ(defaultClicks, 0) << c.name;
            }
        }
    }
}

// Counts the button's clicks from now on and returns a function that reads the count. The slot and
// the returned function share ownership of the counter, so reading it stays valid even after the
// button is gone; with the button as context, the connection ends with it.
std::function<int()> clicksOf(QAbstractButton* button) {
    auto clicks = std::make_shared<int>(0);
    QObject::connect(button, &QAbstractButton::clicked, button, [clicks] { ++*clicks; });
    return [clicks] { return *clicks; };
}

// A held Return presses once: its repeats, marked by Qt or, on X, a press at the very server time
// of the key's release (which Qt marks only when the press is already queued), press no button and
// no dialog's default button; a text that takes lines keeps them. New presses press each time.
TEST(KeyboardActivation, AHeldReturnPressesOnceAndOnlyATextOfLinesTakesItsRepeats) {
    KeyboardActivation::install();
    // Pairs a control with its own measure of Return having acted: clicks for the two buttons,
    // line breaks for the text. The loop below can then compare plain numbers without knowing the
    // kind of control.
    struct Target {
        const char* name;
        // Makes the window with the focused control; returns how many times Return has acted.
        std::function<std::function<int()>(QWidget* window, QWidget** focus)> make;
    };
    const Target targets[] = {
        {"focused push button",
         [](QWidget* window, QWidget** focus) -> std::function<int()> {
             auto* button = new QPushButton("Go", window);
             *focus = button;
             return clicksOf(button);
         }},
        {"dialog's default button, the focus in a field",
         [](QWidget* window, QWidget** focus) -> std::function<int()> {
             auto* ok = new QPushButton("OK", window);
             // The focus goes to the line edit, which does not consume Return, so the key travels
             // up to the dialog and the dialog presses this button.
             ok->setDefault(true);
             *focus = new QLineEdit(window);
             return clicksOf(ok);
         }},
        {"text of lines",
         [](QWidget* window, QWidget** focus) -> std::function<int()> {
             auto* text = new QPlainTextEdit(window);
             *focus = text;
             // The text starts empty, so its number of line breaks equals the number of Returns it
             // took.
             return [text] { return int(text->toPlainText().count(QLatin1Char('\n'))); };
         }},
    };
    // What follows the first press: a release and a second press. With held set, the second press
    // belongs to the same hold. Unmarked, a release at 1000 and a press at 1000 are a hold, while
    // a press at 1012 is a new one; two zeros mean no server time at all, so equal times there do
    // not count as a hold.
    const struct {
        const char* name;
        bool markedByQt;
        quint64 releasedAt, pressedAt;
        bool held;
    } seconds[] = {
        {"marked by Qt", true, 1000, 1040, true},
        {"pressed at its release's time", false, 1000, 1000, true},
        {"pressed again later", false, 1000, 1012, false},
        {"without times, as made up inside a program", false, 0, 0, false},
    };
    // The log is state shared across the program, so key events of an earlier test are dropped
    // before this one starts.
    DisplayKeyWatch::log() = KeyRepeatLog();
    // Passes the event's type, code and time to fromDisplay first, as the display would announce
    // it, then sends the Qt event with the returned value in its native modifiers. The arguments
    // are evaluated before the event exists, so the display's record comes ahead of the delivery.
    const auto send = [](QWidget* to, QEvent::Type type, quint64 time, bool autoRepeat) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, 36, 0xff0d, fromDisplay(type, 36, time),
                      QStringLiteral("\r"), autoRepeat);
        // The constructor takes no time, so it is set separately; it has to be the same time that
        // fromDisplay was given.
        key.setTimestamp(time);
        QApplication::sendEvent(to, &key);
    };
    for (const Target& t : targets) {
        for (const auto& second : seconds) {
            SCOPED_TRACE(std::string(t.name) + ", " + second.name);
            // The target's name picks the window type, and further down the expected count as
            // well. Rewording a name in the table can therefore change what is tested.
            const bool isDialog = std::string(t.name).find("dialog") != std::string::npos;
            std::unique_ptr<QWidget> window(isDialog ? new QDialog : new QWidget);
            auto* column = new QVBoxLayout(window.get());
            QWidget* focus = nullptr;
            const std::function<int()> acted = t.make(window.get(), &focus);
            // The makers only create the widgets, so they are laid out here. Only direct children
            // are taken: the text edit has inner widgets of its own, such as its viewport, which
            // must stay where they are.
            for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) column->addWidget(child);
            window->show();
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), scaledWaitMs(5000)));
            focus->setFocus();
            // 500 lies before every release time in the table; the row without times uses 0
            // throughout.
            send(focus, QEvent::KeyPress, second.releasedAt ? 500 : 0, false);
            ASSERT_EQ(acted(), 1) << "the first press";
            send(focus, QEvent::KeyRelease, second.releasedAt, second.markedByQt);
            send(focus, QEvent::KeyPress, second.pressedAt, second.markedByQt);
            const bool takesLines = std::string(t.name) == "text of lines";
            // Only a held key on a button stays at 1. For example, the press at 1000 after a
            // release at 1000 leaves the push button at 1 but gives the text its second line
            // break, and the press at 1012 brings every target to 2.
            EXPECT_EQ(acted(), second.held && !takesLines ? 1 : 2);
        }
    }
}

// A held Space clicks a button or a switch once, also when Qt takes the display's repeats for new
// presses and releases (a release and a press at one server time that Qt did not see queued).
TEST(KeyboardActivation, AHeldSpaceClicksOnceWhereQtMissesTheRepeats) {
    KeyboardActivation::install();
    const struct {
        const char* name;
        std::function<QAbstractButton*(QWidget*)> make;
    } buttons[] = {
        {"push button", [](QWidget* p) { return new QPushButton("Go", p); }},
        {"check box", [](QWidget* p) { return new QCheckBox("On", p); }},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        QAbstractButton* button = b.make(&window);
        column->addWidget(button);
        const std::function<int()> clicks = clicksOf(button);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, scaledWaitMs(5000)));
        button->setFocus();
        // Both buttons replay the same times from 500 to 1500, so each starts with an empty log.
        DisplayKeyWatch::log() = KeyRepeatLog();
        // The repeat mark is false on every event here, so only the equal times of a release and
        // the next press reveal the hold.
        const auto send = [&](QEvent::Type type, quint64 time) {
            QKeyEvent key(type, Qt::Key_Space, Qt::NoModifier, 65, 0x20, fromDisplay(type, 65, time), QStringLiteral(" "),
                          false);
            key.setTimestamp(time);
            QApplication::sendEvent(button, &key);
        };
        send(QEvent::KeyPress, 500);
        for (quint64 time : {1000, 1040, 1080}) {  // the repeats, none marked
            send(QEvent::KeyRelease, time);
            send(QEvent::KeyPress, time);
        }
        // No press shares the time 1500, so this release ends the hold. A button clicks when Space
        // is released: taken at face value, the four releases would give four clicks instead of
        // one.
        send(QEvent::KeyRelease, 1500);
        EXPECT_EQ(clicks(), 1);
        // One click leaves the check box checked, while the push button cannot be checked and
        // stays false. An even number of toggles would leave the check box unchecked.
        EXPECT_EQ(button->isChecked(), button->isCheckable());
    }
}

// With a screen reader listening, Qt's accessibility bridge takes each key event away at the
// window and hands a copy back later, in order, without its server time and without the repeat
// mark Qt had not set, but with the display's answer in its state. A screen reader keeps some
// presses for itself (no copy comes): a held key then still clicks once, separate presses each
// time.
TEST(KeyboardActivation, CopiesWithoutTheirTimeActAsTheDisplaysPressesDid) {
    KeyboardActivation::install();
    // Server times of one press and its release, as the display reports them.
    struct Press {
        quint64 pressed, released;
    };
    const Press held[] = {{1100, 1760}, {1760, 1800}, {1800, 1840}, {1840, 2500}};  // X's release and press at one time
    // Every press comes well after the release before it, such as 1400 after 1180, so all four
    // count. In the held list each later press falls exactly on the previous release, so the four
    // are one hold.
    const Press again[] = {{1100, 1180}, {1400, 1470}, {1900, 1960}, {2300, 2380}};
    const struct {
        const char* name;
        Qt::Key key;
        quint32 code;
        const char* text;
        bool checkable;
        const Press* presses;
        int acts;
    } cases[] = {
        {"Return held on a button", Qt::Key_Return, 36, "\r", false, held, 1},
        {"Return pressed again and again", Qt::Key_Return, 36, "\r", false, again, 4},
        {"Space held on a switch", Qt::Key_Space, 65, " ", true, held, 1},
        {"Space pressed again and again", Qt::Key_Space, 65, " ", true, again, 4},
        {"keypad Enter held on a button", Qt::Key_Enter, 104, "\r", false, held, 1},
    };
    for (const auto& c : cases) {
        // The number of earlier presses that reach the display's record but never arrive as
        // copies. With 3 of them, pairing copies with recorded presses by counting from the start
        // would go wrong.
        for (const int kept : {0, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(kept) + " presses kept by the screen reader before");
            DisplayKeyWatch::log() = KeyRepeatLog();
            QWidget window;
            auto* column = new QVBoxLayout(&window);
            // Both branches of the conditional need a common type; the cast supplies the base
            // class, to which the push button's pointer then converts.
            QAbstractButton* control = c.checkable ? static_cast<QAbstractButton*>(new QCheckBox("On", &window))
                                                   : new QPushButton("Go", &window);
            column->addWidget(control);
            const std::function<int()> acts = clicksOf(control);
            window.show();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window, scaledWaitMs(5000)));
            control->setFocus();
            const Qt::KeyboardModifiers modifiers = c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
            // Sends the copy to the native window rather than to the control, so it takes the
            // usual route to the focused widget. It has no time and no repeat mark; among copies
            // of one key's presses, only the state can tell them apart.
            const auto copy = [&](QEvent::Type type, quint32 state) {
                QKeyEvent key(type, c.key, modifiers, c.code, 0, state, QString::fromLatin1(c.text));
                QCoreApplication::sendEvent(window.windowHandle(), &key);
            };
            // The display's events come first, the kept ones among them; the copies of the rest after.
            for (int i = 0; i < kept; ++i) {
                // The kept presses run from 100 to 180, 400 to 480 and 700 to 780, all before the
                // first real press at 1100, so the recorded times never go backwards.
                fromDisplay(QEvent::KeyPress, c.code, 100 + 300 * i);
                fromDisplay(QEvent::KeyRelease, c.code, 180 + 300 * i);
            }
            quint32 states[4];
            for (int i = 0; i < 4; ++i) {
                // The answer for each press is saved for its copy. All four presses and releases
                // are recorded before the first copy is sent, so the latest entry in the record
                // says nothing about the copy being handled.
                states[i] = fromDisplay(QEvent::KeyPress, c.code, c.presses[i].pressed);
                fromDisplay(QEvent::KeyRelease, c.code, c.presses[i].released);
            }
            for (const quint32 state : states) {
                copy(QEvent::KeyPress, state);
                copy(QEvent::KeyRelease, 0);
            }
            EXPECT_EQ(acts(), c.acts);
        }
    }
}

// Covers the three sources of a combo box's name: its own accessible name, the label it is the
// buddy of, and, with neither, the text of its current choice. The value is the current choice in
// all three.
TEST(AccessibleControls, AComboBoxIsNamedByItsLabelAndValuedByItsChoice) {
    AccessibleControls::install();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* named = new QComboBox(&window);
    named->addItems({"Polski", "English"});
    named->setCurrentIndex(1);
    named->setAccessibleName("Language");
    auto* label = new QLabel("Theme", &window);
    auto* labelled = new QComboBox(&window);
    labelled->addItems({"Dark", "Light"});
    label->setBuddy(labelled);
    auto* bare = new QComboBox(&window);
    bare->addItem("Only");
    // A braced list in a range-based for needs one element type, hence the casts to QWidget.
    for (QWidget* w : {static_cast<QWidget*>(named), static_cast<QWidget*>(label), static_cast<QWidget*>(labelled),
                       static_cast<QWidget*>(bare)})
        column->addWidget(w);
    window.show();

    const struct {
        QComboBox* box;
        QString name;
        QString value;
    } cases[] = {{named, "Language", "English"}, {labelled, "Theme", "Dark"}, {bare, "Only", "Only"}};
    for (const auto& c : cases) {
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(c.box);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->role(), QAccessible::ComboBox);
        EXPECT_EQ(box->text(QAccessible::Name), c.name);
        EXPECT_EQ(box->text(QAccessible::Value), c.value);
        // Its list of choices is still there to walk.
        ASSERT_EQ(box->childCount(), 1);
        EXPECT_EQ(box->child(0)->object(), static_cast<QObject*>(c.box->view()));
    }
    // The value has to follow a later change of the choice, not stay as it was when first asked
    // for.
    named->setCurrentIndex(0);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(named)->text(QAccessible::Value), "Polski");
}

TEST(AccessibleControls, AChoiceRowIsARadioButtonWithItsStateAndPresses) {
    int pressed = 0;
    SettingsPageKit::ClickableRow plain([&] { ++pressed; });
    SettingsPageKit::ClickableRow choice([&] { ++pressed; });
    // Calling setChoice, even with false, is what turns the row into a radio button; the plain row
    // never gets the call and stays a button.
    choice.setChoice(false);
    QAccessibleInterface* plainRow = QAccessible::queryAccessibleInterface(&plain);
    QAccessibleInterface* choiceRow = QAccessible::queryAccessibleInterface(&choice);
    EXPECT_EQ(plainRow->role(), QAccessible::Button);
    EXPECT_FALSE(plainRow->state().checkable);
    EXPECT_EQ(choiceRow->role(), QAccessible::RadioButton);
    EXPECT_TRUE(choiceRow->state().checkable);
    EXPECT_FALSE(choiceRow->state().checked);
    // The interface obtained before the change is asked again, so the state has to be read from
    // the row at each query.
    choice.setChoice(true);
    EXPECT_TRUE(choiceRow->state().checked);
    ASSERT_TRUE(choiceRow->actionInterface());
    // Pressing through the accessibility interface must run the callback given to the row. Both
    // rows raise the same counter, so 1 means a single callback ran.
    choiceRow->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed, 1);
}

TEST(AccessibleControls, ATooltipReachesTheReaderAsPlainText) {
    QToolButton button;
    // The angle brackets and the ampersand would be lost or altered if the text were treated as
    // markup. The tooltip itself is stored as markup, while the reader must get the original
    // characters.
    PanelWidgets::setPlainToolTip(&button, "Edit <zone> & more");
    EXPECT_TRUE(button.toolTip().startsWith("<p>"));  // shown as written, not as markup
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&button);
    EXPECT_EQ(reader->text(QAccessible::Description), "Edit <zone> & more");
    // A description that came from a tooltip is replaced by the next tooltip, unlike one the
    // widget was given directly.
    PanelWidgets::setPlainToolTip(&button, "Delete zone");
    EXPECT_EQ(reader->text(QAccessible::Description), "Delete zone");
    // A description of the widget's own stays.
    QToolButton described;
    described.setAccessibleDescription("Opens the editor");
    PanelWidgets::setPlainToolTip(&described, "Edit");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&described)->text(QAccessible::Description), "Opens the editor");
}

// Builds three rows with the same title: a picker without a name, one with its own name, and a
// button with a text. Only the first may take the title as its name, and that name must follow the
// language.
TEST(AccessibleControls, ASettingsRowNamesItsTextlessControlByItsTitle) {
    ScopedLanguage language{"en"};
    AccessibleControls::install();
    QWidget page;
    // The Polish text comes first and the English second, as the names expected below show.
    const SettingsPageKit::Text title{"Próg restartu", "Restart Threshold"};
    const SettingsPageKit::Text detail{"Dni", "Days"};
    auto* picker = new QComboBox;
    picker->addItems({"5 days", "7 days"});
    ShellPageParts::controlRow(SettingsPageKit::rowLabel(title, detail), picker, &page);
    auto* own = new QComboBox;
    // The name is set before the row is built, so the row finds it and must leave it alone, also
    // when the language changes.
    own->setAccessibleName("Own name");
    ShellPageParts::controlRow(SettingsPageKit::rowLabel(title, detail), own, &page);
    auto* button = new QPushButton("Send test...");
    ShellPageParts::controlRow(SettingsPageKit::rowLabel(title, detail), button, &page);
    // Asks afresh on each call, so the same helper shows the names before and after a language
    // switch.
    const auto name = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    EXPECT_EQ(name(picker), "Restart Threshold");
    EXPECT_EQ(name(own), "Own name");
    EXPECT_EQ(name(button), "Send test...");
    // The rows are not rebuilt; the picker's name has to change from the switch alone.
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(name(picker), QString::fromUtf8("Próg restartu"));
    EXPECT_EQ(name(own), "Own name");
    // A name the page gives later stays through the next switch.
    picker->setAccessibleName("Threshold in days");
    // Had the row gone on renaming the picker, this switch would have brought back "Restart
    // Threshold".
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    EXPECT_EQ(name(picker), "Threshold in days");
}

}  // namespace
