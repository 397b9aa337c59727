/*
 * Provides the parts that settings pages are put together from: labels in two languages, rows,
 * titled cards and the column that holds them. Each text carries both its languages, and the
 * widgets showing it listen for the language change and fetch it again, so a page need not be
 * rebuilt. Rows go into a SettingsGroup, and groups into pageColumn. Check boxes are handled by a
 * pair of functions that share a flag on the box, so that showing a stored value is not mistaken
 * for a user's choice.
 */
#include "ui/SettingsPageKit.h"

#include "core/Localization.h"
#include "ui/KeyboardActivation.h"
#include "ui/PanelWidgets.h"
#include "ui/VaneStyle.h"
#include "ui/VaneSurface.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace SettingsPageKit {

using PanelWidgets::Tone;

// Chooses the language at the time of the call, so a widget that outlives a language change has to
// ask again instead of keeping the result.
QString Text::current() const { return locDirect(pl, en); }

// The label is also the connection's context, so the connection ends with the label and the lambda
// never sees a deleted one. The text is captured by value because the caller's may be gone by
// then.
void bindText(QLabel* label, const Text& text) {
    label->setText(text.current());
    QObject::connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, label,
                     [label, text] { label->setText(text.current()); });
}

namespace {

// Starts empty because bindText sets the text, now and after each language change.
QLabel* textLabel(const Text& text, qreal pointSize, QFont::Weight weight, Tone tone, QWidget* parent) {
    QLabel* label = PanelWidgets::label(QString(), pointSize, weight, tone, parent);
    bindText(label, text);
    return label;
}

}  // namespace

// MinimumExpanding makes the hinted height a minimum, so a layout short of room does not squeeze
// the label below it.
void wrapToHeight(QLabel* label) {
    label->setWordWrap(true);
    // The policy keeps the height-for-width flag the wrapping set: a policy without it has the
    // layouts give the label the height of its size hint, which is for another width and often a
    // line short.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
}

QLabel* detailLabel(const Text& text, QWidget* parent) {
    QLabel* label = textLabel(text, 11, QFont::Normal, Tone::secondary, parent);
    wrapToHeight(label);
    return label;
}

namespace {

class ClickableRowAccessible : public QAccessibleWidget {
public:
    explicit ClickableRowAccessible(ClickableRow* row)
        : QAccessibleWidget(row, row->isChoice() ? QAccessible::RadioButton : QAccessible::Button) {}

    // Asked afresh on each call: setChoice can turn a row into a choice after this object was
    // made, when the role given to the constructor no longer fits.
    QAccessible::Role role() const override { return row()->isChoice() ? QAccessible::RadioButton : QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (row()->isChoice()) {
            state.checkable = true;
            state.checked = row()->isChecked();
        }
        return state;
    }
    // Offers pressing ahead of the widget's usual actions; doAction sends it to the row's
    // activate() and leaves the other names to the base class.
    QStringList actionNames() const override { return QStringList(pressAction()) + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        if (name == pressAction()) row()->activate();
        else QAccessibleWidget::doAction(name);
    }

private:
    ClickableRow* row() const { return static_cast<ClickableRow*>(object()); }
};

// Qt asks the installed factories by class name, so null for other classes lets it go on to the
// next one.
QAccessibleInterface* clickableRowAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String(ClickableRow::staticMetaObject.className())) return nullptr;
    auto* row = qobject_cast<ClickableRow*>(object);
    return row ? new ClickableRowAccessible(row) : nullptr;
}

}  // namespace

// The action has to be callable: the mouse and key handlers run it without checking for an empty
// function.
ClickableRow::ClickableRow(std::function<void()> action, QWidget* parent)
    : QWidget(parent), m_action(std::move(action)) {
    // A static local is initialised once, so the factory is installed with the first row and not
    // again for later ones.
    static const bool accessibleInstalled = (QAccessible::installFactory(clickableRowAccessible), true);
    Q_UNUSED(accessibleInstalled);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ClickableRow::setChoice(bool checked) {
    // The first call counts as a change even when checked is false, because the row turns from a
    // button into a choice. A second setChoice(false) then announces nothing.
    const bool changed = !m_choice || m_checked != checked;
    m_choice = true;
    m_checked = checked;
    if (!changed) return;
    QAccessible::State state;
    // In this event a set bit says which state changed, not its new value, so it is true for
    // unchecking too. Listeners read the value from the row, which is why m_checked is stored
    // before the event is sent.
    state.checked = true;
    QAccessibleStateChangeEvent event(this, state);
    QAccessible::updateAccessibility(&event);
}

// The release has to fall inside the row, so dragging out before letting go cancels the click.
void ClickableRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_action();
}

void ClickableRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Repeats of a held key are swallowed here and not passed on to the base class.
        if (!KeyboardActivation::isRepeat(event)) m_action();  // a held key chooses once
    } else QWidget::keyPressEvent(event);
}

void ClickableRow::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(VaneStyle::accent(palette()), 2));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide, so an inset of 1.5 keeps the ring half a pixel inside the widget, where
    // its edge is not cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
}

// The ring is drawn only while the row has focus, so gaining or losing focus has to ask for a
// repaint.
void ClickableRow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void ClickableRow::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

SettingsGroup::SettingsGroup(const Text& title, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_title = textLabel(title, 11, QFont::Medium, Tone::secondary, this);
    m_title->setContentsMargins(2, 0, 0, 0);
    column->addWidget(m_title);
    auto* card = new VaneSurface(10, this);
    m_box = new QVBoxLayout(card);
    // No margins or spacing here: rows bring their own padding, and the dividers between them
    // would otherwise stand in gaps.
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(0);
    column->addWidget(card);
}

void SettingsGroup::addRow(QWidget* row) {
    // A divider goes before every row but the first, so three rows make five items and the card
    // neither starts nor ends with a line. The layout gives both widgets their parent.
    if (m_box->count() > 0) m_box->addWidget(rowDivider());
    m_box->addWidget(row);
}

QWidget* rowLabel(const Text& title, const Text& detail, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(textLabel(title, 12, QFont::Medium, Tone::primary, holder));
    column->addWidget(detailLabel(detail, holder));
    // Expanding sideways lets the texts take the spare width and leaves the control beside them at
    // the row's end.
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return holder;
}

ToggleRow::ToggleRow(const Text& title, const Text& detail, QWidget* parent)
    : QWidget(parent), m_title(title), m_detail(detail) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    row->addWidget(rowLabel(title, detail, this), 1);
    m_toggle = new QCheckBox(this);
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    // The check box has no text of its own, so assistive technology gets the row's title and
    // detail instead. They are not bound like the labels, hence the separate connection. The box
    // must exist before this call.
    retitle();
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, this, &ToggleRow::retitle);
}

void ToggleRow::retitle() {
    m_toggle->setAccessibleName(m_title.current());
    m_toggle->setAccessibleDescription(m_detail.current());
}

QWidget* rowDivider(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    // The same 14 as the rows' side padding, so the line starts and ends level with their
    // contents.
    row->setContentsMargins(14, 0, 14, 0);
    row->addWidget(PanelWidgets::divider(holder));
    return holder;
}

QWidget* shortcutRow(const Text& title, const QString& keys, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(14, 14, 14, 14);
    row->addWidget(textLabel(title, 12, QFont::Normal, Tone::primary, holder));
    row->addStretch(1);
    QLabel* badge = PanelWidgets::label(keys, 11, QFont::Medium, Tone::secondary, holder);
    badge->setObjectName(QStringLiteral("keyBadge"));
    QFont font = badge->font();
    font.setFamily(QStringLiteral("monospace"));
    // The hint lets Qt choose another fixed-width font where no family of that name exists.
    font.setStyleHint(QFont::Monospace);
    badge->setFont(font);
    badge->setContentsMargins(8, 4, 8, 4);
    // The selector matches the object name set above; without that name the badge would have no
    // background.
    badge->setStyleSheet(QStringLiteral("QLabel#keyBadge { background: rgba(255,255,255,11); border-radius: 5px; }"));
    row->addWidget(badge);
    return holder;
}

QWidget* note(const Text& text, const QString& symbol, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Aligned to the top, the symbol stays by the first line when the text wraps onto several.
    row->addWidget(PanelWidgets::symbol(symbol, 11, Tone::secondary, holder), 0, Qt::AlignTop);
    row->addWidget(detailLabel(text, holder), 1);
    return holder;
}

QWidget* iconLabel(const QString& symbol, const Text& text, qreal pointSize, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    QLabel* icon = PanelWidgets::symbol(symbol, pointSize, Tone::primary, holder);
    row->addWidget(icon);
    row->addWidget(textLabel(text, pointSize, QFont::Medium, Tone::primary, holder));
    row->addStretch(1);
    return holder;
}

namespace {
// Set on the box itself while showChecked changes it, and read by the handler that onUserToggle
// connects.
constexpr char kShowingStored[] = "tolvaneShowingStored";
}  // namespace

// Any change not made through showChecked reaches write, including a direct setChecked elsewhere.
// The connection ends when the box or the context is destroyed, so context should be the object
// that write depends on.
void onUserToggle(QAbstractButton* box, QObject* context, std::function<void(bool on)> write) {
    QObject::connect(box, &QAbstractButton::toggled, context, [box, write = std::move(write)](bool on) {
        if (!box->property(kShowingStored).toBool()) write(on);
    });
}

// setChecked emits toggled before it returns, so the flag covers exactly that signal. Showing a
// stored "on" in an unchecked box updates it without a write; the user's next click writes false.
// Other handlers of toggled still run.
void showChecked(QAbstractButton* box, bool on) {
    if (box->isChecked() == on) return;
    box->setProperty(kShowingStored, true);
    box->setChecked(on);
    box->setProperty(kShowingStored, false);
}

QWidget* pageColumn(const QList<QWidget*>& groups, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setMaximumWidth(700);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    for (QWidget* group : groups) column->addWidget(group);
    // Takes up the spare height below, so the groups stay together at the top of a tall page.
    column->addStretch(1);
    return page;
}

}  // namespace SettingsPageKit
