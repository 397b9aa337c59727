/*
 * Builds the window layouts page and keeps it in step with the window manager. User changes go to
 * the manager, and its changed signal brings them back through follow(), which updates the
 * switches and messages and rebuilds the zone rows only when zones or busy shortcuts differ from
 * those last shown. Adding or editing opens one ZoneEditor at a time, whose callbacks lead to
 * save() or closeEditor(). The manager is held by reference and must outlive the page.
 */
#include "windows/layouts/views/WindowLayoutPreferences.h"

#include "core/Localization.h"
#include "platform/KeyCodes.h"
#include "ui/TabChain.h"
#include "ui/SettingsPageKit.h"
#include "ui/PanelWidgets.h"
#include "ui/VaneSurface.h"
#include "windows/layouts/WindowManager.h"
#include "windows/layouts/views/ZoneDiagram.h"
#include "windows/layouts/views/ZoneEditor.h"
#include "windows/layouts/ZoneForm.h"
#include "core/VaneShortcut.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using PanelWidgets::Tone;
using SettingsPageKit::Text;

namespace {

// Ties a row widget to its zone, so that editButton() and deleteButton() can find the row by id.
const char* const kZoneIdProperty = "zoneId";
// Shared by busyLine(), which sets it, and busyLines(), which searches by it.
const QString kBusyLine = QStringLiteral("busyShortcut");

QLabel* busyLine(const QString& text, QWidget* parent) {
    QLabel* label = PanelWidgets::label(text, 10.5, QFont::Normal, Tone::secondary, parent);
    label->setObjectName(kBusyLine);
    label->setWordWrap(true);
    return label;
}

QLabel* monospaced(const QString& text, QWidget* parent) {
    QLabel* label = PanelWidgets::label(text, 11, QFont::Normal, Tone::secondary, parent);
    QFont font = label->font();
    font.setFamily(QStringLiteral("monospace"));
    // The hint lets Qt pick another fixed-width font where no family of that name is installed.
    font.setStyleHint(QFont::Monospace);
    label->setFont(font);
    return label;
}

QLabel* footnote(const Text& text, QWidget* parent) {
    // Created empty because bindText() supplies the words.
    QLabel* label = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, parent);
    SettingsPageKit::bindText(label, text);
    label->setWordWrap(true);
    return label;
}

// A switch row of the snapping card, following the manager (only the user's change is written).
QCheckBox* switchRow(SettingsPageKit::SettingsGroup* card, const Text& title, const Text& detail,
                     std::function<void(bool)> write) {
    auto* row = new SettingsPageKit::ToggleRow(title, detail, card);
    // The row is passed along as the context, and the write function is moved in, so it is not
    // usable here afterwards.
    SettingsPageKit::onUserToggle(row->toggle(), row, std::move(write));
    card->addRow(row);
    return row->toggle();
}

}  // namespace

WindowLayoutPreferences::WindowLayoutPreferences(WindowManager& manager, std::function<bool()> trusted,
                                                 HotKeyManager* hotKeys, QWidget* parent)
    : QWidget(parent), m_manager(manager), m_trusted(std::move(trusted)), m_hotKeys(hotKeys) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    // 1. Snapping.
    auto* snapping = new SettingsPageKit::SettingsGroup(Text{}, this);
    // The group is made with an empty title, so its label would only take up space.
    snapping->titleLabel()->hide();
    // The switch handlers capture this pointer by value; capturing the local variable by reference
    // would dangle once the constructor returns.
    WindowManager* m = &m_manager;
    // These handlers only write to the manager. What a switch shows is set by follow(), from the
    // manager's own values.
    m_drag = switchRow(snapping, {"Przyciągaj przeciągane okna do krawędzi", "Snap dragged windows to screen edges"},
                       {}, [m](bool on) { m->setDragToSnap(on); });
    m_shift = switchRow(snapping, {"Shift tymczasowo wyłącza przyciąganie", "Shift temporarily disables snapping"}, {},
                        [m](bool on) { m->setShiftBypass(on); });
    m_suggest = switchRow(
        snapping, {"Proponuj drugie okno tej samej aplikacji", "Suggest second window from same app"},
        {"Po ułożeniu np. Firefoksa na połowie ekranu wybierz inne okno Firefoksa do wolnej połowy. Bez automatycznego "
         "przenoszenia.",
         "After snapping e.g. Firefox to half the screen, choose another Firefox window for the remaining half. No "
         "automatic moves."},
        [m](bool on) { m->setSuggestSameApp(on); });
    m_auto = switchRow(snapping, {"Proponuj okna wszystkich aplikacji", "Suggest windows from all applications"}, {},
                       [m](bool on) { m->setAutoLayout(on); });
    column->addWidget(snapping);

    // 2. Zones header.
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    QLabel* zonesTitle = PanelWidgets::label(QString(), 12, QFont::DemiBold, Tone::primary, header);
    SettingsPageKit::bindText(zonesTitle, {"Strefy okien", "Window Zones"});
    headerRow->addWidget(zonesTitle);
    headerRow->addStretch(1);
    m_add = new QPushButton(header);
    PanelWidgets::setButtonSymbol(m_add, QStringLiteral("plus"), 12);
    const Text addText{"Dodaj strefę", "Add Zone"};
    m_add->setText(addText.current());
    // The text pair is captured by value because the connection lives on after the constructor's
    // locals are gone.
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, m_add,
            [this, addText] { m_add->setText(addText.current()); });
    connect(m_add, &QPushButton::clicked, this, &WindowLayoutPreferences::addZone);
    headerRow->addWidget(m_add);
    column->addWidget(header);

    // 3. Zones card.
    auto* zonesCard = new VaneSurface(10, this);
    // Left empty here and filled by rebuildRows(). The card is this layout's parent widget, which
    // rebuildRows() relies on for the tab order.
    m_rows = new QVBoxLayout(zonesCard);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    column->addWidget(zonesCard);

    // 4. Last error, 5. trust hint.
    m_error = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, this);
    m_error->setWordWrap(true);
    column->addWidget(m_error);
    const Text hint{"Układanie odczytuje i zmienia położenie okien przez menedżera okien (EWMH). Status znajdziesz "
                    "w Dostęp i prywatność.",
                    "Window tiling reads and positions windows through the window manager (EWMH). Status is in "
                    "Privacy & Access."};
    // Icon and text share one widget, so refreshTrust() can show or hide them together.
    m_hint = new QWidget(this);
    auto* hintRow = new QHBoxLayout(m_hint);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(6);
    hintRow->addWidget(PanelWidgets::symbol(QStringLiteral("lock.shield"), 11, Tone::secondary, m_hint), 0,
                       Qt::AlignTop);
    hintRow->addWidget(footnote(hint, m_hint), 1);
    column->addWidget(m_hint);

    // 6. 16:9.
    auto* ratio = new VaneSurface(10, this);
    auto* ratioColumn = new QVBoxLayout(ratio);
    ratioColumn->setContentsMargins(14, 14, 14, 14);
    ratioColumn->setSpacing(6);
    auto* ratioRow = new QHBoxLayout;
    ratioColumn->addLayout(ratioRow);
    ratioRow->addWidget(SettingsPageKit::iconLabel(QStringLiteral("rectangle.ratio.16.to.9"),
                                                   {"Proporcje 16:9", "16:9 Aspect Ratio"}, 12, ratio));
    ratioRow->addStretch(1);
    // Always the default combination, also while a zone holds it.
    ratioRow->addWidget(monospaced(VaneShortcut{3, KeyCodes::kControl | KeyCodes::kOption}.label(), ratio));
    m_apply = new QPushButton(ratio);
    const Text applyText{"Zastosuj", "Apply"};
    m_apply->setText(applyText.current());
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, m_apply,
            [this, applyText] { m_apply->setText(applyText.current()); });
    // With the page as context, the connection ends when the page is destroyed.
    connect(m_apply, &QPushButton::clicked, this, [m] { m->makeWidescreen(); });
    ratioRow->addWidget(m_apply);
    m_widescreenBusy = busyLine(QString(), ratio);
    // busyLine() gave it the name that busyLines() searches for. Clearing it keeps this label out
    // of that list, which is meant for zone rows only.
    m_widescreenBusy->setObjectName(QString());
    ratioColumn->addWidget(m_widescreenBusy);
    column->addWidget(ratio);

    // 7. Footnote.
    column->addWidget(footnote(
        {"Ten sam skrót można przypisać do kilku stref. Kolejne naciśnięcia przełączają je cyklicznie. Przytrzymaj Super "
         "podczas przeciągania, aby wykorzystać wolne miejsce obok widocznych okien. Przy zmianie rozmiaru dwóch "
         "ułożonych obok siebie okien Super dopasowuje sąsiada.",
         "The same shortcut can be assigned to multiple zones. Repeated presses cycle through them. Hold Super while "
         "dragging to fill remaining space next to visible windows. Resizing two adjacent snapped windows with Super "
         "adjusts the neighbor."},
        this));
    column->addStretch(1);

    connect(&m_manager, &WindowManager::changed, this, &WindowLayoutPreferences::follow);
    // Row texts are picked when the rows are built; the manager's error is worded when read.
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, this, [this] {
        // Called directly because follow() compares only zones and busy shortcuts, and a change of
        // language alone need not alter either.
        rebuildRows();
        follow();
    });
    // The first fill: the shown lists start empty, so any zones the manager already has count as a
    // difference and get their rows.
    follow();
    refreshTrust();
}

// Copies the manager's state into the widgets. It runs at construction, after each changed signal
// and after a change of language, so it must be harmless to repeat.
void WindowLayoutPreferences::follow() {
    SettingsPageKit::showChecked(m_drag, m_manager.dragToSnap());
    SettingsPageKit::showChecked(m_shift, m_manager.shiftBypass());
    SettingsPageKit::showChecked(m_suggest, m_manager.suggestSameApp());
    SettingsPageKit::showChecked(m_auto, m_manager.autoLayout());
    // Offered only while the same-application suggestion is off; its stored value stays.
    m_auto->setEnabled(!m_manager.suggestSameApp());
    const std::optional<QString> error = m_manager.lastError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    const QList<BusyShortcut> busy = m_manager.busyShortcuts();
    // The busy list mixes zone shortcuts and the 16:9 one; the flag picks out the latter, and the
    // zone rows skip it in turn.
    const auto widescreen =
        std::find_if(busy.begin(), busy.end(), [](const BusyShortcut& b) { return b.widescreen; });
    m_widescreenBusy->setText(widescreen != busy.end() ? widescreen->text : QString());
    m_widescreenBusy->setVisible(widescreen != busy.end());
    // A change to a switch alone leaves the rows standing, along with any keyboard focus inside
    // them.
    if (m_manager.zones() != m_shownZones || busy != m_shownBusy) rebuildRows();
}

ZoneEditor* WindowLayoutPreferences::editor() const { return m_editor; }

// A page built without a trust function counts as not trusted, so the hint shows.
void WindowLayoutPreferences::refreshTrust() { m_hint->setVisible(!(m_trusted && m_trusted())); }

// Throws the old rows away and builds new ones from a fresh snapshot. Both snapshots are taken
// before the loop, since zoneRow() reads m_shownBusy and follow() later compares against them.
void WindowLayoutPreferences::rebuildRows() {
    PanelWidgets::clearLayout(m_rows);
    m_shownZones = m_manager.zones();
    m_shownBusy = m_manager.busyShortcuts();
    for (qsizetype i = 0; i < m_shownZones.size(); ++i) {
        m_rows->addWidget(zoneRow(m_shownZones[i]));
        // A divider follows each row except the last, so three zones give five items in the
        // layout. The test goes by id and therefore relies on ids being unique.
        if (m_shownZones[i].id != m_shownZones.last().id) m_rows->addWidget(SettingsPageKit::rowDivider());
    }
    // Made after the sections below them: back to their place, after the add button above.
    TabChain::placeAfter(m_add, m_rows->parentWidget());
}

// Builds one row: miniature, name with subtitle and busy lines, shortcut, then the edit and delete
// buttons. The row has no parent until rebuildRows() adds it to the card's layout, which then
// gives it one.
QWidget* WindowLayoutPreferences::zoneRow(const WindowZone& zone) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("zoneRow"));
    row->setProperty(kZoneIdProperty, zone.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 12, 12, 12);
    line->setSpacing(12);
    auto* diagram = new ZoneDiagram(zone, row);
    diagram->setFixedSize(46, 30);
    line->addWidget(diagram);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    const QString name = zone.localizedName();
    texts->addWidget(PanelWidgets::label(name, 12, QFont::Medium, Tone::primary, row));
    QString subtitle = screenRuleTitle(zone.screenRule);
    // A zone without a chosen trigger shows the screen rule alone.
    if (zone.edgeTrigger) subtitle += QStringLiteral(" · ") + WindowZone::title(*zone.edgeTrigger);
    texts->addWidget(PanelWidgets::label(subtitle, 10.5, QFont::Normal, Tone::secondary, row));
    // Each zone holding a shortcut another program took says so, until it registers.
    for (const BusyShortcut& busy : std::as_const(m_shownBusy))
        if (!busy.widescreen && zone.shortcut == busy.shortcut) texts->addWidget(busyLine(busy.text, row));
    line->addLayout(texts, 1);

    line->addWidget(monospaced(zone.shortcut ? zone.shortcut->label() : locDirect("Bez skrótu", "No shortcut"), row));

    // Copied because the argument refers to an entry of m_shownZones, which the next rebuild
    // replaces, while the click handlers need the id later.
    const QUuid id = zone.id;
    QToolButton* edit =
        PanelWidgets::symbolButton(QStringLiteral("pencil"), locDirect("Edytuj ", "Edit ") + name, 24, 24, row);
    // editButton() finds the button by this name within its row; the delete button is named for
    // deleteButton() in the same way.
    edit->setObjectName(QStringLiteral("editZone"));
    PanelWidgets::setPlainToolTip(edit, locDirect("Edytuj strefę", "Edit zone"));
    connect(edit, &QToolButton::clicked, this, [this, id] { editZone(id); });
    line->addWidget(edit);
    QToolButton* remove =
        PanelWidgets::symbolButton(QStringLiteral("minus.circle"), locDirect("Usuń ", "Delete ") + name, 24, 24, row);
    remove->setObjectName(QStringLiteral("deleteZone"));
    PanelWidgets::setPlainToolTip(remove, locDirect("Usuń strefę", "Delete zone"));
    // Later: the click comes from inside the row that the deletion takes away.
    connect(remove, &QToolButton::clicked, this, [this, id] { deleteZone(id); }, Qt::QueuedConnection);
    line->addWidget(remove);
    return row;
}

QList<QLabel*> WindowLayoutPreferences::busyLines() const { return findChildren<QLabel*>(kBusyLine); }

// Searches the rows by object name, then compares the stored id. The result is null when no row
// shows that zone, and it belongs to a row that the next rebuild discards, so it should not be
// kept.
QAbstractButton* WindowLayoutPreferences::editButton(const QUuid& id) const {
    for (QWidget* row : findChildren<QWidget*>(QStringLiteral("zoneRow")))
        if (row->property(kZoneIdProperty).toUuid() == id)
            return row->findChild<QAbstractButton*>(QStringLiteral("editZone"));
    return nullptr;
}

// Works like editButton(), with the same limits on how long the pointer is good for.
QAbstractButton* WindowLayoutPreferences::deleteButton(const QUuid& id) const {
    for (QWidget* row : findChildren<QWidget*>(QStringLiteral("zoneRow")))
        if (row->property(kZoneIdProperty).toUuid() == id)
            return row->findChild<QAbstractButton*>(QStringLiteral("deleteZone"));
    return nullptr;
}

void WindowLayoutPreferences::addZone() {
    closeEditor();
    // Set after closeEditor(), which clears m_editing; the editor below is built from its value.
    m_editing = ZoneForm::newZone();
    m_editor = new ZoneEditor(
        *m_editing, [this](const WindowZone& zone) { save(zone); }, [this] { closeEditor(); }, m_hotKeys, this);
    m_editor->setWindowModality(Qt::WindowModal);
    // open() returns at once instead of waiting for an answer, so the outcome arrives through the
    // two callbacks.
    m_editor->open();
}

// Looks the zone up afresh in the manager, so the editor starts from its current values. An
// unknown id does nothing and leaves an editor that is already open alone.
void WindowLayoutPreferences::editZone(const QUuid& id) {
    for (const WindowZone& zone : m_manager.zones()) {
        if (zone.id != id) continue;
        closeEditor();
        m_editing = zone;
        m_editor = new ZoneEditor(
            zone, [this](const WindowZone& saved) { save(saved); }, [this] { closeEditor(); }, m_hotKeys, this);
        m_editor->setWindowModality(Qt::WindowModal);
        m_editor->open();
        return;
    }
}

// Edits a copy and hands back the whole list. An unknown id leaves the copy as it was, but it is
// still passed on.
void WindowLayoutPreferences::deleteZone(const QUuid& id) {
    QList<WindowZone> zones = m_manager.zones();
    zones.removeIf([&id](const WindowZone& zone) { return zone.id == id; });
    m_manager.setZones(zones);
}

// Matches by id: a known zone is replaced where it stands and keeps its place in the list, while
// one with a new id, as newZone() makes it, goes to the end.
void WindowLayoutPreferences::save(const WindowZone& zone) {
    QList<WindowZone> zones = m_manager.zones();
    auto it = std::find_if(zones.begin(), zones.end(), [&zone](const WindowZone& z) { return z.id == zone.id; });
    if (it != zones.end()) *it = zone;
    else zones.append(zone);
    m_manager.setZones(zones);
    // Comes last because the zone refers to a value held by the editor's running save().
    closeEditor();
}

// Safe to call with no editor open, as addZone() and editZone() do before they make a new one.
void WindowLayoutPreferences::closeEditor() {
    m_editing.reset();
    if (ZoneEditor* editor = m_editor) {
        // Cleared before hiding, so a nested call finds no editor and does nothing further.
        m_editor = nullptr;
        editor->hide();
        // Not deleted at once, because this often runs inside the editor's own button handler,
        // which still has to return through it.
        editor->deleteLater();
    }
}
