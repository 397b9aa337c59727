/*
 * Lets the user pick how the window switcher opens, record three shortcuts and see why a key could
 * not be taken. The handlers of the mode buttons, the recorders and the status button pass their
 * input to ShortcutsModel and then call refresh(), which redraws the page from the model. The one
 * piece of state the page adds is m_conflict, the answer to the last recording, which stays until
 * the next one. refresh() touches widgets from the whole page, so the constructor connects and
 * calls it after everything is built.
 */
#include "preferences/views/KeyboardShortcutsPage.h"

#include "core/Localization.h"
#include "core/VaneShortcut.h"
#include "platform/KeyCodes.h"
#include "preferences/views/PreferencesModel.h"
#include "preferences/views/PreferencesRows.h"
#include "ui/AccessibleControls.h"
#include "ui/SettingsPageKit.h"
#include "ui/ShellPageParts.h"
#include "ui/PanelWidgets.h"
#include "ui/ShortcutRecorder.h"
#include "ui/VaneSurface.h"
#include "windows/switcher/SwitcherSettings.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

using namespace SettingsPageKit;
using namespace PreferencesRows;
using PanelWidgets::Tone;

namespace {

// Named after its shortcut: a screen reader tells the page's recorders apart.
ShortcutRecorder* makeRecorder(const QString& name, const Text& title) {
    // The size is fixed at 145 by 28 pixels, so the row keeps its shape whatever shortcut the
    // recorder shows. The title is captured by value, because the language callback outlives this
    // call.
    auto* recorder = new ShortcutRecorder;
    recorder->setObjectName(name);
    recorder->setFixedSize(145, 28);
    // The recorder's description says the shortcut it holds.
    const auto retitle = [recorder, title] { recorder->setAccessibleName(title.current()); };
    retitle();
    ShellPageParts::followLanguage(recorder, retitle);
    return recorder;
}

QLabel* secondaryText(const Text& text, QWidget* parent) {
    QLabel* label = ShellPageParts::textLabel(text, 11, QFont::Normal, true, parent);
    label->setWordWrap(true);
    return label;
}

// A banner: a symbol and a text on a rounded surface, the full width of the column.
QWidget* banner(const QString& name, qreal pointSize, QFont::Weight weight, bool warning, QLabel** text) {
    // The text argument is an output and must not be null: it is written without a check, and the
    // caller keeps the label so that refresh() can fill it. The plain text format shows angle
    // brackets in a message as they are instead of reading them as markup.
    auto* card = new VaneSurface(10);
    card->setObjectName(name);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(6);
    QLabel* icon = PanelWidgets::symbol(QStringLiteral("exclamationmark.triangle"), pointSize,
                                        warning ? Tone::primary : Tone::secondary, card);
    row->addWidget(icon, 0, Qt::AlignTop);
    *text = PanelWidgets::label(QString(), pointSize, weight, warning ? Tone::primary : Tone::secondary, card);
    (*text)->setObjectName(name + QStringLiteral("-text"));
    (*text)->setTextFormat(Qt::PlainText);
    (*text)->setWordWrap(true);
    // A style sheet colour takes precedence over the palette, so the warning text stands out from
    // the icon's primary tone.
    if (warning) (*text)->setStyleSheet(QStringLiteral("color: #e67e00;"));
    row->addWidget(*text, 1);
    // Starts hidden, as there is no message yet; a hidden widget takes no room in a layout, so the
    // column shows no gap.
    card->hide();
    return card;
}

}  // namespace

// The shortcuts model is kept by reference and must outlive the page. The preferences model is
// just passed on to the access explanation.
KeyboardShortcutsPage::KeyboardShortcutsPage(ShortcutsModel& shortcuts, PreferencesModel& preferences, QWidget* parent)
    : QWidget(parent), m_shortcuts(shortcuts) {
    auto* app = new SettingsGroup({"Skróty aplikacji", "App Shortcuts"});

    // The switcher block.
    auto* switcherBlock = new QWidget;
    auto* block = new QVBoxLayout(switcherBlock);
    block->setContentsMargins(14, 14, 14, 14);
    block->setSpacing(12);
    const Text switcherTitle{"Przełącznik okien", "Window Switcher"};
    block->addWidget(rowLabel(switcherTitle,
                              {"Wybierz gotowe Super+Tab albo przypisz własną kombinację.",
                               "Choose the Super+Tab preset or assign your own shortcut."}));
    auto* picker = new QWidget;
    picker->setObjectName(QStringLiteral("switcherModePicker"));
    auto* pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(0);
    // The group is not a widget: it makes the two buttons exclude each other and reports clicks by
    // id, while the picker widget does the layout.
    m_mode = new QButtonGroup(this);
    // The text comes from the preset's own label and is the same in both languages, so unlike the
    // custom button it needs no language callback.
    auto* commandTab = new QPushButton(SwitcherSettings::kCommandTab.label(), picker);
    commandTab->setObjectName(QStringLiteral("modeCommandTab"));
    auto* custom = new QPushButton(picker);
    custom->setObjectName(QStringLiteral("modeCustom"));
    ShellPageParts::followLanguage(custom, [custom] { custom->setText(locDirect("Własny", "Custom")); });
    custom->setText(locDirect("Własny", "Custom"));
    // The buttons must be checkable before refresh() marks the current mode, because setChecked()
    // has no effect on a button that is not.
    for (QPushButton* b : {commandTab, custom}) {
        b->setCheckable(true);
        AccessibleControls::markOneOfMany(b);
        pickerRow->addWidget(b);
    }
    pickerRow->addStretch(1);
    // The enum values serve as ids, so a clicked id can be cast straight back to a preset and
    // refresh() can find the button for the model's preset.
    m_mode->addButton(commandTab, int(SwitcherShortcutPreset::commandTab));
    m_mode->addButton(custom, int(SwitcherShortcutPreset::custom));
    m_mode->setExclusive(true);
    ShellPageParts::followLanguage(picker, [picker] {
        picker->setAccessibleName(locDirect("Tryb skrótu przełącznika", "Switcher shortcut mode"));
    });
    // idClicked comes from clicks and not from setChecked(), so refresh() can mark the current
    // mode without starting this handler again.
    connect(m_mode, &QButtonGroup::idClicked, this, [this](int id) {
        // The mode change does not pass the clash check and leaves the banner as it is.
        if (SwitcherShortcutPreset(id) == m_shortcuts.preset()) return;
        if (SwitcherShortcutPreset(id) == SwitcherShortcutPreset::commandTab) m_shortcuts.useCommandTab();
        else m_shortcuts.useCustom();
        // Redraws at once, without relying on the model to announce the change.
        refresh();
    });
    block->addWidget(picker);

    // This block and the custom one are both built now; refresh() shows one and hides the other,
    // so a change of mode creates no widgets.
    m_presetBlock = new QWidget;
    auto* preset = new QVBoxLayout(m_presetBlock);
    preset->setContentsMargins(0, 0, 0, 0);
    preset->setSpacing(8);
    preset->addWidget(secondaryText(
        {"Super+Tab zajmuje zwykle pulpit i nie da się go nagrać zwykłym rejestratorem. Ten wybór przejmuje go "
         "przez przechwycenie klawiszy w X11.",
         "Super+Tab is usually taken by the desktop and cannot be recorded by a normal shortcut recorder. The preset intercepts it "
         "through an X11 key grab."},
        m_presetBlock));
    // Created empty, because the text depends on whether the key is held at the moment; refresh()
    // writes it.
    m_status = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, m_presetBlock);
    m_status->setObjectName(QStringLiteral("interceptionStatus"));
    preset->addWidget(m_status);
    // Window access on this desktop comes from the window manager, not from a grant: instead of a
    // button that could only ask nobody, the page says what provides it.
    m_trustNote = secondaryText({"Dostęp do okien zapewnia menedżer okien zgodny z EWMH (np. GNOME, KDE, Xfce).",
                                 "Window access comes from a window manager that follows EWMH (e.g. GNOME, KDE, Xfce)."},
                                m_presetBlock);
    m_trustNote->setObjectName(QStringLiteral("windowAccessNote"));
    preset->addWidget(m_trustNote);
    auto* presetButtons = new QHBoxLayout;
    m_refresh = new QPushButton(m_presetBlock);
    m_refresh->setObjectName(QStringLiteral("refreshStatusButton"));
    m_refresh->setText(locDirect("Odśwież status", "Refresh status"));
    ShellPageParts::followLanguage(m_refresh, [this] { m_refresh->setText(locDirect("Odśwież status", "Refresh status")); });
    // The model has to renew its status first, since refresh() just displays what the model holds.
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        m_shortcuts.refreshStatus();
        refresh();
    });
    presetButtons->addWidget(m_refresh);
    presetButtons->addStretch(1);
    preset->addLayout(presetButtons);
    block->addWidget(m_presetBlock);

    m_customBlock = new QWidget;
    auto* customColumn = new QVBoxLayout(m_customBlock);
    customColumn->setContentsMargins(0, 0, 0, 0);
    customColumn->setSpacing(8);
    auto* customRow = new QHBoxLayout;
    customRow->setSpacing(12);
    customRow->addWidget(rowLabel({"Własny skrót", "Custom shortcut"},
                                  {"Przytrzymaj modyfikator i naciskaj ponownie, aby przechodzić między oknami.",
                                   "Hold the modifier and press again to cycle through windows."}),
                         1);
    // The accessible name is the block's title, not the "Custom shortcut" beside it, so among the
    // three recorders a screen reader says what this one opens.
    m_switcher = makeRecorder(QStringLiteral("switcherRecorder"), switcherTitle);
    customRow->addWidget(m_switcher);
    customColumn->addLayout(customRow);
    customColumn->addWidget(secondaryText({"Super+Tab wybierz powyżej — podczas nagrywania pulpit przełącza okna.",
                                           "Choose Super+Tab above; the desktop switches windows while a shortcut is being recorded."},
                                          m_customBlock));
    block->addWidget(m_customBlock);
    app->addRow(switcherBlock);

    const Text searchTitle{"Wyszukiwanie okien i kart", "Search windows and tabs"};
    // One text serves as the visible label and the accessible name, so the two cannot drift apart.
    m_search = makeRecorder(QStringLiteral("searchRecorder"), searchTitle);
    app->addRow(ShellPageParts::controlRow(rowLabel(searchTitle,
                                                    {"Otwiera przełącznik w trybie wyszukiwania.",
                                                     "Opens the switcher in search mode."}),
                                           m_search, app, 12));
    const Text clipboardTitle{"Historia schowka", "Clipboard History"};
    m_clipboard = makeRecorder(QStringLiteral("clipboardRecorder"), clipboardTitle);
    app->addRow(ShellPageParts::controlRow(
        rowLabel(clipboardTitle, {"Otwiera lokalną historię schowka.", "Opens local clipboard history."}),
        m_clipboard, app, 12));

    // The signal carries the shortcut but not what it is for, so each connection adds its kind.
    // The three recorders share record(), and with it the same handling of a refusal.
    connect(m_switcher, &ShortcutRecorder::shortcutRecorded, this,
            [this](const VaneShortcut& s) { record(ShortcutKind::switcher, s); });
    connect(m_search, &ShortcutRecorder::shortcutRecorded, this,
            [this](const VaneShortcut& s) { record(ShortcutKind::search, s); });
    connect(m_clipboard, &ShortcutRecorder::shortcutRecorded, this,
            [this](const VaneShortcut& s) { record(ShortcutKind::clipboard, s); });

    // These calls also set the three text pointers that refresh() writes through, so they must
    // come before the first refresh(). The first banner tells of a refused recording, the other
    // two of keys the model could not take.
    m_conflictBanner = banner(QStringLiteral("conflictBanner"), 12, QFont::Medium, true, &m_conflictText);
    m_switcherBanner = banner(QStringLiteral("switcherBanner"), 11, QFont::Normal, false, &m_switcherText);
    m_clipboardBanner = banner(QStringLiteral("clipboardBanner"), 11, QFont::Normal, false, &m_clipboardText);

    auto* fixed = new SettingsGroup({"Skróty stałe", "Fixed Shortcuts"});
    // The text comes from VaneShortcut::label(), as on the Super+Tab button, so modifiers are
    // spelled alike on the page. These rows have no recorder and display a fixed text.
    fixed->addRow(shortcutRow({"Ochrona przed zamknięciem aplikacji", "Quit Protection"}, VaneShortcut{12, KeyCodes::kControl}.label()));
    fixed->addRow(shortcutRow({"Zakończ czyszczenie klawiatury", "Exit Keyboard Cleaning"}, QStringLiteral("Esc")));
    auto* fixedNote = new QWidget;
    auto* fixedNoteLayout = new QVBoxLayout(fixedNote);
    fixedNoteLayout->setContentsMargins(14, 14, 14, 14);
    fixedNoteLayout->addWidget(secondaryText({"Ctrl+Q zachowuje standardowe zachowanie aplikacji, a Esc kończy blokadę klawiatury.",
                                              "Ctrl+Q keeps standard application behavior, and Esc exits keyboard lock."},
                                             fixedNote));
    // The note goes straight into the group's box and not through addRow(), as it is a remark on
    // the rows above and not a row itself.
    fixed->box()->addWidget(fixedNote);

    QWidget* explanation = accessExplanation(
        {"Standardowe skróty korzystają z przechwycenia klawiszy w X11. Opcjonalne przejęcie Super+Tab obsługuje wybraną kombinację przed "
         "systemem. Czyszczenie klawiatury blokuje klawisze do chwili zakończenia trybu przez Esc. Nie zapisujemy "
         "historii pisania.",
         "Standard shortcuts use X11 key grabs. Optional Super+Tab override handles the combo before the system. Keyboard "
         "cleaning locks keys until Esc is pressed. Typing history is never recorded."},
        preferences);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The banners stand directly below the editable shortcuts, so a refusal appears near the
    // recorder that caused it.
    layout->addWidget(
        pageColumn({app, m_conflictBanner, m_switcherBanner, m_clipboardBanner, fixed, explanation}));

    // The status and the errors can change without a click on this page, so the model's signal has
    // to redraw it too.
    connect(&m_shortcuts, &ShortcutsModel::changed, this, &KeyboardShortcutsPage::refresh);
    ShellPageParts::followLanguage(this, [this] { refresh(); });
    refresh();
}

// Finds the recorder for a kind. A value outside the enum gives null.
ShortcutRecorder* KeyboardShortcutsPage::recorder(ShortcutKind kind) const {
    switch (kind) {
    case ShortcutKind::switcher: return m_switcher;
    case ShortcutKind::search: return m_search;
    case ShortcutKind::clipboard: return m_clipboard;
    }
    return nullptr;
}

void KeyboardShortcutsPage::record(ShortcutKind kind, const VaneShortcut& shortcut) {
    // assign() returns the reason for a refusal or an empty optional. Storing either one means
    // that an accepted shortcut also clears the message of an earlier refusal.
    m_conflict = m_shortcuts.assign(kind, shortcut);
    // Must follow the assignment above: if the model signals a change during assign(), that redraw
    // still sees the previous m_conflict, and this call puts the banner right. After a refusal it
    // also returns the recorder to the stored shortcut.
    refresh();
}

// Takes its values from the model, apart from m_conflict, and calls none of the model's setters,
// so it can run from the changed signal without setting off another change.
void KeyboardShortcutsPage::refresh() {
    const bool presetMode = m_shortcuts.preset() == SwitcherShortcutPreset::commandTab;
    // button() gives null for an id that is not in the group, and then the marks stay as they are.
    // Checking one button unchecks the other, as the group is exclusive.
    if (QAbstractButton* b = m_mode->button(int(m_shortcuts.preset()))) b->setChecked(true);
    // Both lines use the same test with opposite sense, so the two blocks are not shown together:
    // in the commandTab mode the status block appears, otherwise the recorder does.
    m_presetBlock->setVisible(presetMode);
    m_customBlock->setVisible(!presetMode);
    const bool active = m_shortcuts.isSystemShortcutActive();
    // The sentence is chosen anew on each call, so it follows the language as well as the status.
    m_status->setText(active ? locDirect("Super+Tab przejęty przez Tolvane", "Super+Tab is handled by Tolvane")
                             : locDirect("Super+Tab nie jest obecnie przejęty", "Super+Tab is not currently intercepted"));
    PanelWidgets::setTone(m_status, Tone::secondary);
    // The note lies inside the preset block, so it appears when access is not confirmed and the
    // Super+Tab mode is chosen; in the custom mode its hidden parent hides it as well.
    m_trustNote->setVisible(!m_shortcuts.isTrusted());

    // A recorder shows the stored value again after a refusal.
    m_switcher->setShortcut(m_shortcuts.customShortcut());
    m_search->setShortcut(m_shortcuts.searchShortcut());
    m_clipboard->setShortcut(m_shortcuts.clipboardShortcut());

    // A refusal is told in the language of the moment it happened, like every other banner.
    m_conflictText->setText(m_conflict.value_or(QString()));
    // The optional decides, not the text, so the label may be emptied above while the banner's
    // visibility still follows from whether there was a refusal.
    m_conflictBanner->setVisible(m_conflict.has_value());
    // Each busy key is said: the take-over's (Super+Tab held elsewhere) and its fallback's.
    QStringList switcherErrors;
    // The order here is the order of the lines. Two errors give two lines, one error gives a
    // single line without a trailing break, and none leaves the list empty, which hides the banner
    // below.
    for (const std::optional<QString>& error : {m_shortcuts.systemShortcutError(), m_shortcuts.registrationError()})
        if (error) switcherErrors << *error;
    m_switcherText->setText(switcherErrors.join(QLatin1Char('\n')));
    m_switcherBanner->setVisible(!switcherErrors.isEmpty());
    // The error is read once, so the text and the visibility come from the same answer.
    const std::optional<QString> clipboardError = m_shortcuts.clipboardShortcutError();
    m_clipboardText->setText(clipboardError.value_or(QString()));
    m_clipboardBanner->setVisible(clipboardError.has_value());
}
