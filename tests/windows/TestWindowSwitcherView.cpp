// The switcher's content widget over a switcher on fakes: the selected tab scrolls into view
// when Right opens a window's tabs at the end of a long list, and a choice that did not come
// forward is told in the search layout's status line at the next opening.
#include "core/HotKeyManager.h"
#include "support/FakeAccessibilityWindows.h"
#include "support/FakeDefaults.h"
#include "support/FakeHotKeys.h"
#include "support/FakeSwitcherParts.h"
#include "support/ScopedLanguage.h"
#include "windows/switcher/LiveWindowSwitcherManager.h"
#include "windows/switcher/views/SwitcherPanelWindow.h"
#include "windows/switcher/views/WindowSwitcherView.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

using Panel = FakeSwitcherPanel;

SwitchableWindow entry(const QString& id, WindowElement window, const QString& title) {
    SwitchableWindow w;
    w.id = id;
    w.application = ApplicationKey::ofProcess(10);
    w.appName = QStringLiteral("Editor");
    w.title = title;
    w.window = window;
    return w;
}

// The objects a screen reader was told have the focus.
QList<QObject*>& seenFocus() {
    static QList<QObject*> seen;
    return seen;
}

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Thirty windows; the first has three tabs, read only when asked.
        ax.apps = {{ApplicationKey::ofProcess(10), "Editor", QString("editor")}};
        for (int i = 0; i < 30; ++i) ax.listed.append(entry(QStringLiteral("10-%1").arg(i + 1), i + 1, QStringLiteral("Doc %1").arg(i)));
        for (int i = 0; i < 3; ++i) {
            SwitchableWindow tab = entry(QStringLiteral("10-1-tab-%1").arg(i), 1, QStringLiteral("Page %1").arg(i));
            tab.tab = 100 + i;
            ax.tabsOf["10-1"].append(tab);
        }
        LiveWindowSwitcherManager::Services s;
        s.windows = &ax;
        s.defaults = &defaults;
        s.hotKeys = &manager;
        s.interceptor = std::make_unique<FakeShortcutTap>();
        s.trusted = [] { return true; };
        s.runInBackground = [](std::function<void()> work) { work(); };
        s.makePanel = [](LiveWindowSwitcherManager&) { return std::make_unique<Panel>(); };
        switcher = std::make_unique<LiveWindowSwitcherManager>(std::move(s));
        switcher->registerShortcuts();
        settle();
        view = std::make_unique<WindowSwitcherView>(switcher->session());
        view->resize(560, 360);
        view->show();
        settle();
    }

    static void settle() {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }

    // Whether the row drawn as selected lies wholly inside the list's visible part.
    bool selectedRowIsVisible() const {
        const int row = view->selectedRow();
        if (row < 0) return false;
        QWidget* widget = view->rows()[row];
        QScrollArea* scroll = nullptr;  // the list's own (a replaced one may still be around)
        for (QWidget* up = widget->parentWidget(); up && !scroll; up = up->parentWidget())
            scroll = qobject_cast<QScrollArea*>(up);
        if (!scroll) return false;
        const QRect place(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
        return scroll->viewport()->rect().contains(place);
    }

    // The status line on show (a replaced layout may still be waiting for deletion).
    QLabel* shownStatus() const {
        for (QLabel* label : view->findChildren<QLabel*>("switcherStatus"))
            if (label->isVisibleTo(view.get())) return label;
        return nullptr;
    }

    ScopedLanguage english{"en"};
    FakeAccessibilityWindows ax;
    FakeDefaults defaults;
    FakeHotKeys keys;
    HotKeyManager manager{&keys};
    std::unique_ptr<LiveWindowSwitcherManager> switcher;
    std::unique_ptr<WindowSwitcherView> view;
};

TEST_F(ViewTest, RightOpensTheTabsAndTheSelectedTabScrollsIntoView) {
    SwitcherSession& session = switcher->session();
    session.open(true, false, std::nullopt, std::nullopt, false, nullptr, {});
    settle();
    session.setQuery("Doc 0");
    settle();
    ASSERT_EQ(session.selected()->id, "10-1");
    ASSERT_TRUE(session.handleKey({124, 0, QString()}));  // Right
    settle();
    ASSERT_TRUE(session.selected());
    EXPECT_EQ(session.selected()->id, "10-1-tab-0");
    EXPECT_TRUE(session.query().isEmpty());
    ASSERT_GE(view->rows().size(), 33);
    EXPECT_EQ(view->selectedRow(), session.selectedIndex());
    EXPECT_GE(session.selectedIndex(), 30);  // after the thirty windows
    EXPECT_TRUE(selectedRowIsVisible());
}

// A choice that did not come forward is told at the next opening, in the search layout's status
// line and in the default strip's footer, where its title stands, until a choice comes forward.
TEST_F(ViewTest, AChoiceThatDidNotComeForwardIsToldAtTheNextOpening) {
    const QString failed = "The selected window is no longer available or the application prevented activation.";
    SwitcherSession& session = switcher->session();
    for (const bool search : {true, false}) {
        const char* layout = search ? "search" : "strip";
        auto chooseAndOpenAgain = [&] {
            session.open(false, false, std::nullopt, std::nullopt, false, nullptr, {});
            settle();
            session.confirm();
            settle();
            session.open(search, false, std::nullopt, std::nullopt, false, nullptr, {});
            settle();
        };
        // Where the layout tells it: its text, and the whole of it however it is drawn.
        auto told = [&]() -> std::optional<QString> {
            if (search) {
                QLabel* status = shownStatus();
                return status ? std::optional<QString>(status->text()) : std::nullopt;
            }
            for (QLabel* label : view->findChildren<QLabel*>("switcherFooterTitle"))
                if (label->isVisibleTo(view.get()))
                    return label->toolTip().isEmpty() ? label->text() : label->toolTip();
            return std::nullopt;
        };
        ax.activationResult = false;
        chooseAndOpenAgain();
        EXPECT_EQ(told(), failed) << layout;
        session.hide();

        // Once a choice comes forward the line says what it said before.
        ax.activationResult = true;
        chooseAndOpenAgain();
        ASSERT_TRUE(told()) << layout;
        EXPECT_NE(told(), failed) << layout;
        session.hide();
        settle();
    }
}

}  // namespace

// A screen reader follows the choice: the entries are list items, the chosen one selected and
// focused (the panel never has the keyboard's focus) and told as it moves, in every layout.
TEST_F(ViewTest, TheChosenEntryIsSelectedAndFocusedToAScreenReaderAndToldAsItMoves) {
    SwitcherSession& session = switcher->session();
    QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
        if (event->type() == QAccessible::Focus) seenFocus().append(event->object());
    });
    QAccessible::setActive(true);
    for (const bool search : {false, true}) {
        const char* layout = search ? "search" : "strip";
        session.open(search, false, std::nullopt, std::nullopt, false, nullptr, {});
        settle();
        // The search field (Alt+S) is read by what it searches.
        if (search) {
            auto* field = view->findChild<QLineEdit*>(QStringLiteral("switcherSearchField"));
            ASSERT_TRUE(field);
            EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name), field->placeholderText());
            EXPECT_FALSE(field->placeholderText().isEmpty());
        }
        for (int step = 0; step < 3; ++step) {
            seenFocus().clear();
            session.move(1);
            settle();
            const int chosen = view->selectedRow();
            ASSERT_GE(chosen, 0) << layout;
            for (int row = 0; row < view->rows().size(); ++row) {
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view->rows()[row]);
                ASSERT_NE(face, nullptr) << layout;
                EXPECT_EQ(face->role(), QAccessible::ListItem) << layout << " row " << row;
                EXPECT_TRUE(face->state().selectable) << layout << " row " << row;
                EXPECT_EQ(bool(face->state().selected), row == chosen) << layout << " row " << row;
                EXPECT_EQ(bool(face->state().focused), row == chosen) << layout << " row " << row;
            }
            // Events reach a reader only where the platform has an accessibility bridge to switch on.
            if (QAccessible::isActive()) {
                EXPECT_EQ(seenFocus(), QList<QObject*>{view->rows()[chosen]}) << layout << " step " << step;
            }
        }
        session.hide();
        settle();
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::setActive(false);
}

// The panel's window is named in the language shown, also after a switch.
TEST_F(ViewTest, ThePanelsNameFollowsTheLanguage) {
    SwitcherPanelWindow window(switcher->session());
    EXPECT_EQ(window.accessibleName(), "Window Switcher");
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(window.accessibleName(), QString::fromUtf8("Przełącznik okien"));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    EXPECT_EQ(window.accessibleName(), "Window Switcher");
}
