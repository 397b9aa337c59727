// A button that opens a menu opens it for assistive technology as for a click: the reader's press
// and its menu action both open the menu, after the reader's call has returned (a menu loop run
// inside the call held the calling tool until the menu closed), and the menu is named. A table of
// the ways the program's buttons open menus × the two actions.
#include "support/TestEnv.h"
#include "ui/AccessibleControls.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

struct MenuOpener {
    const char* name;
    // Makes the button in `window`; the menu it opens is named `name`.
    std::function<QAbstractButton*(QWidget* window, const QString& name)> make;
};

QAbstractButton* menuToolButton(QWidget* window, const QString& name, QToolButton::ToolButtonPopupMode mode) {
    auto* button = new QToolButton(window);
    button->setAccessibleName(name);
    button->setPopupMode(mode);
    auto* menu = new QMenu(button);
    menu->setAccessibleName(name);
    menu->addAction(QStringLiteral("Edit Server"));
    button->setMenu(menu);
    AccessibleControls::markOpensMenu(button);  // as the pages do, after the name made Qt's interface
    return button;
}

const MenuOpener kMenuOpeners[] = {
    // The servers' "More actions for …": the menu opens on press.
    {"tool button whose menu opens on press",
     [](QWidget* window, const QString& name) { return menuToolButton(window, name, QToolButton::InstantPopup); }},
    {"tool button with a menu arrow",
     [](QWidget* window, const QString& name) { return menuToolButton(window, name, QToolButton::MenuButtonPopup); }},
    // The panel's "Actions for …": a click runs the menu's own loop.
    {"button whose click runs a menu",
     [](QWidget* window, const QString& name) {
         auto* button = new QToolButton(window);
         button->setAccessibleName(name);
         AccessibleControls::markOpensMenu(button);
         QObject::connect(button, &QToolButton::clicked, button, [button] {
             QMenu menu;
             menu.setAccessibleName(button->accessibleName());
             menu.addAction(QStringLiteral("Open localhost"));
             menu.exec(button->mapToGlobal(QPoint(0, button->height())));
         });
         return button;
     }},
};

TEST(MenuButtonsForReaders, PressAndShowMenuOpenANamedMenuAfterTheCallReturns) {
    AccessibleControls::install();
    for (const MenuOpener& opener : kMenuOpeners) {
        for (const QString& action : {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction()}) {
            const std::string where = std::string(opener.name) + " by " + action.toStdString();
            QWidget window;
            auto* column = new QVBoxLayout(&window);
            const QString name = QStringLiteral("Actions for python3 (api), port 8000");
            QAbstractButton* button = opener.make(&window, name);
            column->addWidget(button);
            window.show();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window, scaledWaitMs(5000))) << where;

            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
            ASSERT_TRUE(face && face->actionInterface()) << where;
            ASSERT_TRUE(face->actionInterface()->actionNames().contains(action)) << where;
            EXPECT_TRUE(face->state().hasPopup) << where;
            // The menu is looked at and closed as soon as it shows (a menu's own loop may be
            // running it); one shown while the call still runs is a fault, closed too so that the
            // call returns.
            bool inCall = false;
            bool shownInCall = false;
            bool shown = false;
            QString menuName;
            QTimer watch;
            watch.setInterval(0);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                QWidget* popup = QApplication::activePopupWidget();
                if (!popup) return;
                shownInCall = shownInCall || inCall;
                shown = true;
                if (QAccessibleInterface* menuFace = QAccessible::queryAccessibleInterface(popup))
                    menuName = menuFace->text(QAccessible::Name);
                popup->close();
            });
            watch.start();
            inCall = true;
            face->actionInterface()->doAction(action);
            inCall = false;
            EXPECT_FALSE(shownInCall) << where << ": the menu ran inside the reader's call";
            EXPECT_TRUE(waitUntil([&] { return shown; }, 5000)) << where << ": no menu";
            watch.stop();
            EXPECT_EQ(menuName, name) << where;
            QCoreApplication::processEvents();
        }
    }
}

}  // namespace
