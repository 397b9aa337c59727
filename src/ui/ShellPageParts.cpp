/*
 * Builds the row, label, badge and card widgets that settings pages assemble, and keeps their look
 * and accessible names in step with what the page shows. Rows come back as small structs of
 * pointers or as plain widgets; the page fills in the texts, connects the controls and pushes
 * stored state back in. Pieces given a two-language text are bound to the interface language,
 * while rowLabel() and switchRow() start empty and stay as the page last set them. Colours come
 * from VaneStyle and the widget's palette, and language changes reach the code here through
 * followLanguage().
 */
#include "ui/ShellPageParts.h"

#include "core/Localization.h"
#include "ui/PanelWidgets.h"
#include "ui/VaneStyle.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ShellPageParts {

using PanelWidgets::Tone;

// The title is created before the detail, and nameByTitle() depends on that: it takes the first
// QLabel it finds inside a label widget as the row's title.
RowLabel rowLabel(QWidget* parent) {
    RowLabel parts;
    parts.widget = new QWidget(parent);
    auto* column = new QVBoxLayout(parts.widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    parts.title = PanelWidgets::label(QString(), 12, QFont::Medium, Tone::primary, parts.widget);
    parts.detail = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, parts.widget);
    SettingsPageKit::wrapToHeight(parts.detail);
    column->addWidget(parts.title);
    column->addWidget(parts.detail);
    parts.widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return parts;
}

// Const because only the widgets pointed to change, so a copy of the struct works equally well.
// Nothing repeats this call on a language change; the page must call it again with the new texts.
void SwitchRow::setTexts(const QString& title, const QString& detail) const {
    label.title->setText(title);
    label.detail->setText(detail);
    toggle->setAccessibleName(title);
    toggle->setAccessibleDescription(detail);
}

SwitchRow switchRow(QWidget* parent) {
    SwitchRow row;
    row.widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(row.widget);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    row.label = rowLabel(row.widget);
    // Stretch 1 against the switch's 0 gives the label all spare width and keeps the switch at the
    // trailing edge.
    layout->addWidget(row.label.widget, 1);
    row.toggle = new QCheckBox(row.widget);
    layout->addWidget(row.toggle, 0, Qt::AlignVCenter);
    return row;
}

QLabel* textLabel(const Text& text, qreal pointSize, QFont::Weight weight, bool secondary, QWidget* parent) {
    QLabel* label =
        PanelWidgets::label(QString(), pointSize, weight, secondary ? Tone::secondary : Tone::primary, parent);
    // The label is created empty because the binding supplies its text.
    SettingsPageKit::bindText(label, text);
    return label;
}

QLabel* selectionMark(qreal pointSize, QWidget* parent) {
    QLabel* mark = PanelWidgets::symbol(QStringLiteral("circle"), pointSize, Tone::secondary, parent);
    mark->setObjectName(QStringLiteral("selectionMark"));
    return mark;
}

void setSelectionMark(QLabel* mark, bool selected, qreal offOpacity) {
    const QString name = selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
    mark->setProperty("symbol", name);
    mark->update();
    QPalette palette = mark->palette();
    QColor colour = selected ? VaneStyle::accent(palette) : VaneStyle::secondary(palette);
    // Scales the alpha the secondary colour already has instead of replacing it: an alpha of 0.6
    // with offOpacity 0.5 gives 0.3. The selected colour ignores offOpacity.
    if (!selected) colour.setAlphaF(colour.alphaF() * offOpacity);
    palette.setColor(QPalette::WindowText, colour);
    mark->setPalette(palette);
}

AccentBadge::AccentBadge(const QString& text, qreal pointSize, QWidget* parent) : QLabel(parent) {
    // Plain text keeps QLabel from interpreting markup in the badge's text.
    setTextFormat(Qt::PlainText);
    setText(text);
    QFont f = font();
    f.setPointSizeF(pointSize);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setContentsMargins(5, 2, 5, 2);
    QPalette p = palette();
    // Inside a list the labels draw with the Text role, elsewhere with WindowText.
    p.setColor(QPalette::WindowText, VaneStyle::accent(palette()));
    p.setColor(QPalette::Text, VaneStyle::accent(palette()));
    setPalette(p);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AccentBadge::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = VaneStyle::accent(palette());
    fill.setAlphaF(0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius makes the ends semicircles: a badge 17 px high leaves a rectangle
    // of 16 after the inset, so the radius is 8.
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // The capsule's painter must be closed before QLabel opens its own on the same widget; the
    // text then lands on top of the fill.
    painter.end();
    QLabel::paintEvent(event);
}

QLabel* accentBadge(const Text& text, qreal pointSize, QWidget* parent) {
    auto* badge = new AccentBadge(QString(), pointSize, parent);
    SettingsPageKit::bindText(badge, text);
    return badge;
}

namespace {

void nameByTitle(QWidget* control, QWidget* label) {
    // A control that shows no text of its own and has no name is named by the row's title (its
    // first line), in the language of the moment; a name its page sets later is left alone.
    const auto* box = qobject_cast<QCheckBox*>(control);
    // A check box with text of its own already has a name to announce, so it is skipped, as are
    // other kinds of control.
    const bool textless = qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractSlider*>(control) ||
                          qobject_cast<QAbstractSpinBox*>(control) || (box && box->text().isEmpty());
    if (!textless) return;
    auto* title = qobject_cast<QLabel*>(label);
    if (!title) title = label->findChild<QLabel*>();
    if (!title || !control->accessibleName().isEmpty()) return;
    const char* const kTitleName = "titleAccessibleName";
    const auto apply = [control, title, kTitleName] {
        // The property remembers the last name given here. If the title was "Rozmiar" and name and
        // property both still say so, a switch to English may replace them with "Size"; if the
        // page has since set "Font size", the two differ and the name stays.
        if (control->accessibleName() != control->property(kTitleName).toString()) return;
        control->setAccessibleName(title->text());
        control->setProperty(kTitleName, title->text());
    };
    apply();
    followLanguage(control, apply);
}

}  // namespace

// label must not be null, while control may be. A negative spacing keeps the layout's default, so
// 0 remains usable as a real value.
QWidget* controlRow(QWidget* label, QWidget* control, QWidget* parent, int spacing) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 14, 14, 14);
    if (spacing >= 0) layout->setSpacing(spacing);
    label->setParent(row);
    layout->addWidget(label, 1);
    if (control) {
        control->setParent(row);
        layout->addWidget(control, 0, Qt::AlignVCenter);
        nameByTitle(control, label);
    }
    return row;
}


// Only connects: a caller that needs the current language at once runs the refresh itself first,
// as nameByTitle() does. With owner as the connection's context, Qt drops the connection when
// owner is destroyed.
void followLanguage(QObject* owner, const std::function<void()>& refresh) {
    QObject::connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, owner, refresh);
}

ChoiceCard::ChoiceCard(Look look, qreal radius, QWidget* parent)
    : QAbstractButton(parent), m_look(look), m_radius(radius) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The card shows what the page stores, and only a click asks for a change. Assistive
    // technology's toggle action changes the state without a click: it is taken as the click.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        // setChecked() emits toggled() synchronously, so the flag stops both the undo below and
        // setSelected() from being taken as a user's action.
        if (m_showing) return;
        m_showing = true;
        // For an unselected card, on arrives as true, the state goes back to false, and click()
        // lets the page decide. The flag is cleared before click() because the page may call
        // setSelected() from its handler. The click does not flip the state again, since
        // nextCheckState() is empty.
        setChecked(!on);
        m_showing = false;
        click();
    });
}

void ChoiceCard::setSelected(bool selected) {
    m_showing = true;
    if (isChecked() != selected) setChecked(selected);
    m_showing = false;
    update();
}

void ChoiceCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres a 1 px outline inside the widget's edge, so it is not clipped.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, m_radius, m_radius);
    const QColor accent = VaneStyle::accent(palette());
    auto withAlpha = [](QColor c, qreal a) {
        c.setAlphaF(a);
        return c;
    };
    const bool on = isChecked();
    switch (m_look) {
        case Look::plain:
            break;
        case Look::tinted:
            painter.fillPath(shape, VaneStyle::primary(palette(), 0.03));
            // Selected, this look lays the accent wash over the faint fill, whereas the outlined
            // look paints one or the other.
            if (on) painter.fillPath(shape, withAlpha(accent, 0.055));
            painter.setPen(QPen(on ? withAlpha(accent, 0.55) : VaneStyle::primary(palette(), 0.12), on ? 1 : 0.75));
            painter.drawPath(shape);
            break;
        case Look::outlined:
            painter.fillPath(shape, on ? withAlpha(accent, 0.08) : VaneStyle::primary(palette(), 0.03));
            painter.setPen(QPen(on ? withAlpha(accent, 0.4) : VaneStyle::primary(palette(), 0.06), 1));
            painter.drawPath(shape);
            break;
    }
    // Drawn after the switch so that every look shows keyboard focus, including plain, which
    // paints nothing else.
    if (hasFocus()) {
        painter.setPen(QPen(withAlpha(accent, 0.7), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
}

}  // namespace ShellPageParts
