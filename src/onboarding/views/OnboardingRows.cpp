/*
 * Builds the rows, labels, buttons and containers that wizard pages are assembled from. A switch
 * row holds callbacks instead of values: a user's toggle goes out through the setter, and the
 * model's change signal makes the row read its texts, state and enabled flag again. The row
 * helpers supply those callbacks for a field of the choices or for the gauges. Pages are filled
 * through a vertical layout that must be installed before children are appended.
 */
#include "onboarding/views/OnboardingRows.h"

#include "onboarding/OnboardingModel.h"
#include "core/Localization.h"
#include "ui/PlainText.h"
#include "ui/SettingsPageKit.h"
#include "ui/VaneStyle.h"
#include "ui/VaneSurface.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace OnboardingRows {

// Two layouts are nested: the outer one stretches the rounded surface over the whole widget, the
// inner one stacks rows on that surface. The inner one has no margins or spacing, so rows bring
// their own padding.
Group::Group(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* surface = new VaneSurface(20, this);
    outer->addWidget(surface);
    m_box = new QVBoxLayout(surface);
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(0);
}

void Group::addRow(QWidget* row) {
    // The hairline goes before a row, and the first row gets none: three rows make two hairlines.
    // Widgets put straight into box() are not counted here.
    if (m_rows++ > 0) m_box->addWidget(divider());
    m_box->addWidget(row);
}

// The labels start empty, and the refresh() at the end fills them through the same path that later
// changes take.
OptionRow::OptionRow(OnboardingModel& model, std::function<QString()> title, std::function<QString()> detail,
                     Binding binding, QWidget* parent)
    : QWidget(parent), m_titleText(std::move(title)), m_detailText(std::move(detail)), m_binding(std::move(binding)) {
    auto* row = new QHBoxLayout(this);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    m_title = heading(QString(), 10.5, this);
    m_detail = wrapped(QString(), 8.5, true, this);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    m_toggle = new QCheckBox(this);
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    // A value the model already holds is not written again, and a row without a setter ignores the
    // toggle.
    SettingsPageKit::onUserToggle(m_toggle, this, [this](bool on) {
        if (m_binding.set && on != m_binding.get()) m_binding.set(on);
    });
    // Having the row as receiver ends the connection when the row is destroyed.
    connect(&model, &OnboardingModel::changed, this, &OptionRow::refresh);
    refresh();
}

// The title and the getter must be callable, since they are called unchecked; the detail and the
// disabled test may be empty.
void OptionRow::refresh() {
    const QString title = m_titleText();
    const QString detail = m_detailText ? m_detailText() : QString();
    m_title->setText(title);
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
    // Rows without a detail are more compact.
    layout()->setContentsMargins(14, detail.isEmpty() ? 9 : 11, 14, detail.isEmpty() ? 9 : 11);
    SettingsPageKit::showChecked(m_toggle, m_binding.get());
    m_toggle->setAccessibleName(title);
    m_toggle->setAccessibleDescription(detail);
    const bool disabled = m_binding.disabled && m_binding.disabled();
    // Disabling the row as a whole also disables its labels and switch, as Qt passes the state on
    // to child widgets.
    setEnabled(!disabled);
}

QWidget* divider(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* box = new QHBoxLayout(holder);
    // The side margins equal the 14 that OptionRow uses, so the line starts where the row's text
    // does.
    box->setContentsMargins(14, 0, 14, 0);
    auto* line = new QFrame(holder);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,40);"));
    box->addWidget(line);
    return holder;
}

QLabel* wrapped(const QString& text, qreal pointSize, bool secondary, QWidget* parent) {
    QLabel* label = PlainText::label(text, parent);  // project and folder names among them
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    label->setFont(font);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, VaneStyle::secondary(palette));
        label->setPalette(palette);
    }
    return label;
}

QLabel* heading(const QString& text, qreal pointSize, QWidget* parent) {
    // The weight is changed on a copy of the font that wrapped() has set, which keeps the point
    // size.
    QLabel* label = wrapped(text, pointSize, false, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel* hint(const QString& text, QWidget* parent) {
    QLabel* label = wrapped(text, 8.5, true, parent);
    label->setContentsMargins(4, 0, 4, 0);
    return label;
}

QLabel* sectionLabel(const QString& text, QWidget* parent) {
    QLabel* label = heading(text, 9, parent);
    QPalette palette = label->palette();
    // heading() asks for the primary colour, so the secondary one is applied here afterwards.
    palette.setColor(QPalette::WindowText, VaneStyle::secondary(palette));
    label->setPalette(palette);
    label->setContentsMargins(6, 4, 0, 0);
    return label;
}

QPushButton* button(const QString& text, bool prominent, QWidget* parent) {
    auto* push = new QPushButton(text, parent);
    // Without this, a button inside a dialog could be triggered by Enter as the default button.
    push->setAutoDefault(false);
    // The button takes focus by Tab but not by a click, so clicking leaves the focus where it was.
    push->setFocusPolicy(Qt::TabFocus);
    if (prominent) {
        QFont font = push->font();
        font.setWeight(QFont::DemiBold);
        push->setFont(font);
        push->setMinimumWidth(96);
    }
    return push;
}

QWidget* stage(int height, QWidget* parent) {
    auto* surface = new VaneSurface(24, parent);
    surface->setMinimumHeight(height);
    surface->setAccessibleName(QString());
    return surface;
}

std::function<QString()> text(const char* pl, const char* en) {
    // Both texts are converted once and captured by value; only the choice between them waits
    // until the function is called.
    const QString p = QString::fromUtf8(pl), e = QString::fromUtf8(en);
    return [p, e] { return locDirect(p, e); };
}

OptionRow* choiceRow(OnboardingModel& model, const char* pl, const char* en, std::function<QString()> detail,
                     bool OnboardingChoices::*field, std::function<bool()> disabled) {
    const QString titlePl = QString::fromUtf8(pl), titleEn = QString::fromUtf8(en);
    // The callbacks hold the model by reference, so it must outlive the row. The member pointer
    // says which bool to read and write, and writing goes through edit() rather than straight into
    // the choices.
    return new OptionRow(
        model, [titlePl, titleEn] { return locDirect(titlePl, titleEn); }, std::move(detail),
        {[&model, field] { return model.choices().*field; },
         [&model, field](bool on) { model.edit([field, on](OnboardingChoices& c) { c.*field = on; }); },
         std::move(disabled)});
}

OptionRow* gaugesRow(OnboardingModel& model, const char* pl, const char* en, std::function<QString()> detail) {
    // No disabled test is given, so this row stays enabled.
    return new OptionRow(model, text(pl, en), std::move(detail),
                         {[&model] { return model.gauges(); }, [&model](bool on) { model.setGauges(on); }});
}

// The page must not have a layout yet: Qt refuses to install a second one.
void stack(QWidget* page, int spacing) {
    auto* box = new QVBoxLayout(page);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
}

QWidget* column(QWidget* parent, int spacing) {
    auto* page = new QWidget(parent);
    stack(page, spacing);
    return page;
}

// The page must come from column() or have been through stack(), because the cast is unchecked.
// The layout makes the page the child's parent.
void add(QWidget* page, QWidget* child) { static_cast<QVBoxLayout*>(page->layout())->addWidget(child); }

QWidget* card(QWidget* parent, int radius) { return new VaneSurface(radius, parent); }

QString tilde(const QString& path) {
    const QString home = QDir::homePath();
    if (path == home) return QStringLiteral("~");
    // Comparing with the slash included keeps a sibling apart: with the home "/home/me",
    // "/home/me/src" becomes "~/src" while "/home/me2" stays as it is.
    if (path.startsWith(home + '/')) return QStringLiteral("~") + path.mid(home.size());
    return path;
}

}  // namespace OnboardingRows
