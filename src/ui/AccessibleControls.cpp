#include "ui/AccessibleControls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace {

QModelIndex itemIndex(const QComboBox* box, int row) {
    return box->model() ? box->model()->index(row, box->modelColumn(), box->rootModelIndex()) : QModelIndex();
}

// The box's choice is the selected row of its list, also while the list is closed, as a reader
// learns which item is chosen.
void selectChoice(QComboBox* box) {
    QAbstractItemView* view = box->view();
    if (!view || !view->selectionModel() || view->isVisible()) return;
    const QModelIndex chosen = itemIndex(box, box->currentIndex());
    if (view->selectionModel()->selectedIndexes() == QModelIndexList{chosen} && view->currentIndex() == chosen) return;
    if (chosen.isValid()) view->selectionModel()->setCurrentIndex(chosen, QItemSelectionModel::ClearAndSelect);
    else view->selectionModel()->clear();
}

// The row chosen as a click on it chooses: the box shows it and says it was activated, which is
// what the pages store on.
void choose(QComboBox* box, int row) {
    if (row < 0 || row >= box->count() || !(box->model()->flags(itemIndex(box, row)) & Qt::ItemIsEnabled)) return;
    if (box->view() && box->view()->isVisible()) box->hidePopup();
    box->setCurrentIndex(row);
    emit box->activated(row);
    emit box->textActivated(box->itemText(row));
    selectChoice(box);
}

// Assistive technology chooses an item of a box's list through the item's action, which selects
// it (or unselects the selected one) without making it the list's current row, as the popup's own
// moves (keys, pointer) and the box do. What the reader's call left selected is looked at once it
// has returned: one row other than the choice is chosen; none left means the reader's item was the
// selected one, chosen then too.
class ReaderChoices : public QObject {
public:
    static void follow(QComboBox* box) {
        QAbstractItemView* view = box ? box->view() : nullptr;
        QItemSelectionModel* selection = view ? view->selectionModel() : nullptr;
        if (!selection) return;
        for (QObject* child : box->children())
            if (auto* existing = dynamic_cast<ReaderChoices*>(child); existing && existing->m_selection == selection)
                return;
        new ReaderChoices(box, selection);
    }

private:
    ReaderChoices(QComboBox* box, QItemSelectionModel* selection) : QObject(box), m_box(box), m_selection(selection) {
        connect(selection, &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection& selected, const QItemSelection& deselected) {
                    // Rows taken out or put in order again are no one's choice.
                    if (m_modelChanging) return;
                    const QModelIndexList rows = selected.indexes();
                    // The popup's own moves make their row current as they select it.
                    if (rows.size() == 1 && rows.first() == m_selection->currentIndex()) return;
                    if (const QModelIndexList gone = deselected.indexes(); gone.size() == 1) m_unselected = gone.first().row();
                    if (m_pending) return;
                    m_pending = true;
                    QMetaObject::invokeMethod(this, &ReaderChoices::settle, Qt::QueuedConnection);
                });
        if (QAbstractItemModel* model = box->model()) {
            const auto changing = [this] { m_modelChanging = true; };
            const auto changed = [this] { m_modelChanging = false; };
            connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, changing);
            connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
            connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, changing);
            connect(model, &QAbstractItemModel::rowsInserted, this, changed);
            connect(model, &QAbstractItemModel::modelAboutToBeReset, this, changing);
            connect(model, &QAbstractItemModel::modelReset, this, changed);
            connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, changing);
            connect(model, &QAbstractItemModel::layoutChanged, this, changed);
        }
        // Shown as selected from the start, and after every choice, also one made with the box's
        // signals blocked (a page showing what is stored).
        connect(box, &QComboBox::currentIndexChanged, this, [this] { selectChoice(m_box); });
        selectChoice(box);
    }
    void settle() {
        m_pending = false;
        if (!m_box->view() || m_box->view()->selectionModel() != m_selection) return;
        const QModelIndexList rows = m_selection->selectedIndexes();
        int row = -1;
        if (rows.size() == 1 && rows.first().parent() == m_box->rootModelIndex()) row = rows.first().row();
        else if (rows.isEmpty()) row = m_unselected;
        m_unselected = -1;
        if (row >= 0 && row != m_box->currentIndex()) choose(m_box, row);
        else selectChoice(m_box);
    }

    QComboBox* m_box;
    QItemSelectionModel* m_selection;
    bool m_pending = false;
    bool m_modelChanging = false;
    int m_unselected = -1;
};

void followReaderChoices(QComboBox* box) { ReaderChoices::follow(box); }

class ComboBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {
        addControllingSignal(QStringLiteral("currentIndexChanged(int)"));
        followReaderChoices(box);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The value as text: what a reader says for the box beside its name.
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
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
        selectChoice(box());  // a choice shown with the box's signals blocked is selected too
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = box()->view() && box()->view()->isVisible();
        state.editable = box()->isEditable();
        return state;
    }
    // The list of choices, as Qt's own interface gives it.
    int childCount() const override { return box()->view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        selectChoice(box());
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

    // The value, read only.
    QString text(int startOffset, int endOffset) const override {
        const QString all = value();
        const int start = std::clamp(startOffset, 0, int(all.size()));
        const int end = endOffset < 0 ? int(all.size()) : std::clamp(endOffset, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(value().size()); }
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(object()); }
    QString value() const {
        return box()->isEditable() && box()->lineEdit() ? box()->lineEdit()->text() : box()->currentText();
    }
};

constexpr char kOpensMenu[] = "tolvaneOpensMenu";

// A button that opens a menu: its press and its menu action open the menu after the reader's call
// has returned (Qt opens it inside the call, whose menu loop held the reader until it closed, or,
// for a button whose menu opens on press, not at all).
class MenuButtonAccessible : public QAccessibleWidget {
public:
    explicit MenuButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QString text(QAccessible::Text t) const override {
        const QString own = QAccessibleWidget::text(t);
        return t == QAccessible::Name && own.isEmpty() ? button()->text().remove(QLatin1Char('&')) : own;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        state.pressed = button()->isDown();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name != pressAction() && name != showMenuAction()) return QAccessibleWidget::doAction(name);
        if (!button()->isEnabled()) return;
        QPointer<QAbstractButton> guarded(button());
        QMetaObject::invokeMethod(button(), [guarded] {
            if (!guarded) return;
            auto* tool = qobject_cast<QToolButton*>(guarded.data());
            if (tool && tool->menu()) tool->showMenu();
            else guarded->click();
        }, Qt::QueuedConnection);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(object()); }
};

bool opensMenu(QObject* object) {
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (!button) return false;
    auto* tool = qobject_cast<QToolButton*>(button);
    return (tool && tool->menu()) || button->property(kOpensMenu).toBool();
}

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
    ShownValue(double scale, std::function<QString(int)> text, double unit, QAbstractSlider* slider)
        : QObject(slider), scale(scale), text(std::move(text)), unit(unit) {}
    const double scale;
    const std::function<QString(int)> text;
    const double unit;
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
    // A reader's value lands on the step that shows it (2 for a slider in tenths of a percent is 20).
    void setCurrentValue(const QVariant& value) override {
        slider()->setValue(int(std::lround(value.toDouble() / scale())));
    }
    QVariant maximumValue() const override { return shownFor(slider()->maximum()); }
    QVariant minimumValue() const override { return shownFor(slider()->minimum()); }
    QVariant minimumStepSize() const override {
        const double step = slider()->singleStep() * scale();
        return std::max(step, unit());
    }

private:
    QAbstractSlider* slider() const { return static_cast<QAbstractSlider*>(object()); }
    double scale() const {
        const ShownValue* shown = shownValueOf(slider());
        return shown && shown->scale != 0 ? shown->scale : 1.0;
    }
    double unit() const {
        const ShownValue* shown = shownValueOf(slider());
        return shown ? shown->unit : 0;
    }
    // Cut as the shown text cuts it; the small allowance keeps 0.29 × 100 at 29, not 28.999….
    QVariant shownFor(int value) const {
        const double number = value * scale();
        return unit() > 0 ? std::floor(number / unit() + 1e-9) * unit() : number;
    }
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
    // A reader may come to a box's list without the box; Qt's own interface serves it.
    if (className == QLatin1String("QComboBoxListView") && object)
        if (QWidget* container = static_cast<QWidget*>(object)->parentWidget())
            followReaderChoices(qobject_cast<QComboBox*>(container->parentWidget()));
    if (className == QLatin1String(object ? object->metaObject()->className() : "") && opensMenu(object))
        return new MenuButtonAccessible(static_cast<QAbstractButton*>(object));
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

void markOpensMenu(QAbstractButton* button) {
    button->setProperty(kOpensMenu, true);
    if (QAccessibleInterface* earlier = QAccessible::queryAccessibleInterface(button);
        earlier && !dynamic_cast<MenuButtonAccessible*>(earlier))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
}

void rename(QWidget* widget, const QString& name) {
    if (widget && widget->accessibleName() != name) widget->setAccessibleName(name);
}

void showValueAs(QAbstractSlider* slider, double scale, std::function<QString(int value)> text, double unit) {
    static const bool installed = (QAccessible::installFactory(shownValueFactory), true);
    Q_UNUSED(installed);
    delete shownValueOf(slider);
    new ShownValue(scale, std::move(text), unit, slider);
    // An interface of Qt's made before (a reader asked already) goes, so the next question makes ours.
    if (QAccessibleInterface* earlier = QAccessible::queryAccessibleInterface(slider);
        earlier && !dynamic_cast<ShownValueSliderAccessible*>(earlier))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
}

}  // namespace AccessibleControls
