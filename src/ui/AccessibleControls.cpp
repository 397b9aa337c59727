#include "ui/AccessibleControls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QWindow>
#include <cmath>

namespace {

class ComboBoxAccessible : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {
        addControllingSignal(QStringLiteral("currentIndexChanged(int)"));
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return value();
        if (t == QAccessible::Name) {
            // The accessible name, else the label whose buddy the box is, else the value.
            const QString name = QAccessibleWidget::text(t);
            return name.isEmpty() ? value() : name;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = box()->view() && box()->view()->isVisible();
        state.editable = box()->isEditable();
        return state;
    }
    // The list of choices, as Qt's own interface gives it.
    int childCount() const override { return box()->view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && box()->view() && child->object() == box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction()) box()->showPopup();
        else QAccessibleWidget::doAction(name);
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(object()); }
    QString value() const {
        return box()->isEditable() && box()->lineEdit() ? box()->lineEdit()->text() : box()->currentText();
    }
};

class ApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override { return int(windows().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QObject*> list = windows();
        return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? int(windows().indexOf(child->object())) : -1;
    }

private:
    // Qt's own list, with the popups that are shown.
    static QList<QObject*> windows() {
        QList<QObject*> list;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->type() == Qt::Desktop) continue;
            if (window->type() == Qt::Popup && !window->isVisible()) continue;
            if (QAccessibleInterface* root = window->accessibleRoot())
                if (root->object()) list.append(root->object());
        }
        return list;
    }
};

constexpr char kOneOfMany[] = "tolvaneOneOfMany";

// A button that is one choice of several: a radio button to assistive technology, checked when it
// is the choice made.
class OneOfManyAccessible : public QAccessibleWidget {
public:
    explicit OneOfManyAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QString text(QAccessible::Text t) const override {
        const QString own = QAccessibleWidget::text(t);
        return t == QAccessible::Name && own.isEmpty() ? button()->text().remove(QLatin1Char('&')) : own;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }
    QStringList actionNames() const override { return QStringList(pressAction()) + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        if (name == pressAction()) button()->click();
        else QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(object()); }
};

// Asked first with the object's own class name, before Qt's interface for any class it derives from.
QAccessibleInterface* oneOfManyFactory(const QString&, QObject* object) {
    auto* button = qobject_cast<QAbstractButton*>(object);
    return button && button->property(kOneOfMany).toBool() ? new OneOfManyAccessible(button) : nullptr;
}

// Whether the widget is one of the program's own windows made on a plain QWidget: Qt reads those
// as a "filler" (a client area), which a reader does not announce as a window. Qt's own windows
// (a dialog, a menu, a main window, a tool tip) keep the role Qt gives them.
bool isPlainWindow(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow() || className != QLatin1String(object->metaObject()->className())) return false;
    for (const QMetaObject* mo = object->metaObject(); mo; mo = mo->superClass()) {
        if (mo == &QWidget::staticMetaObject) return true;
        const char* name = mo->className();
        // A class of Qt's own below QWidget has its own interface.
        if (name[0] == 'Q' && name[1] >= 'A' && name[1] <= 'Z') return false;
    }
    return false;
}

// What a slider's steps stand for, kept with the slider.
class ShownValue : public QObject {
public:
    ShownValue(double scale, std::function<QString(int)> text, QAbstractSlider* slider)
        : QObject(slider), scale(scale), text(std::move(text)) {}
    const double scale;
    const std::function<QString(int)> text;
};

ShownValue* shownValueOf(QObject* object) {
    if (!object) return nullptr;
    for (QObject* child : object->children())
        if (auto* shown = dynamic_cast<ShownValue*>(child)) return shown;
    return nullptr;
}

class ShownValueSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ShownValueSliderAccessible(QAbstractSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            const ShownValue* shown = shownValueOf(slider());
            return shown ? shown->text(slider()->value()) : QString::number(slider()->value());
        }
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return shownFor(slider()->value()); }
    void setCurrentValue(const QVariant& value) override {
        slider()->setValue(int(std::lround(value.toDouble() / scale())));
    }
    QVariant maximumValue() const override { return shownFor(slider()->maximum()); }
    QVariant minimumValue() const override { return shownFor(slider()->minimum()); }
    QVariant minimumStepSize() const override { return shownFor(slider()->singleStep()); }

private:
    QAbstractSlider* slider() const { return static_cast<QAbstractSlider*>(object()); }
    double scale() const {
        const ShownValue* shown = shownValueOf(slider());
        return shown && shown->scale != 0 ? shown->scale : 1.0;
    }
    QVariant shownFor(int value) const { return value * scale(); }
};

// Asked first with the slider's own class name, before Qt's interface for the classes it derives from.
QAccessibleInterface* shownValueFactory(const QString&, QObject* object) {
    auto* slider = qobject_cast<QAbstractSlider*>(object);
    return slider && shownValueOf(slider) ? new ShownValueSliderAccessible(slider) : nullptr;
}

QAccessibleInterface* controlsFactory(const QString& className, QObject* object) {
    if (isPlainWindow(className, object)) return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (className == QLatin1String("QComboBox")) {
        auto* box = qobject_cast<QComboBox*>(object);
        return box ? new ComboBoxAccessible(box) : nullptr;
    }
    if (object && object == qApp) return new ApplicationAccessible;
    return nullptr;
}

}  // namespace

namespace AccessibleControls {

void install() {
    static bool installed = false;
    if (installed || !qApp) return;
    installed = true;
    // An application interface made before this one is forgotten, so the next question makes ours.
    if (QAccessibleInterface* earlier = QAccessible::queryAccessibleInterface(qApp))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
    QAccessible::installFactory(controlsFactory);
}

void markOneOfMany(QAbstractButton* button) {
    static const bool installed = (QAccessible::installFactory(oneOfManyFactory), true);
    Q_UNUSED(installed);
    button->setProperty(kOneOfMany, true);
    // A text set while a reader listens has made Qt's interface (a check box) already: it goes,
    // so the next question makes ours.
    if (QAccessibleInterface* earlier = QAccessible::queryAccessibleInterface(button);
        earlier && earlier->role() != QAccessible::RadioButton)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
}

void rename(QWidget* widget, const QString& name) {
    if (widget && widget->accessibleName() != name) widget->setAccessibleName(name);
}

void showValueAs(QAbstractSlider* slider, double scale, std::function<QString(int value)> text) {
    static const bool installed = (QAccessible::installFactory(shownValueFactory), true);
    Q_UNUSED(installed);
    delete shownValueOf(slider);
    new ShownValue(scale, std::move(text), slider);
    // An interface of Qt's made before (a reader asked already) goes, so the next question makes ours.
    if (QAccessibleInterface* earlier = QAccessible::queryAccessibleInterface(slider);
        earlier && !dynamic_cast<ShownValueSliderAccessible*>(earlier))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
}

}  // namespace AccessibleControls
