// Every switch of every settings page stores the same whether the user clicks it or assistive
// technology (a screen reader, voice control, switch access) calls its toggle action, which changes
// the state without a click: what the page shows when it is made again from the hub, and every stored
// value, come out the same both ways. Also: a reader's toggle on a row of the sidebar leaves one row
// selected and shows that row's page.
#include "preferences/views/PreferencesView.h"
#include "support/HubOnFakes.h"
#include "support/PageDataFixture.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QJsonDocument>
#include <QListWidget>

#include <functional>
#include <optional>

namespace {

void settleSwitches() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The page's controls with an on and off state: switches, choice cards, segments.
QList<QAbstractButton*> shownSwitches(QWidget* view) {
    QList<QAbstractButton*> boxes = view->findChildren<QAbstractButton*>();
    boxes.removeIf([view](QAbstractButton* box) {
        return !box->isCheckable() || !box->isVisibleTo(view) || !box->isEnabled() ||
               box->objectName() == "preferencesSidebar";
    });
    return boxes;
}

// The action a reader offers for the control: its toggle, or its press for a choice of several.
void toggleAsAReader(QAbstractButton* box) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
    ASSERT_TRUE(face && face->actionInterface());
    const QStringList actions = face->actionInterface()->actionNames();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    ASSERT_TRUE(actions.contains(toggle) || actions.contains(QAccessibleActionInterface::pressAction()))
        << actions.join(", ").toStdString();
    face->actionInterface()->doAction(actions.contains(toggle) ? toggle : QAccessibleActionInterface::pressAction());
}

// What one change of the page's switch at `index` leaves stored, on a hub of its own.
struct Stored {
    QString name;
    QByteArray defaults;
    QList<bool> shownAgain;  // the page's switches when it is made again
};

std::optional<Stored> afterChange(PreferencesTab tab, int index, const std::function<void(QAbstractButton*)>& change) {
    HubOnFakes fakes;
    PageData::fill(fakes.state(), *fakes.factory, fakes.home.home());
    fakes.factory->displayDimmer->setScreens(true, true,
                                             {DimmableDisplay{1, QStringLiteral("DELL U2720Q"), false},
                                              DimmableDisplay{2, QStringLiteral("LG 27UL500"), false}});
    fakes.state().setSelectedPreferencesTab(tab);
    Stored stored;
    {
        PreferencesView view(fakes.preferences(), false);
        view.resize(780, 620);
        view.show();
        settleSwitches();
        const QList<QAbstractButton*> boxes = shownSwitches(&view);
        if (index >= boxes.size()) return std::nullopt;
        stored.name = boxes[index]->accessibleName() + " " + boxes[index]->objectName() + " " + boxes[index]->text();
        change(boxes[index]);
        settleSwitches();
    }
    stored.defaults = QJsonDocument(fakes.defaults.values).toJson(QJsonDocument::Compact);
    PreferencesView again(fakes.preferences(), false);
    again.resize(780, 620);
    again.show();
    settleSwitches();
    for (QAbstractButton* box : shownSwitches(&again)) stored.shownAgain << box->isChecked();
    return stored;
}

TEST(SwitchesByEveryWay, EverySwitchOfEveryPageStoresTheSameClickedOrToggledByAReader) {
    int switches = 0;
    int storing = 0;
    for (PreferencesTab tab : allPreferencesTabs()) {
        const auto untouched = afterChange(tab, 0, [](QAbstractButton*) {});
        for (int index = 0;; ++index) {
            const auto clicked = afterChange(tab, index, [](QAbstractButton* box) { box->click(); });
            if (!clicked) break;
            const auto toggled = afterChange(tab, index, toggleAsAReader);
            ASSERT_TRUE(toggled);
            const std::string where = preferencesTabRawValue(tab).toStdString() + " #" + std::to_string(index) + " " +
                                      clicked->name.toStdString();
            ++switches;
            storing += clicked->defaults != untouched->defaults || clicked->shownAgain != untouched->shownAgain;
            EXPECT_EQ(toggled->defaults, clicked->defaults) << where;
            EXPECT_EQ(toggled->shownAgain, clicked->shownAgain) << where;
        }
    }
    // The table reached the pages' switches, and clicks on them store.
    EXPECT_GT(switches, 20);
    EXPECT_GT(storing, 15);
}

// A reader's toggle on a sidebar row selects that row alone and shows its page; a toggle on the
// selected row keeps it.
TEST(SwitchesByEveryWay, AReadersToggleOnASidebarRowChoosesThatPageAlone) {
    HubOnFakes fakes;
    fakes.state().setSelectedPreferencesTab(PreferencesTab::general);
    PreferencesView view(fakes.preferences(), false);
    view.resize(780, 620);
    view.show();
    settleSwitches();
    auto* sidebar = view.findChild<QListWidget*>("preferencesSidebar");
    ASSERT_TRUE(sidebar);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(sidebar);
    ASSERT_TRUE(list);
    const auto rowOf = [&](PreferencesTab tab) -> QAccessibleInterface* {
        for (int i = 0; i < sidebar->count(); ++i)
            if (sidebar->item(i)->data(Qt::AccessibleTextRole).toString() == preferencesTabTitle(tab, false))
                return list->tableInterface() ? list->tableInterface()->cellAt(i, 0) : list->child(i);
        return nullptr;
    };
    for (PreferencesTab tab :
         {PreferencesTab::clipboardHistory, PreferencesTab::clipboardHistory, PreferencesTab::general}) {
        QAccessibleInterface* row = rowOf(tab);
        ASSERT_TRUE(row && row->actionInterface()) << preferencesTabRawValue(tab).toStdString();
        row->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        settleSwitches();
        EXPECT_EQ(fakes.state().selectedPreferencesTab(), tab) << preferencesTabRawValue(tab).toStdString();
        ASSERT_EQ(sidebar->selectedItems().size(), 1) << preferencesTabRawValue(tab).toStdString();
        EXPECT_EQ(sidebar->selectedItems().first()->data(Qt::AccessibleTextRole).toString(),
                  preferencesTabTitle(tab, false));
    }
}

}  // namespace
