// A switch changed on any settings page keeps the keyboard focus, whichever way it was changed
// (Space, a click, a reader's toggle) and however much of the page is made anew for it: a second
// Space changes the same setting again, never the next control. A table of every page's switches
// × the ways to change them.
#include "preferences/views/PreferencesView.h"
#include "support/HubOnFakes.h"
#include "support/PageDataFixture.h"
#include "support/TestEnv.h"
#include "ui/AccessibleControls.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QScrollArea>
#include <QTest>

#include <functional>

namespace {

void settleFocusPage() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The switches of the shown page, as the user meets them.
QList<QAbstractButton*> pageSwitches(QWidget* page) {
    QList<QAbstractButton*> boxes = page->findChildren<QAbstractButton*>();
    boxes.removeIf([page](QAbstractButton* box) {
        return !box->isCheckable() || !box->isVisibleTo(page->window()) || !box->isEnabled() ||
               !(box->focusPolicy() & Qt::TabFocus);
    });
    return boxes;
}

// What tells one control from another for the user: its kind, name and what it says.
QString controlIdentity(const QWidget* w) {
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    return QLatin1String(w->metaObject()->className()) + " '" + w->objectName() + "' '" + w->accessibleName() +
           "' '" + (button ? button->text() : QString()) + "'";
}

struct ChangeWay {
    const char* name;
    bool focusFirst;  // the control has the focus before it is changed
    std::function<void(QAbstractButton*)> change;
};

const ChangeWay kChangeWays[] = {
    {"Space", true, [](QAbstractButton* box) { QTest::keyClick(box, Qt::Key_Space); }},
    {"click", false,
     [](QAbstractButton* box) { QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center()); }},
    {"reader's toggle", true,
     [](QAbstractButton* box) {
         QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
         ASSERT_TRUE(face && face->actionInterface());
         const QStringList actions = face->actionInterface()->actionNames();
         face->actionInterface()->doAction(actions.contains(QAccessibleActionInterface::toggleAction())
                                               ? QAccessibleActionInterface::toggleAction()
                                               : QAccessibleActionInterface::pressAction());
     }},
};

TEST(FocusStaysOnTheChangedControl, EverySwitchOfEveryPageKeepsTheFocusHoweverItIsChanged) {
    AccessibleControls::install();
    for (PreferencesTab tab : allPreferencesTabs()) {
        for (const ChangeWay& way : kChangeWays) {
            HubOnFakes fakes;
            PageData::fill(fakes.state(), *fakes.factory, fakes.home.home());
            fakes.state().setSelectedPreferencesTab(tab);
            PreferencesView view(fakes.preferences(), false);
            view.resize(780, 620);
            view.show();
            view.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&view, scaledWaitMs(5000)));
            settleFocusPage();
            auto* sidebar = view.findChild<QListWidget*>(QStringLiteral("preferencesSidebar"));
            for (int index = 0;; ++index) {
                const QList<QAbstractButton*> boxes = pageSwitches(view.currentPage());
                if (index >= boxes.size()) break;
                QAbstractButton* box = boxes[index];
                if (sidebar->isAncestorOf(box)) continue;
                view.pageArea()->ensureWidgetVisible(box);
                (way.focusFirst ? static_cast<QWidget*>(box) : sidebar)->setFocus(Qt::TabFocusReason);
                settleFocusPage();
                const QString before = controlIdentity(box);
                const std::string where = preferencesTabRawValue(tab).toStdString() + " #" + std::to_string(index) +
                                          " " + before.toStdString() + " by " + way.name;
                way.change(box);
                settleFocusPage();
                QWidget* focused = QApplication::focusWidget();
                ASSERT_TRUE(focused) << where;
                // A control a click does not focus (a tool button) leaves the focus where it was.
                const bool takesClicks = box->focusPolicy() & Qt::ClickFocus;
                EXPECT_EQ(controlIdentity(focused), way.focusFirst || takesClicks ? before : controlIdentity(sidebar))
                    << where;
                if (focused == sidebar) continue;
                // Still a switch of the page that a second Space changes.
                EXPECT_TRUE(view.currentPage()->isAncestorOf(focused)) << where;
            }
        }
    }
}

}  // namespace
