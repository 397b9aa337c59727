/*
 * Edits one zone in a dialog whose widgets all write into a single ZoneForm. Each edit updates the
 * form and calls refresh(), which asks the form for the finished zone and shows either the preview
 * or the message about an invalid one. Nothing leaves the dialog until save() passes a valid zone
 * to its callback. The dialog does not close itself: both callbacks leave that to the owner.
 */
#include "windows/layouts/views/ZoneEditor.h"

#include "core/Localization.h"
#include "ui/PanelWidgets.h"
#include "ui/ShortcutRecorder.h"
#include "windows/layouts/views/ZoneDiagram.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using PanelWidgets::Tone;

namespace {

// Picks the language at the moment of the call, so the dialog keeps the wording it opened with.
// The literals are read as UTF-8 for the Polish letters.
QString tr2(const char* pl, const char* en) { return locDirect(QString::fromUtf8(pl), QString::fromUtf8(en)); }

QLabel* captionLabel(const QString& text, QWidget* parent) {
    QLabel* label = PanelWidgets::label(text, 11, QFont::Normal, Tone::secondary, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

ZoneEditor::ZoneEditor(const WindowZone& zone, std::function<void(const WindowZone&)> onSave,
                       std::function<void()> onCancel, HotKeyManager* hotKeys, QWidget* parent)
    : QDialog(parent), m_form(ZoneForm::opening(zone)), m_onSave(std::move(onSave)), m_onCancel(std::move(onCancel)) {
    const QString title = tr2("Edytuj strefę", "Edit Zone");
    setWindowTitle(title);
    setFixedWidth(480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    // Ties the dialog's size limits to the layout, whose needs change as refresh() shows and hides
    // the recorder, preview and message.
    column->setSizeConstraint(QLayout::SetMinAndMaxSize);

    column->addWidget(PanelWidgets::label(title, 18, QFont::DemiBold, Tone::primary, this));

    // A built-in name reads in the interface language; left as it is, the stored name is kept.
    m_name = new QLineEdit(m_form.zone.localizedName(), this);
    m_name->setPlaceholderText(tr2("Nazwa", "Name"));
    m_name->setAccessibleName(tr2("Nazwa", "Name"));
    // Connected after the text is set, so the translated name reaches the form only once the user
    // edits it.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_form.zone.name = text;
        refresh();
    });
    column->addWidget(m_name);

    auto* fields = new QWidget(this);
    auto* fieldRow = new QHBoxLayout(fields);
    fieldRow->setContentsMargins(0, 0, 0, 0);
    m_x = fractionField(QStringLiteral("X"), &ZoneForm::x, fields);
    m_y = fractionField(QStringLiteral("Y"), &ZoneForm::y, fields);
    m_width = fractionField(tr2("Szerokość", "Width"), &ZoneForm::width, fields);
    m_height = fractionField(tr2("Wysokość", "Height"), &ZoneForm::height, fields);
    column->addWidget(fields);

    column->addWidget(captionLabel(tr2("Wpisz ułamek, procent lub liczbę, np. 1/3, 50% albo 0,5.",
                                       "Enter a fraction, percentage, or decimal, e.g. 1/3, 50%, or 0.5."),
                                   this));

    // Adds a labelled combo box as its own line and hands it back through the reference, so the
    // member is set before items are added.
    const auto picker = [this, column](const QString& label, QComboBox*& box) {
        auto* holder = new QWidget(this);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(PanelWidgets::label(label, 12, QFont::Normal, Tone::primary, holder));
        box = new QComboBox(holder);
        box->setAccessibleName(label);
        row->addWidget(box, 1);
        column->addWidget(holder);
    };
    picker(tr2("Ekran", "Display"), m_screen);
    // Items follow the order of screenRules(), which lets the handler below turn an index back
    // into a rule.
    for (WindowZone::ScreenRule rule : WindowZone::screenRules()) m_screen->addItem(screenRuleTitle(rule));
    m_screen->setCurrentIndex(int(WindowZone::screenRules().indexOf(m_form.zone.screenRule)));
    // activated reports only the user's choice, so setting the index in code never writes to the
    // form.
    connect(m_screen, &QComboBox::activated, this, [this](int index) {
        m_form.zone.screenRule = WindowZone::screenRules().value(index, WindowZone::ScreenRule::any);
        refresh();
    });

    picker(tr2("Przyciąganie", "Snap Trigger"), m_trigger);
    for (WindowZone::EdgeTrigger trigger : WindowZone::edgeTriggers()) m_trigger->addItem(WindowZone::title(trigger));
    // A zone whose trigger was never chosen shows Automatic and keeps none until one is picked.
    m_trigger->setCurrentIndex(
        int(WindowZone::edgeTriggers().indexOf(m_form.zone.edgeTrigger.value_or(WindowZone::EdgeTrigger::automatic))));
    connect(m_trigger, &QComboBox::activated, this, [this](int index) {
        // The first pick stores a trigger even if it is Automatic, after which the zone no longer
        // counts as never chosen.
        m_form.zone.edgeTrigger = WindowZone::edgeTriggers().value(index, WindowZone::EdgeTrigger::automatic);
        refresh();
    });

    m_hasShortcut = new QCheckBox(tr2("Przypisz skrót", "Assign Shortcut"), this);
    // Set before the connection is made: toggled would call refresh(), which uses the recorder,
    // preview, message and save button, and none of them exists yet.
    m_hasShortcut->setChecked(m_form.hasShortcut);
    connect(m_hasShortcut, &QCheckBox::toggled, this, [this](bool on) {
        m_form.hasShortcut = on;
        refresh();
    });
    column->addWidget(m_hasShortcut);

    m_recorder = new ShortcutRecorder(this, hotKeys);
    // Keeps Return for the Save button instead of the recorder.
    m_recorder->setAutoDefault(false);
    m_recorder->setFixedSize(160, 28);
    m_recorder->setShortcut(m_form.shortcut);
    connect(m_recorder, &ShortcutRecorder::shortcutRecorded, this, [this](const VaneShortcut& shortcut) {
        m_form.shortcut = shortcut;
        // Shows the new combination on the recorder as well as storing it in the form.
        m_recorder->setShortcut(shortcut);
        refresh();
    });
    column->addWidget(m_recorder);

    m_preview = new ZoneDiagram(m_form.zone, this);
    m_preview->setFixedSize(220, 120);
    column->addWidget(m_preview);
    m_invalid = captionLabel(tr2("Strefa musi mieścić się w ekranie i mieć dodatni rozmiar.",
                                 "Zone must fit on screen and have positive dimensions."),
                             this);
    column->addWidget(m_invalid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(tr2("Anuluj", "Cancel"), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &ZoneEditor::reject);
    buttons->addWidget(m_cancel);
    m_save = new QPushButton(tr2("Zapisz", "Save"), this);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &ZoneEditor::save);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    // Run once all widgets exist, to give them their first state.
    refresh();
}

// The pointer to member says which of the form's four texts the field edits, so one handler serves
// them all. The holder must already have a layout, as the finished cell is added to it.
QLineEdit* ZoneEditor::fractionField(const QString& label, QString ZoneForm::*text, QWidget* holder) {
    auto* cell = new QWidget(holder);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    column->addWidget(PanelWidgets::label(label, 11, QFont::Normal, Tone::secondary, cell));
    auto* field = new QLineEdit(m_form.*text, cell);
    field->setAccessibleName(label);
    connect(field, &QLineEdit::textChanged, this, [this, text](const QString& value) {
        m_form.*text = value;
        refresh();
    });
    column->addWidget(field);
    holder->layout()->addWidget(cell);
    return field;
}

// Brings everything that depends on the form up to date. Input that does not read or is not valid
// hides the preview, shows the message and disables Save.
void ZoneEditor::refresh() {
    m_recorder->setVisible(m_form.hasShortcut);
    const std::optional<WindowZone> zone = m_form.updated();
    // The diagram is given valid zones only, and while hidden it keeps the last one.
    if (zone) m_preview->setZone(*zone);
    m_preview->setVisible(zone.has_value());
    m_invalid->setVisible(!zone);
    m_save->setEnabled(zone.has_value());
}

void ZoneEditor::save() {
    // Return reaches the default button only while it is enabled; check again all the same.
    if (const std::optional<WindowZone> zone = m_form.updated()) {
        // The callback may hide this dialog and schedule its deletion, so nothing here touches
        // members after it.
        if (m_onSave) m_onSave(*zone);
    }
}

// Replaces QDialog's handling, so Cancel and Escape both end up here and only notify the owner,
// who must hide the dialog.
void ZoneEditor::reject() {
    if (m_onCancel) m_onCancel();
}
