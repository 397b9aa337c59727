/*
 * Builds the switch, the approval hint and the error line once, then only changes their texts and
 * visibility. A user's toggle goes to LaunchAtLogin, and its changed signal leads back to
 * showState(), which reads everything shown from that object; the row keeps no state of its own. A
 * language change goes through retranslate(), which ends in showState() as well.
 */
#include "ui/LaunchAtLoginRow.h"

#include "core/LaunchAtLogin.h"
#include "core/Localization.h"
#include "platform/Paths.h"
#include "ui/PlainText.h"
#include "ui/SettingsPageKit.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Point sizes, as every other settings row: pixel sizes set it smaller than its neighbours.
QLabel* textLabel(qreal pointSize, bool medium, QWidget* parent) {
    QLabel* label = PlainText::label(QString(), parent);
    QFont font = label->font();
    // Works on a copy of the label's own font, so the family and the other traits stay.
    font.setPointSizeF(pointSize);
    if (medium) font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

void setTextColor(QWidget* widget, const QColor& color) {
    // Starts from the widget's current palette, so only the text colour differs.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// A small warning symbol before a label.
QWidget* withSymbol(QLabel* label, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* symbol = new QLabel(box);
    symbol->setPixmap(box->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(12, 12));
    symbol->setAlignment(Qt::AlignTop);
    // The label was made with another parent; in the box it is shown and hidden together with its
    // symbol.
    label->setParent(box);
    layout->addWidget(symbol);
    layout->addWidget(label, 1);
    return box;
}
}  // namespace

// The row borrows `launch` and never deletes it, so that object has to outlive the row.
LaunchAtLoginRow::LaunchAtLoginRow(QWidget* parent, LaunchAtLogin* launch)
    : QWidget(parent), m_launch(launch ? launch : &LaunchAtLogin::shared()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* switchRow = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = textLabel(12, true, this);
    m_detail = textLabel(11, false, this);
    m_detail->setWordWrap(true);
    setTextColor(m_detail, palette().color(QPalette::PlaceholderText));
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    m_toggle = new QCheckBox(this);
    // The stretch gives the texts all spare width and keeps the switch at the far edge.
    switchRow->addLayout(texts, 1);
    switchRow->addWidget(m_toggle, 0, Qt::AlignVCenter);
    column->addLayout(switchRow);

    // A widget rather than a bare layout, so one setVisible() hides the hint, its symbol and the
    // button.
    m_approvalRow = new QWidget(this);
    auto* approval = new QHBoxLayout(m_approvalRow);
    approval->setContentsMargins(0, 0, 0, 0);
    approval->setSpacing(8);
    m_approvalHint = textLabel(11, false, m_approvalRow);
    setTextColor(m_approvalHint, QColor(0xff, 0x95, 0x00));
    m_openLoginItems = new QPushButton(m_approvalRow);
    approval->addWidget(withSymbol(m_approvalHint, m_approvalRow));
    approval->addStretch(1);
    approval->addWidget(m_openLoginItems);
    column->addWidget(m_approvalRow);

    m_error = textLabel(11, false, this);
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);  // holds a path and the system's message
    setTextColor(m_error, palette().color(QPalette::PlaceholderText));
    m_errorRow = withSymbol(m_error, this);
    column->addWidget(m_errorRow);

    // The login items of this desktop are the entries of the autostart folder.
    connect(m_openLoginItems, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl::fromLocalFile(Paths::configHome() + "/autostart")); });
    SettingsPageKit::onUserToggle(m_toggle, this, [this](bool on) { m_launch->setEnabled(on); });
    connect(m_launch, &LaunchAtLogin::changed, this, &LaunchAtLoginRow::showState);
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, this, &LaunchAtLoginRow::retranslate);
    // Last, since it fills in texts and state through showState() and so needs every widget above
    // to exist.
    retranslate();
}

void LaunchAtLoginRow::retranslate() {
    m_title->setText(locDirect("Uruchamiaj przy logowaniu", "Open at login"));
    m_detail->setText(locDirect("Tolvane startuje w zasobniku po zalogowaniu (folder autostartu).",
                                "Tolvane starts in the tray after you log in (autostart folder)."));
    // The check box has no text of its own; a screen reader gets the title instead, renewed with
    // each language.
    m_toggle->setAccessibleName(m_title->text());
    // The desktop's own place for login items is its autostart folder.
    m_approvalHint->setText(locDirect("Pulpit czeka na zgodę w ustawieniach autostartu.",
                                      "The desktop is waiting for approval in its autostart settings."));
    m_openLoginItems->setText(locDirect("Otwórz folder autostartu", "Open Autostart Folder"));
    showState();
}

void LaunchAtLoginRow::showState() {
    // The switch shows the status read back, so a failed change springs back.
    SettingsPageKit::showChecked(m_toggle, m_launch->isOn());
    // The hint and its button take room only in this one status.
    m_approvalRow->setVisible(m_launch->status() == LoginItem::Status::RequiresApproval);
    const std::optional<QString> error = m_launch->lastError();
    m_error->setText(error.value_or(QString()));
    // Hides the whole row, not just the label, or the warning symbol would stay behind without a
    // message.
    m_errorRow->setVisible(error.has_value());
}

void LaunchAtLoginRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The status may have changed outside the program while the row was hidden. The row itself is
    // redrawn only when LaunchAtLogin reports a change.
    m_launch->refresh();
}
