// Every drop-down list of every settings page stores the same item whichever way it is chosen: by
// the keys on the closed list, by the keys in the opened list, by a click in it, by the action a
// screen reader, voice control or switch access calls on the item (on the closed list and on the
// list it opened), and what is stored is what the page shows when made again. A reader learns the
// list's value while it is closed: as the list's text and as its selected item.
#include "preferences/views/PreferencesView.h"
#include "support/HubOnFakes.h"
#include "support/PageDataFixture.h"
#include "support/TestEnv.h"
#include "ui/AccessibleControls.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QJsonDocument>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include <functional>
#include <optional>

namespace {

void settleLists() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

QList<QComboBox*> pageLists(QWidget* page) {
    QList<QComboBox*> boxes = page->findChildren<QComboBox*>();
    boxes.removeIf([page](QComboBox* box) {
        return !box->isVisibleTo(page->window()) || !box->isEnabled() || box->isEditable() || box->count() < 2;
    });
    return boxes;
}

// The row to choose: the next one, or the one before for the last.
int otherRow(const QComboBox* box) { return box->currentIndex() + 1 < box->count() ? box->currentIndex() + 1 : box->currentIndex() - 1; }

QAccessibleInterface* itemOf(QComboBox* box, int row) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
    QAccessibleInterface* list = face ? face->child(0) : nullptr;
    return list && list->tableInterface() ? list->tableInterface()->cellAt(row, 0) : nullptr;
}

void callItemAction(QComboBox* box, int row) {
    QAccessibleInterface* item = itemOf(box, row);
    ASSERT_TRUE(item && item->actionInterface()) << "no item " << row;
    const QStringList actions = item->actionInterface()->actionNames();
    ASSERT_FALSE(actions.isEmpty());
    item->actionInterface()->doAction(actions.first());
}

struct ChooseWay {
    const char* name;
    std::function<void(QComboBox*, int row)> choose;
};

const ChooseWay kChooseWays[] = {
    {"keys on the closed list",
     [](QComboBox* box, int row) {
         box->setFocus(Qt::TabFocusReason);
         QTest::keyClick(box, row > box->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
     }},
    {"keys in the opened list",
     [](QComboBox* box, int row) {
         box->setFocus(Qt::TabFocusReason);
         QTest::keyClick(box, Qt::Key_F4);
         ASSERT_TRUE(box->view()->isVisible());
         QTest::keyClick(box->view(), row > box->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
         QTest::keyClick(box->view(), Qt::Key_Return);
     }},
    {"click in the opened list",
     [](QComboBox* box, int row) {
         box->showPopup();
         QAbstractItemView* view = box->view();
         ASSERT_TRUE(waitUntil([view] { return view->isVisible(); }, 5000));
         const QRect rect = view->visualRect(view->model()->index(row, box->modelColumn(), box->rootModelIndex()));
         QTest::mouseMove(view->viewport(), rect.center());
         QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
     }},
    {"reader's action on the item of the closed list", [](QComboBox* box, int row) { callItemAction(box, row); }},
    {"reader opens the list, acts on the item, then Return",
     [](QComboBox* box, int row) {
         box->setFocus(Qt::TabFocusReason);
         QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
         ASSERT_TRUE(face && face->actionInterface());
         face->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
         ASSERT_TRUE(box->view()->isVisible());
         QPointer<QComboBox> guarded(box);  // the page may be made anew for the choice
         callItemAction(box, row);
         settleLists();
         if (QWidget* focused = QApplication::focusWidget()) QTest::keyClick(focused, Qt::Key_Return);
         else if (guarded) QTest::keyClick(guarded, Qt::Key_Return);
     }},
};

struct ListOutcome {
    QString name;
    QString chosen;            // the item's text
    QByteArray defaults;       // everything stored
    QString shownAgain;        // the list's text on the page made again
};

std::optional<ListOutcome> chooseOn(PreferencesTab tab, int index, const ChooseWay* way) {
    HubOnFakes fakes;
    PageData::fill(fakes.state(), *fakes.factory, fakes.home.home());
    fakes.state().setSelectedPreferencesTab(tab);
    ListOutcome outcome;
    {
        PreferencesView view(fakes.preferences(), false);
        view.resize(780, 620);
        view.show();
        view.activateWindow();
        if (!QTest::qWaitForWindowActive(&view, scaledWaitMs(5000))) return std::nullopt;
        settleLists();
        const QList<QComboBox*> boxes = pageLists(view.currentPage());
        if (index >= boxes.size()) return std::nullopt;
        QComboBox* box = boxes[index];
        outcome.name = box->accessibleName() + " (" + box->objectName() + ")";
        const int row = otherRow(box);
        outcome.chosen = box->itemText(row);
        if (way) {
            view.pageArea()->ensureWidgetVisible(box);
            QPointer<QComboBox> guarded(box);  // the page may be made anew for the choice
            way->choose(box, row);
            settleLists();
            if (guarded && guarded->view()->isVisible()) guarded->hidePopup();
        }
        settleLists();
    }
    outcome.defaults = QJsonDocument(fakes.defaults.values).toJson(QJsonDocument::Compact);
    // The same list on the page made again from what was stored (the page's lists keep their order).
    PreferencesView again(fakes.preferences(), false);
    again.resize(780, 620);
    again.show();
    settleLists();
    if (const QList<QComboBox*> boxes = pageLists(again.currentPage()); index < boxes.size())
        outcome.shownAgain = boxes[index]->currentText();
    return outcome;
}

TEST(ListsByEveryWay, EveryListOfEveryPageStoresTheSameChosenByKeysClickOrAReader) {
    AccessibleControls::install();
    for (PreferencesTab tab : allPreferencesTabs()) {
        for (int index = 0;; ++index) {
            const auto untouched = chooseOn(tab, index, nullptr);
            if (!untouched) break;
            const std::string list = preferencesTabRawValue(tab).toStdString() + " #" + std::to_string(index) + " " +
                                     untouched->name.toStdString() + " -> " + untouched->chosen.toStdString();
            std::optional<ListOutcome> first;
            for (const ChooseWay& way : kChooseWays) {
                const auto chosen = chooseOn(tab, index, &way);
                ASSERT_TRUE(chosen) << list;
                const std::string where = list + " by " + way.name;
                // Stored: the page made again shows the item chosen, and everything stored is
                // what the first way stored.
                EXPECT_EQ(chosen->shownAgain, chosen->chosen) << where;
                if (!first) first = chosen;
                else EXPECT_EQ(chosen->defaults, first->defaults) << where;
            }
        }
    }
}

// Closed, each list tells a reader its value: as its text and as the one selected item of its
// list, also before anything was chosen and after a choice by the keys.
TEST(ListsByEveryWay, AClosedListTellsAReaderItsValue) {
    AccessibleControls::install();
    for (PreferencesTab tab : allPreferencesTabs()) {
        HubOnFakes fakes;
        PageData::fill(fakes.state(), *fakes.factory, fakes.home.home());
        fakes.state().setSelectedPreferencesTab(tab);
        PreferencesView view(fakes.preferences(), false);
        view.resize(780, 620);
        view.show();
        settleLists();
        for (int index = 0; index < pageLists(view.currentPage()).size(); ++index) {
            for (bool afterKeys : {false, true}) {
                if (afterKeys) {
                    QComboBox* box = pageLists(view.currentPage()).value(index);
                    ASSERT_TRUE(box);
                    box->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(box, otherRow(box) > box->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
                    settleLists();
                }
                // Found again: the page may have been made anew for the choice.
                QComboBox* box = pageLists(view.currentPage()).value(index);
                ASSERT_TRUE(box);
                const std::string where = preferencesTabRawValue(tab).toStdString() + " " +
                                          box->accessibleName().toStdString() + (afterKeys ? " after keys" : "");
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
                ASSERT_TRUE(face && face->textInterface()) << where;
                EXPECT_EQ(face->textInterface()->text(0, face->textInterface()->characterCount()), box->currentText())
                    << where;
                QStringList selected;
                for (int row = 0; row < box->count(); ++row)
                    if (QAccessibleInterface* item = itemOf(box, row); item && item->state().selected)
                        selected << item->text(QAccessible::Name);
                EXPECT_EQ(selected, QStringList{box->currentText()}) << where;
            }
        }
    }
}

}  // namespace
