// The wheel over a value control without the keyboard focus scrolls the page around it and
// changes no value; with the focus it changes the value as usual.
#include "ui/WheelGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct ValueControlCase {
    const char* name;
    std::function<QWidget*()> make;
    std::function<double(QWidget*)> value;
};

const ValueControlCase kValueControls[] = {
    {"combo box",
     [] {
         auto* box = new QComboBox;
         box->addItems({"English", "Polski", "System"});
         box->setCurrentIndex(1);
         return box;
     },
     [](QWidget* w) { return double(static_cast<QComboBox*>(w)->currentIndex()); }},
    {"editable combo box",
     [] {
         auto* box = new QComboBox;
         box->setEditable(true);
         box->addItems({"a", "b", "c"});
         box->setCurrentIndex(1);
         return box;
     },
     [](QWidget* w) { return double(static_cast<QComboBox*>(w)->currentIndex()); }},
    {"slider",
     [] {
         auto* slider = new QSlider(Qt::Horizontal);
         slider->setRange(0, 700);
         slider->setValue(350);
         return slider;
     },
     [](QWidget* w) { return double(static_cast<QSlider*>(w)->value()); }},
    {"dial",
     [] {
         auto* dial = new QDial;
         dial->setRange(0, 100);
         dial->setValue(50);
         return dial;
     },
     [](QWidget* w) { return double(static_cast<QDial*>(w)->value()); }},
    {"spin box",
     [] {
         auto* spin = new QSpinBox;
         spin->setRange(0, 100);
         spin->setValue(50);
         return spin;
     },
     [](QWidget* w) { return double(static_cast<QSpinBox*>(w)->value()); }},
    {"double spin box",
     [] {
         auto* spin = new QDoubleSpinBox;
         spin->setRange(0, 10);
         spin->setValue(5);
         return spin;
     },
     [](QWidget* w) { return static_cast<QDoubleSpinBox*>(w)->value(); }},
};

void settleWheel() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// One notch of the wheel at the middle of `target`, as Qt hands it to the widget under the pointer.
void wheelNotch(QWidget* target, int delta) {
    const QPointF local = QRectF(target->rect()).center();
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}

// A page three times taller than its window, scrolled to the middle, with the control in view.
struct ScrolledPage {
    std::unique_ptr<QScrollArea> area = std::make_unique<QScrollArea>();
    QWidget* control = nullptr;
    QWidget* other = nullptr;  // a control that may hold the focus instead

    explicit ScrolledPage(QWidget* made) : control(made) {
        area->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->addSpacing(600);
        column->addWidget(control);
        other = new QSpinBox(content);
        column->addWidget(other);
        column->addSpacing(600);
        area->setWidget(content);
        area->resize(300, 400);
        area->show();
        settleWheel();
        area->ensureWidgetVisible(control, 0, 100);
        settleWheel();
    }
    QScrollBar* bar() const { return area->verticalScrollBar(); }
};

TEST(WheelGuard, TheWheelOverAnUnfocusedValueControlScrollsThePageAndChangesNothing) {
    WheelGuard::install();
    for (const ValueControlCase& c : kValueControls) {
        ScrolledPage page(c.make());
        page.other->setFocus();
        settleWheel();
        ASSERT_FALSE(page.control->hasFocus()) << c.name;
        const int before = page.bar()->value();
        ASSERT_GT(before, page.bar()->minimum()) << c.name;
        ASSERT_LT(before, page.bar()->maximum()) << c.name;
        const double value = c.value(page.control);
        for (const int delta : {-120, -120, 120}) {
            const int from = page.bar()->value();
            wheelNotch(page.control, delta);
            settleWheel();
            EXPECT_EQ(c.value(page.control), value) << c.name << " delta " << delta;
            // The page moves the way the wheel turned: down for a negative delta.
            if (delta < 0) EXPECT_GT(page.bar()->value(), from) << c.name;
            else EXPECT_LT(page.bar()->value(), from) << c.name;
        }
        EXPECT_FALSE(page.control->hasFocus()) << c.name << ": the wheel gave it the keyboard";
    }
}

TEST(WheelGuard, AFocusedValueControlTakesTheWheelAndThePageStays) {
    WheelGuard::install();
    for (const ValueControlCase& c : kValueControls) {
        ScrolledPage page(c.make());
        page.control->setFocus();
        settleWheel();
        ASSERT_TRUE(page.control->hasFocus()) << c.name;
        const int scrolled = page.bar()->value();
        const double value = c.value(page.control);
        wheelNotch(page.control, 120);
        settleWheel();
        EXPECT_NE(c.value(page.control), value) << c.name;
        EXPECT_EQ(page.bar()->value(), scrolled) << c.name;
    }
}

TEST(WheelGuard, WhereNothingScrollsTheWheelDoesNothing) {
    WheelGuard::install();
    for (const ValueControlCase& c : kValueControls) {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        QWidget* control = c.make();
        column->addWidget(control);
        auto* other = new QSpinBox(&window);
        column->addWidget(other);
        window.show();
        other->setFocus();
        settleWheel();
        ASSERT_FALSE(control->hasFocus()) << c.name;
        const double value = c.value(control);
        wheelNotch(control, 120);
        settleWheel();
        EXPECT_EQ(c.value(control), value) << c.name;
    }
}

// Qt gives the keyboard to a combo box or spin box the wheel passes over (their focus policy
// takes the wheel): shown, they take it from a click or Tab only.
TEST(WheelGuard, ValueControlsTakeTheFocusFromAClickOrTabButNotFromTheWheel) {
    WheelGuard::install();
    for (const ValueControlCase& c : kValueControls) {
        std::unique_ptr<QWidget> control(c.make());
        control->show();
        settleWheel();
        EXPECT_EQ(control->focusPolicy() & Qt::WheelFocus, Qt::StrongFocus) << c.name;
    }
    // A scroll bar is no value control: the wheel over it scrolls.
    QScrollBar bar;
    EXPECT_FALSE(WheelGuard::isValueControl(&bar));
}

}  // namespace
