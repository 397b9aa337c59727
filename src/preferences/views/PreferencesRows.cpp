/*
 * Supplies ready-made pieces for the preferences pages: a switch bound to one settings field, a
 * row leading to another tab, a card pointing to the access tab, and the language box. User
 * actions go to the model or the localization manager, and signals from these bring the widgets up
 * to date. The handlers hold the model by reference, so it has to outlive the widgets made here.
 * Texts are kept as language pairs and resolved again when the language changes.
 */
#include "preferences/views/PreferencesRows.h"

#include "core/Localization.h"
#include "ui/PanelWidgets.h"
#include "ui/VaneSurface.h"
#include "ui/PlainText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace PreferencesRows {

using namespace SettingsPageKit;
using PanelWidgets::Tone;

// The field is a pointer to a member, so one function serves any bool of VaneSettings: the same
// pointer reads the value here and names the target for writeSetting().
ToggleRow* boundToggleRow(PreferencesModel& model, const Text& title, const Text& detail, bool VaneSettings::*field,
                          QWidget* parent) {
    auto* row = new ToggleRow(title, detail, parent);
    QCheckBox* toggle = row->toggle();
    // Set before the handler below is attached, so showing the stored value at the start writes
    // nothing.
    toggle->setChecked(model.settings().*field);
    // Only the user's change is written, never the redraw from storage.
    onUserToggle(toggle, row, [&model, field](bool on) { writeSetting(model, field, on); });
    // The model also announces tab changes through this signal, so the redraw often finds the
    // value unchanged. With the toggle as receiver, the connection ends when the toggle is
    // destroyed.
    QObject::connect(&model, &PreferencesModel::changed, toggle,
                     [&model, field, toggle] { showChecked(toggle, model.settings().*field); });
    return row;
}

QWidget* navigationRow(const Text& detail, const QString& symbol, PreferencesTab tab, PreferencesModel& model,
                       QWidget* parent) {
    // Titled by the page itself, so a row never names a page by a name the sidebar does not show.
    const Text title{preferencesTabTitle(tab, true), preferencesTabTitle(tab, false)};
    auto* button = new ClickableRow([&model, tab] { model.setSelectedPreferencesTab(tab); }, parent);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    QLabel* icon = PanelWidgets::symbol(symbol, 13, Tone::secondary, button);
    // A fixed width makes the labels of stacked rows start at the same place however wide each
    // symbol is: 14 margin + 20 icon + 12 spacing = 46 from the row's edge.
    icon->setFixedWidth(20);
    row->addWidget(icon);
    row->addWidget(rowLabel(title, detail, button), 1);
    QLabel* chevron = PanelWidgets::symbol(QStringLiteral("chevron.right"), 10, Tone::tertiary, button);
    QFont font = chevron->font();
    font.setWeight(QFont::DemiBold);
    chevron->setFont(font);
    row->addWidget(chevron);
    button->setAccessibleName(title.current());
    // The title is captured by value, since the local one is gone by the time the language
    // changes.
    QObject::connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, button,
                     [button, title] { button->setAccessibleName(title.current()); });
    return button;
}

// The button only selects the access tab; the card neither checks nor requests a permission
// itself.
QWidget* accessExplanation(const Text& text, PreferencesModel& model, QWidget* parent) {
    auto* card = new VaneSurface(10, parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    column->addWidget(iconLabel(QStringLiteral("hand.raised"), {"Po co ten dostęp?", "Why this permission?"}, 12, card));
    column->addWidget(detailLabel(text, card));
    auto* button = new QPushButton(card);
    const Text buttonText{"Statusy i ustawienia dostępu…", "Access statuses & settings…"};
    button->setText(PlainText::buttonText(buttonText.current()));
    // A plain button keeps the string it was given, so its text has to be set again for the new
    // language.
    QObject::connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, button,
                     [button, buttonText] { button->setText(PlainText::buttonText(buttonText.current())); });
    QObject::connect(button, &QPushButton::clicked, card,
                     [&model] { model.setSelectedPreferencesTab(PreferencesTab::access); });
    column->addWidget(button, 0, Qt::AlignLeft);
    return card;
}

QComboBox* languagePicker(int width, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("interfaceLanguage"));
    box->setFixedWidth(width);
    // Entries start without text and carry the language's raw value as data. The data identifies
    // an entry, because its text can change with the interface language.
    for (AppLanguage choice : {AppLanguage::System, AppLanguage::English, AppLanguage::Polish})
        box->addItem(QString(), AppLanguages::rawValue(choice));
    // One redraw serves the initial fill and both signals below. It sets everything from the
    // current state, so running twice for a single language change does no harm.
    const auto show = [box] {
        LocalizationManager& l10n = LocalizationManager::shared();
        // Keeps the redraw from reaching listeners of the box as a change of selection.
        const QSignalBlocker block(box);
        box->setAccessibleName(l10n.loc(QStringLiteral("Język interfejsu"), QStringLiteral("Interface language")));
        for (int i = 0; i < box->count(); ++i) {
            const auto choice = AppLanguages::fromRawValue(box->itemData(i).toString());
            if (!choice) continue;
            // A language by its own name; only the automatic choice speaks the interface's.
            box->setItemText(i, *choice == AppLanguage::System
                                    ? l10n.loc(AppLanguages::displayName(*choice), AppLanguages::englishDisplayName(*choice))
                                    : AppLanguages::displayName(*choice));
        }
        // The lookup goes by raw value. If the selected language were not among the entries,
        // findData() would give -1 and the box would show no selection.
        box->setCurrentIndex(box->findData(AppLanguages::rawValue(l10n.selectedLanguage())));
    };
    show();
    LocalizationManager& l10n = LocalizationManager::shared();
    QObject::connect(&l10n, &LocalizationManager::changed, box, show);
    QObject::connect(&l10n, &LocalizationManager::isPolishChanged, box, show);
    // activated is sent for the user's choice and not for setCurrentIndex(), so a redraw cannot
    // set the language. An entry whose data names no known language is ignored.
    QObject::connect(box, &QComboBox::activated, box, [box](int index) {
        if (auto choice = AppLanguages::fromRawValue(box->itemData(index).toString()))
            LocalizationManager::shared().setSelectedLanguage(*choice);
    });
    return box;
}

}  // namespace PreferencesRows
