/*
 * Builds the clipboard history settings and links them to two sources: the model, which holds the
 * settings, and the clipboard manager, which holds the entries. Edits are written to the model,
 * while refresh() shows the stored limit, the entry count and whether there is anything to clear.
 * The limit field needs the most care, since commitLimit() writes it and refresh() rewrites its
 * text; m_showing and the field's modified flag keep the two from disturbing each other. Two
 * further sections can be added later through setHostedViews(), which also puts their controls
 * into the Tab order.
 */
#include "preferences/views/ClipboardHistoryPage.h"

#include "clipboard/ClipboardManager.h"
#include "clipboard/views/ClipboardExtrasPreferences.h"
#include "clipboard/views/ClipboardFeaturePreferences.h"
#include "core/Localization.h"
#include "preferences/views/PreferencesModel.h"
#include "preferences/views/PreferencesRows.h"
#include "ui/SettingsPageKit.h"
#include "ui/ShellPageParts.h"
#include "ui/TabChain.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

using namespace SettingsPageKit;
using namespace PreferencesRows;

namespace {

constexpr qint64 kMaxLimit = 100000;

}  // namespace

// Keeps the limit between 1 and kMaxLimit, both included. Examples: -5, 0 and 1 give 1, 2 stays 2,
// and 250000 gives 100000.
qint64 ClipboardHistoryPage::clampedLimit(qint64 value) {
    if (value < 2) return 1;
    return value > kMaxLimit ? kMaxLimit : value;
}

ClipboardHistoryPage::ClipboardHistoryPage(PreferencesModel& model, ClipboardManager& manager,
                                           bool showsDevelopmentControls, QWidget* parent)
    : QWidget(parent), m_model(model), m_manager(&manager) {
    QList<QWidget*> blocks;
    blocks << accessExplanation({"Po włączeniu historii zapisujemy skopiowane teksty, obrazy i pliki lokalnie, również "
                                 "przy zamkniętym panelu. Historię możesz wyłączyć i usuwać jej wpisy. Ta funkcja nie "
                                 "wymaga dodatkowych uprawnień.",
                                 "When history is enabled, copied text, images, and files are saved locally. You can "
                                 "disable history and delete entries. This feature needs no extra permissions."},
                                m_model);

    // The preview switch is created only with the development controls, which is why refresh()
    // tests m_preview before using it.
    if (showsDevelopmentControls) {
        auto* testing = new SettingsGroup({"Testowanie w devie", "Dev Testing"});
        auto* toggle = new ToggleRow({"Testuj historię w tej sesji", "Test history in this session"},
                                     {"Nowe elementy nie zapisują się w stałej historii schowka.",
                                      "New items are not saved to persistent clipboard history."});
        m_preview = toggle->toggle();
        m_preview->setObjectName(QStringLiteral("previewClipboardSwitch"));
        onUserToggle(m_preview, this, [this](bool on) { m_model.setPreviewClipboardEnabled(on); });
        testing->addRow(toggle);
        blocks << testing;
    }

    auto* history = new SettingsGroup({"Historia schowka", "Clipboard History"});
    ToggleRow* record =
        boundToggleRow(m_model, {"Zapisuj historię", "Record History"},
                       {"Przechowuj skopiowane elementy lokalnie na tym komputerze.", "Store copied items locally on this computer."},
                       &VaneSettings::enableClipboardHistory);
    m_record = record->toggle();
    m_record->setObjectName(QStringLiteral("recordHistorySwitch"));
    history->addRow(record);

    m_limit = new QLineEdit;
    m_limit->setObjectName(QStringLiteral("itemLimitField"));
    m_limit->setFixedWidth(90);
    m_limit->setPlaceholderText(QStringLiteral("Limit"));
    connect(m_limit, &QLineEdit::editingFinished, this, &ClipboardHistoryPage::commitLimit);
    // Typed, the limit waits for Return or leaving the field; set from outside without the focus
    // (assistive technology writes the text), no leaving ever comes, so a number is taken at once.
    // A text on its way there (emptied before the new one goes in) is left alone.
    connect(m_limit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Parsing fails for an empty text, for letters and for a number too large for 64 bits, and
        // then nothing is stored. Example without focus: clearing the field gives "" and is passed
        // over, then "500" arrives and is committed. The refresh() that follows may set the text
        // again, but m_showing is true by then, so this handler does not start a second commit.
        bool number = false;
        text.trimmed().toLongLong(&number);
        // The window's focus field, also while another window is active, is the one being typed in.
        if (number && !m_showing && m_limit->window()->focusWidget() != m_limit) commitLimit();
    });
    history->addRow(ShellPageParts::controlRow(
        rowLabel({"Liczba elementów", "Item Limit"}, {"Maksymalny rozmiar historii.", "Maximum history size."}),
        m_limit, history));

    // The title is fixed and bound to its two translations; the detail label is kept in m_saved
    // because its text changes with the number of entries.
    ShellPageParts::RowLabel saved = ShellPageParts::rowLabel(nullptr);
    bindText(saved.title, {"Zapisane elementy", "Saved Items"});
    m_saved = saved.detail;
    m_saved->setObjectName(QStringLiteral("savedItemsCount"));
    m_clear = new QPushButton;
    m_clear->setObjectName(QStringLiteral("clearUnpinnedButton"));
    connect(m_clear, &QPushButton::clicked, this, [this] {
        if (m_manager) m_manager->clearAllUnpinned();
    });
    history->addRow(ShellPageParts::controlRow(saved.widget, m_clear, history));
    blocks << history;

    blocks << note({"Elementy oznaczone przez aplikację źródłową jako poufne są pomijane.",
                    "Items flagged as confidential by source applications are ignored."},
                   QStringLiteral("lock.shield"));

    QWidget* column = pageColumn(blocks);
    // Kept so that setHostedViews() can insert into the column later. It relies on the page column
    // having a QVBoxLayout; with another layout the cast would give null.
    m_column = qobject_cast<QVBoxLayout*>(column->layout());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(column);

    // Settings, entries and language can each change on their own, so each of them triggers a
    // refresh; the direct call at the end fills the page for the first time.
    connect(&m_model, &PreferencesModel::changed, this, &ClipboardHistoryPage::refresh);
    connect(m_manager, &ClipboardManager::changed, this, &ClipboardHistoryPage::refresh);
    ShellPageParts::followLanguage(this, [this] { refresh(); });
    refresh();
}

// Either view may be null. Views from an earlier call are scheduled for deletion first, so a view
// must not be handed in twice. Each insertion counts the column anew: with four items, the last
// being the stretch, extras goes to index 3 and feature to index 4, so both stay above the stretch
// and in this order.
void ClipboardHistoryPage::setHostedViews(QWidget* extras, QWidget* feature) {
    for (QPointer<QWidget>* slot : {&m_extras, &m_feature})
        if (*slot) (*slot)->deleteLater();
    m_extras = extras;
    m_feature = feature;
    // Before the column's closing stretch.
    for (QWidget* view : {extras, feature})
        if (view) m_column->insertWidget(m_column->count() - 1, view);
    // The cast gives null for a null view or another type of widget; such a widget is still shown,
    // just without this connection. A section that rebuilds itself has new controls, which need
    // placing in the Tab order again.
    if (auto* section = qobject_cast<ClipboardExtrasPreferences*>(extras))
        connect(section, &ClipboardExtrasPreferences::rebuilt, this, &ClipboardHistoryPage::placeHostedStops);
    if (auto* section = qobject_cast<ClipboardFeaturePreferences*>(feature))
        connect(section, &ClipboardFeaturePreferences::rebuilt, this, &ClipboardHistoryPage::placeHostedStops);
    placeHostedStops();
}

void ClipboardHistoryPage::placeHostedStops() {
    // The sections joined the window later and make their controls anew: their controls follow
    // the page's own in Tab order, not the window's last stop.
    QWidget* previous = m_clear;
    // Each view is placed after the result of the one before: the clear button, then extras, then
    // feature. If extras is missing, feature follows the clear button directly.
    for (QWidget* view : {m_extras.data(), m_feature.data()})
        if (view) previous = TabChain::placeAfter(previous, view);
}

// Stores what the field holds, then shows what is stored. The modified flag must be cleared before
// refresh(), which would otherwise leave the text alone while the field has the focus.
void ClipboardHistoryPage::commitLimit() {
    bool ok = false;
    const qint64 typed = m_limit->text().trimmed().toLongLong(&ok);
    // Text that is not a whole number changes nothing; the field shows the stored limit again.
    m_limit->setModified(false);
    // Examples: " 250 " stores 250, "0" stores 1, and "abc" stores nothing.
    if (ok) writeSetting(m_model, &VaneSettings::clipboardMaxItems, clampedLimit(typed));
    // Called directly because the stored value may not have changed: with a limit of 1, typing "0"
    // stores 1 again, and the field must still go from "0" to "1".
    refresh();
}

void ClipboardHistoryPage::refresh() {
    const VaneSettings& settings = m_model.settings();
    m_limit->setAccessibleName(locDirect(QStringLiteral("Maksymalna liczba elementów historii"),
                                         QStringLiteral("Maximum clipboard history items")));
    // Plain digits, never grouped (100000, not 100,000); not while the user is typing.
    if (!m_limit->hasFocus() || !m_limit->isModified()) {
        // setText emits textChanged at once, while this guard holds m_showing at true, so the
        // handler does not take the page's own text for input. The former value returns at the end
        // of the block.
        const QScopedValueRollback showing(m_showing, true);
        m_limit->setText(QString::number(settings.clipboardMaxItems));
        m_limit->setModified(false);
    }
    // Without a manager the list is empty, so the page shows a count of 0 and a disabled clear
    // button.
    const QList<ClipboardEntry> entries = m_manager ? m_manager->history() : QList<ClipboardEntry>{};
    bool anyUnpinned = false;
    // The count includes pinned entries, but the button depends on the others: three entries, all
    // pinned, show 3 and leave nothing to clear.
    for (const ClipboardEntry& entry : entries) anyUnpinned = anyUnpinned || !entry.isPinned;
    m_saved->setText(locDirect(QStringLiteral("W historii: "), QStringLiteral("In history: ")) +
                     QString::number(entries.size()));
    m_clear->setText(locDirect(QStringLiteral("Wyczyść nieprzypięte"), QStringLiteral("Clear Unpinned")));
    m_clear->setEnabled(anyUnpinned);
    if (m_preview) showChecked(m_preview, m_model.previewClipboardEnabled());
}
