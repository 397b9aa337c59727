/*
 * Builds the settings section for the clipboard extras and keeps it in step with their
 * configuration. Controls never change the stored state directly: each one passes a small change
 * to edit, which applies it to a fresh copy of the configuration and hands that to the extras.
 * When the extras or the language report a change, a queued rebuild makes the whole section again
 * from the current values and swaps it in. Rows that depend on a switch therefore appear or vanish
 * by being built or left out, and m_controls lists those that exist now.
 */
#include "clipboard/views/ClipboardExtrasPreferences.h"

#include "core/Localization.h"
#include "ui/KeptFocus.h"
#include "ui/SettingsPageKit.h"
#include "ui/PanelWidgets.h"
#include "ui/ShortcutRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace Kit = SettingsPageKit;
using PanelWidgets::Tone;

namespace {

using Texts = SettingsPageKit::Text;

// Returns the group's inner layout, so callers add rows there and not to the column; the group
// itself belongs to the column's widget.
QVBoxLayout* addGroup(QVBoxLayout* column, const Texts& title) {
    auto* group = new SettingsPageKit::SettingsGroup(title);
    column->addWidget(group);
    return group->box();
}

}  // namespace

// The first rebuild runs directly, so the controls exist when the constructor returns; later ones
// are queued. The extras are held by reference and must outlive this widget. pasteAvailable may be
// empty, in which case the note about pasting is never shown.
ClipboardExtrasPreferences::ClipboardExtrasPreferences(ClipboardExtras& extras, std::function<bool()> pasteAvailable,
                                                       QWidget* parent)
    : QWidget(parent), m_extras(extras), m_pasteAvailable(std::move(pasteAvailable)) {
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // Later, as its own step: a change may come from inside one of the controls being replaced.
    auto later = [this] { QMetaObject::invokeMethod(this, &ClipboardExtrasPreferences::rebuild, Qt::QueuedConnection); };
    // With this widget as context, the connections end when it is destroyed, and a rebuild still
    // queued then is dropped.
    connect(&m_extras, &ClipboardExtras::changed, this, later);
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, this, later);
}

// Null for a field whose row is not shown now, such as autoClearSeconds while clearing is off. Ask
// again after each rebuild, because the earlier control has been replaced.
QWidget* ClipboardExtrasPreferences::control(const QString& field) const { return m_controls.value(field); }

// Starts from the configuration as it is now, not as it was when the rows were built, so an edit
// cannot bring back old values of other fields. The setter is called only when something differs;
// choosing the same delay again does nothing.
void ClipboardExtrasPreferences::edit(const std::function<void(ClipboardExtrasConfiguration&)>& change) {
    ClipboardExtrasConfiguration next = m_extras.configuration();
    change(next);
    if (next != m_extras.configuration()) m_extras.setConfiguration(next);
}

// Reads the configuration once, builds a complete new content widget beside the old one and swaps
// them at the end. If a shortcut is being recorded it returns before touching anything, and the
// next change signal builds the section instead.
void ClipboardExtrasPreferences::rebuild() {
    // A recorder that is recording keeps its row until it is done.
    if (auto* recorder = qobject_cast<ShortcutRecorder*>(m_controls.value("plainTextShortcut")))
        if (recorder->isRecording()) return;
    // Dropped before the new rows are made, so that fields left out this time do not keep pointing
    // at controls of the old content.
    m_controls.clear();
    const ClipboardExtrasConfiguration c = m_extras.configuration();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    // Makes a switch row and registers its box under the field name. The setter is captured by
    // value because it must live as long as the connection, well after rebuild has returned.
    auto toggle = [this](QVBoxLayout* rows, const QString& field, const Texts& title, const Texts& detail, bool value,
                         std::function<void(ClipboardExtrasConfiguration&, bool)> set) {
        auto* row = new Kit::ToggleRow(title, detail);
        QCheckBox* box = row->toggle();
        // Set before connecting, so that showing the stored value does not count as an edit by the
        // user.
        box->setChecked(value);
        // The inner lambda may capture by reference, since edit runs it before returning.
        connect(box, &QCheckBox::toggled, this, [this, set](bool on) { edit([&](auto& c) { set(c, on); }); });
        rows->addWidget(row);
        box->setObjectName(field);  // found again when the section is made anew
        m_controls.insert(field, box);
        return row;
    };
    // The label takes the spare width, while the picker keeps the given one. The title also
    // becomes the picker's accessible name, as the visible label is a separate widget.
    auto optionRow = [](QVBoxLayout* rows, const Texts& title, const Texts& detail, QComboBox* picker, int width) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(14, 14, 14, 14);
        layout->setSpacing(12);
        layout->addWidget(Kit::rowLabel(title, detail), 1);
        picker->setFixedWidth(width);
        picker->setAccessibleName(title.current());
        layout->addWidget(picker);
        rows->addWidget(row);
    };

    // Clean links.
    QVBoxLayout* rows = addGroup(column, {"Czyste linki", "Clean Links"});
    toggle(rows, "cleanLinks", {"Usuwaj parametry śledzące", "Remove tracking parameters"},
           {"utm_*, fbclid, gclid, si i podobne znikają z linków zapisanych w historii. Parametry potrzebne stronie zostają.",
            "utm_*, fbclid, gclid, si and similar are removed from links saved in history. Parameters the site needs stay."},
           c.cleanLinks, [](auto& c, bool on) { c.cleanLinks = on; });
    rows->addWidget(Kit::rowDivider());
    QWidget* alsoRow = toggle(rows, "cleanLinksInClipboard", {"Także w schowku systemowym", "Also in the system clipboard"},
                              {"Po skopiowaniu linku od razu wklejasz jego czystą wersję.",
                               "After copying a link you paste its clean version right away."},
                              c.cleanLinksInClipboard, [](auto& c, bool on) { c.cleanLinksInClipboard = on; });
    // The clipboard option depends on link cleaning: with that off the row is greyed out, but its
    // stored value is kept and still shown.
    alsoRow->setEnabled(c.cleanLinks);
    rows->addWidget(Kit::rowDivider());
    QLabel* example = PanelWidgets::label(
        QString::fromUtf8("https://example.com/?id=7&utm_source=news&fbclid=\u2026 \u2192 https://example.com/?id=7"), 11,
        QFont::Normal, Tone::secondary);
    QFont mono = example->font();
    mono.setFamily(QStringLiteral("monospace"));
    // The style hint lets Qt pick another fixed-width font where no family of that name exists.
    mono.setStyleHint(QFont::Monospace);
    example->setFont(mono);
    example->setContentsMargins(14, 14, 14, 14);
    example->setWordWrap(true);  // at the arrow, where the page is narrower than the line
    rows->addWidget(example);

    // Automatic clearing.
    rows = addGroup(column, {"Automatyczne czyszczenie", "Auto Clear"});
    toggle(rows, "autoClear", {"Czyść schowek po czasie", "Clear clipboard after a delay"},
           {"Schowek systemowy jest czyszczony, jeśli w tym czasie nic nowego nie skopiowano. Historia zostaje bez zmian.",
            "The system clipboard is cleared if nothing new was copied meanwhile. History stays unchanged."},
           c.autoClear, [](auto& c, bool on) { c.autoClear = on; });
    // The delay and scope rows exist only while clearing is on; switching it on brings them in
    // with the next rebuild.
    if (c.autoClear) {
        rows->addWidget(Kit::rowDivider());
        auto* delay = new QComboBox;
        const QList<QPair<QString, qint64>> delays{{"30 s", 30}, {"1 min", 60}, {"2 min", 120}, {"5 min", 300}, {"15 min", 900}};
        // The seconds travel as item data and the text is only a label: choosing "2 min" reads
        // back 120.
        for (const auto& [text, seconds] : delays) delay->addItem(text, seconds);
        delay->setCurrentIndex(delay->findData(c.autoClearSeconds));  // none for a value outside the list
        // activated fires only for a choice made by the user, so setting the index from code never
        // writes to the configuration.
        connect(delay, &QComboBox::activated, this, [this, delay](int index) {
            const qint64 seconds = delay->itemData(index).toLongLong();
            edit([&](auto& c) { c.autoClearSeconds = seconds; });
        });
        optionRow(rows, {"Po czasie", "After"}, {"Liczone od ostatniego kopiowania.", "Counted from the last copy."}, delay, 100);
        delay->setObjectName(QStringLiteral("autoClearSeconds"));
        m_controls.insert("autoClearSeconds", delay);
        rows->addWidget(Kit::rowDivider());
        auto* scope = new QComboBox;
        // Raw values serve as item data, so a choice is read back without depending on the
        // translated text or the order of the items.
        for (ClipboardAutoClearScope s : ClipboardAutoClearScopes::allCases())
            scope->addItem(s == ClipboardAutoClearScope::all ? locDirect("Wszystko", "Everything")
                                                             : locDirect("Tylko hasła i poufne", "Passwords and confidential only"),
                           ClipboardAutoClearScopes::rawValue(s));
        scope->setCurrentIndex(scope->findData(ClipboardAutoClearScopes::rawValue(c.autoClearScope)));
        connect(scope, &QComboBox::activated, this, [this, scope](int index) {
            const auto value = ClipboardAutoClearScopes::fromRawValue(scope->itemData(index).toString());
            // A raw value that maps to no scope is ignored and leaves the configuration as it was.
            if (value) edit([&](auto& c) { c.autoClearScope = *value; });
        });
        optionRow(rows, {"Co czyścić", "What to clear"},
                  {"Poufne to elementy oznaczone przez menedżery haseł lub skopiowane z pomijanych aplikacji.",
                   "Confidential means items marked by password managers or copied from ignored apps."},
                  scope, 200);
        scope->setObjectName(QStringLiteral("autoClearScope"));
        m_controls.insert("autoClearScope", scope);
    }
    // Outside the block above, because clearing on lock has its own switch and is offered even
    // when timed clearing is off.
    rows->addWidget(Kit::rowDivider());
    toggle(rows, "clearOnLock", {"Czyść przy blokadzie i uśpieniu", "Clear on lock and sleep"},
           {"Po zablokowaniu sesji lub uśpieniu komputera w schowku nic nie zostaje.",
            "Nothing stays in the clipboard after locking the session or sleeping the computer."},
           c.clearOnLock, [](auto& c, bool on) { c.clearOnLock = on; });

    // Paste as plain text.
    rows = addGroup(column, {"Wklej jako czysty tekst", "Paste as Plain Text"});
    toggle(rows, "plainTextShortcutEnabled", {"Skrót klawiszowy", "Keyboard shortcut"},
           {"Usuwa formatowanie z zawartości schowka.", "Removes formatting from the clipboard contents."},
           c.plainTextShortcutEnabled, [](auto& c, bool on) { c.plainTextShortcutEnabled = on; });
    // The recorder, the paste switch and both notes below are built only while the shortcut is
    // enabled.
    if (c.plainTextShortcutEnabled) {
        rows->addWidget(Kit::rowDivider());
        auto* shortcutRow = new QWidget;
        auto* layout = new QHBoxLayout(shortcutRow);
        layout->setContentsMargins(14, 14, 14, 14);
        layout->addWidget(PanelWidgets::label(locDirect("Skrót", "Shortcut"), 12));
        layout->addStretch(1);
        auto* recorder = new ShortcutRecorder;
        recorder->setObjectName(QStringLiteral("plainTextShortcut"));
        recorder->setShortcut(c.plainTextShortcut);
        recorder->setFixedSize(145, 26);
        connect(recorder, &ShortcutRecorder::shortcutRecorded, this,
                [this](const VaneShortcut& s) { edit([&](auto& c) { c.plainTextShortcut = s; }); });
        layout->addWidget(recorder);
        rows->addWidget(shortcutRow);
        m_controls.insert("plainTextShortcut", recorder);
        rows->addWidget(Kit::rowDivider());
        toggle(rows, "plainTextPastes", {"Od razu wklej", "Paste immediately"},
               {"Wysyła klawisz wklejania aktywnej aplikacji (Ctrl+V, w terminalu Ctrl+Shift+V lub Shift+Insert) i przywraca oryginalne formatowanie w schowku. Wymaga sesji "
                "X11 z XTest; bez tego skrót tylko zamienia schowek na czysty tekst.",
                "Sends the active app's paste key (Ctrl+V, in a terminal Ctrl+Shift+V or Shift+Insert) and restores the original formatting in the clipboard. Requires an "
                "X11 session with XTest; without it the shortcut only converts the clipboard to plain text."},
               c.plainTextPastes, [](auto& c, bool on) { c.plainTextPastes = on; });
        // The check for an empty function comes first, since calling an empty std::function
        // throws. The answer is taken at each rebuild, so the note does not follow a change in
        // between.
        if (c.plainTextPastes && m_pasteAvailable && !m_pasteAvailable()) {
            QLabel* access = PanelWidgets::label(
                locDirect("Wklejanie nie działa w tej sesji (wymaga X11 z XTest). Zaloguj się do sesji Xorg, aby skrót wklejał.",
                          "Pasting is not possible in this session (it needs X11 with XTest). Log in to an Xorg session "
                          "for the shortcut to paste."),
                11, QFont::Normal, Tone::secondary);
            access->setWordWrap(true);
            access->setContentsMargins(14, 0, 14, 14);
            rows->addWidget(access);
            m_controls.insert("access", access);
        }
        // Fetched anew on each rebuild, which also lets the message follow a language change.
        if (const auto error = m_extras.shortcutError()) {
            QLabel* message = PanelWidgets::label(*error, 11, QFont::Normal, Tone::secondary);
            message->setWordWrap(true);
            message->setContentsMargins(14, 0, 14, 14);
            rows->addWidget(message);
            m_controls.insert("shortcutError", message);
        }
    }
    // The swap needs the old content, so m_content is updated only afterwards.
    KeptFocus::replace(m_column, m_content, content, this);
    m_content = content;
    // Sent last, when control already returns the new widgets; a rebuild put off by a recording
    // does not send it.
    emit rebuilt();
}
