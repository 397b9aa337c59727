/*
 * Shows the manager's cleanup state as cards, rows and buttons, and turns clicks back into calls
 * on the manager. Data goes round in a circle: a handler changes the manager, the manager's
 * changed signal runs refresh, and refresh rewrites the widgets from what the manager then holds.
 * The rows are rebuilt when a text key made from their list differs from the last one, so a plain
 * change of selection leaves them standing. Texts that depend on the language alone are set by
 * applyTexts, which also forces such a rebuild. The widgets must exist before either method runs,
 * as both use them without a check.
 */
#include "cleanup/views/DiskCleanupView.h"

#include "core/Localization.h"
#include "ui/DestructiveQuestion.h"
#include "ui/TabChain.h"
#include "ui/PanelWidgets.h"
#include "ui/VaneSurface.h"
#include "cleanup/CleanupPolicy.h"
#include "cleanup/DiskCleanupManager.h"

#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

using PanelWidgets::Tone;

namespace {

constexpr qreal kCleanupCardRadius = 10;
// Name of the dynamic property in which a row's check box carries the full path of its item.
// rebuildCandidates writes it and refresh reads it to find out whether the box is to be ticked.
constexpr const char* kPathProperty = "candidatePath";

// Takes the Polish text first and the English second. Both have the same type, so a swapped pair
// compiles without a word. The literals are read as UTF-8, which keeps letters such as "ż" and
// signs such as "…" intact.
QString cleanupText(const char* pl, const char* en) { return locDirect(QString::fromUtf8(pl), QString::fromUtf8(en)); }

// Returns the label it was given, so that a label can be made, wrapped and added to a layout in
// one expression.
QLabel* cleanupWrapped(QLabel* label) {
    label->setWordWrap(true);
    return label;
}

// A function and not a constant: the text is looked up at each use, so rows rebuilt and menus
// opened after a language change get the new wording.
QString revealText() { return cleanupText("Pokaż w menedżerze plików", "Show in File Manager"); }

QPushButton* cleanupButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    QFont font = button->font();
    font.setPointSizeF(11);
    button->setFont(font);
    return button;
}

// Formats with one decimal and SI units, that is in steps of 1000 and not 1024. The locale comes
// from formattingLocaleName, not from the widget, so the decimal sign follows that setting.
QString sizeText(qint64 bytes) {
    return QLocale(formattingLocaleName()).formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

}  // namespace

// Makes the widgets first, without texts, then connects the signals and lastly fills everything
// in. applyTexts has to come after the last label is made, since it sets all of them. The manager
// is kept in a QPointer, which turns null if the manager is destroyed before the page; this is why
// the handlers test it before use.
DiskCleanupView::DiskCleanupView(DiskCleanupManager& manager, std::function<void(const QString&)> reveal,
                                 QWidget* parent)
    : QWidget(parent), m_manager(&manager), m_reveal(std::move(reveal)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(buildReminderCard());
    layout->addWidget(buildContextRow());
    layout->addWidget(buildLocationsHeader());

    // The card starts empty; rebuildLocations fills its layout with one row per location. The
    // margins and the spacing are zero because the rows bring their own padding.
    m_locations = new VaneSurface(kCleanupCardRadius, this);
    m_locationsLayout = new QVBoxLayout(m_locations);
    m_locationsLayout->setContentsMargins(0, 0, 0, 0);
    m_locationsLayout->setSpacing(0);
    layout->addWidget(m_locations);

    layout->addWidget(buildActionRow());
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0);  // indeterminate
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(6);
    layout->addWidget(m_progress);
    m_message = cleanupWrapped(PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, this));
    layout->addWidget(m_message);
    layout->addWidget(buildHint());

    // Filled by rebuildCandidates, which also hides the whole card while there are no candidates,
    // so no empty frame is left on the page.
    m_candidates = new VaneSurface(kCleanupCardRadius, this);
    m_candidatesLayout = new QVBoxLayout(m_candidates);
    m_candidatesLayout->setContentsMargins(0, 0, 0, 0);
    m_candidatesLayout->setSpacing(0);
    layout->addWidget(m_candidates);

    m_explanation = cleanupWrapped(PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, this));
    layout->addWidget(m_explanation);
    layout->addStretch(1);

    connect(&manager, &DiskCleanupManager::changed, this, &DiskCleanupView::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, this, &DiskCleanupView::applyTexts);
    applyTexts();
    refresh();
}

// The labels take the stretch and the switch keeps its own width, so a long translation wraps
// instead of pushing the switch out. The status line below the row is filled and shown by refresh
// when the manager has a status to tell.
QWidget* DiskCleanupView::buildReminderCard() {
    auto* card = new VaneSurface(kCleanupCardRadius, this);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);
    auto* row = new QWidget(card);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(16);  // the switch stands apart from the wrapped text beside it
    auto* labels = new QWidget(row);
    auto* labelsLayout = new QVBoxLayout(labels);
    labelsLayout->setContentsMargins(0, 0, 0, 0);
    labelsLayout->setSpacing(3);
    m_reminderTitle = PanelWidgets::label(QString(), 12, QFont::Medium, Tone::primary, labels);
    m_reminderDetail = cleanupWrapped(PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, labels));
    labelsLayout->addWidget(m_reminderTitle);
    labelsLayout->addWidget(m_reminderDetail);
    m_reminder = new QCheckBox(row);
    m_reminder->setObjectName(QStringLiteral("reminderSwitch"));
    rowLayout->addWidget(labels, 1);
    rowLayout->addWidget(m_reminder, 0, Qt::AlignVCenter);
    layout->addWidget(row);
    m_status = cleanupWrapped(PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, card));
    layout->addWidget(m_status);
    // A click has already flipped the box when this runs. The box is first put back to the
    // manager's state and the wish is then passed on: with the monitor off, a click ticks the box,
    // this unticks it, and refresh ticks it again once the manager reports the monitor as enabled.
    // If the manager does not take the change, the switch still shows the real state.
    connect(m_reminder, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_manager) return;
        // The switch follows the manager once it has applied the change.
        QSignalBlocker block(m_reminder);
        // The signals must be blocked here, or putting the box back would run this handler again
        // with the opposite value.
        m_reminder->setChecked(m_manager->trashMonitorEnabled());
        // The blocker lasts to the end of the handler, so it also covers a refresh run from within
        // this call. The blocker inside refresh restores the state it found, which is blocked, so
        // the two nest without trouble.
        m_manager->setTrashMonitorEnabled(on);
    });
    return card;
}

// The row is built once and stays in the layout; refresh shows it while the manager names an
// application and hides it otherwise.
QWidget* DiskCleanupView::buildContextRow() {
    m_context = new VaneSurface(kCleanupCardRadius, this);
    auto* layout = new QHBoxLayout(m_context);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(PanelWidgets::symbol(QStringLiteral("trash"), 12, Tone::primary, m_context));
    m_contextLabel = PanelWidgets::label(QString(), 12, QFont::Medium, Tone::primary, m_context);
    layout->addWidget(m_contextLabel);
    layout->addStretch(1);
    m_clearContext = cleanupButton(m_context);
    m_clearContext->setFlat(true);
    layout->addWidget(m_clearContext);
    connect(m_clearContext, &QPushButton::clicked, this, [this] {
        if (m_manager) m_manager->clearLeftoverReview();
    });
    return m_context;
}

// The add button made here is also the anchor for the keyboard order: rebuildLocations places the
// location rows after it in the tab chain.
QWidget* DiskCleanupView::buildLocationsHeader() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_locationsTitle = PanelWidgets::label(QString(), 12, QFont::Medium, Tone::primary, row);
    layout->addWidget(m_locationsTitle);
    layout->addStretch(1);
    m_addLocation = cleanupButton(row);
    m_addLocation->setObjectName(QStringLiteral("addLocation"));
    layout->addWidget(m_addLocation);
    connect(m_addLocation, &QPushButton::clicked, this, &DiskCleanupView::openAddLocationSheet);
    return row;
}

// Scan gets no text here or in applyTexts: its wording changes with the manager's busy state, so
// refresh sets it. The other two buttons are named by applyTexts.
QWidget* DiskCleanupView::buildActionRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scan = cleanupButton(row);
    m_cancelScan = cleanupButton(row);
    m_move = cleanupButton(row);
    layout->addWidget(m_scan);
    layout->addWidget(m_cancelScan);
    layout->addStretch(1);
    layout->addWidget(m_move);
    connect(m_scan, &QPushButton::clicked, this, [this] {
        if (m_manager) m_manager->scan();
    });
    connect(m_cancelScan, &QPushButton::clicked, this, [this] {
        if (m_manager) m_manager->cancelScan();
    });
    connect(m_move, &QPushButton::clicked, this, &DiskCleanupView::openMoveConfirmation);
    return row;
}

QWidget* DiskCleanupView::buildHint() {
    m_hint = new VaneSurface(kCleanupCardRadius, this);
    auto* layout = new QHBoxLayout(m_hint);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    QLabel* symbol = PanelWidgets::symbol(QStringLiteral("lock.shield"), 15, Tone::primary, m_hint);
    symbol->setStyleSheet(QStringLiteral("color: orange;"));
    layout->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QWidget(m_hint);
    auto* textsLayout = new QVBoxLayout(texts);
    textsLayout->setContentsMargins(0, 0, 0, 0);
    textsLayout->setSpacing(4);
    m_hintTitle = cleanupWrapped(PanelWidgets::label(QString(), 11, QFont::Medium, Tone::primary, texts));
    m_hintDetail = cleanupWrapped(PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, texts));
    textsLayout->addWidget(m_hintTitle);
    textsLayout->addWidget(m_hintDetail);
    layout->addWidget(texts, 1);
    return m_hint;
}

// A language change can arrive by this event or by the localization manager's signal. Both end in
// applyTexts, which overwrites the texts and can therefore run twice without harm.
void DiskCleanupView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) applyTexts();
}

// Holds the texts that depend on the language alone. Those that also depend on the manager's
// state, such as the Scan button or the application's name, are left to the refresh at the end.
void DiskCleanupView::applyTexts() {
    m_reminderTitle->setText(cleanupText("Przypominaj o pozostałościach aplikacji", "Remind me about app leftovers"));
    m_reminderDetail->setText(cleanupText(
        "Po usunięciu aplikacji lub przeniesieniu jej do Kosza Tolvane wyświetli zapytanie o usunięcie powiązanych "
        "plików z folderów ustawień, pamięci podręcznej i danych. Nic nie usuwa automatycznie.",
        "When an app is removed or moved to Trash, Tolvane prompts you to review and clean associated files from your "
        "configuration, cache and data folders. Nothing is removed automatically."));
    m_clearContext->setText(cleanupText("Wyczyść kontekst", "Clear"));
    m_locationsTitle->setText(cleanupText("Lokalizacje do sprawdzenia", "Locations to inspect"));
    m_addLocation->setText(QStringLiteral("+ ") + cleanupText("Dodaj lokalizację", "Add Location"));
    m_addLocation->setAccessibleName(cleanupText("Dodaj lokalizację", "Add Location"));  // the "+" is a picture
    m_cancelScan->setText(cleanupText("Anuluj skanowanie", "Cancel Scan"));
    m_move->setText(cleanupText("Przenieś wybrane do Kosza", "Move selected to Trash"));
    m_hintTitle->setText(cleanupText("Niektórych elementów nie można przenieść: brak uprawnień do zapisu.",
                              "Some items could not be moved: you lack write permission for them."));
    m_hintDetail->setText(cleanupText(
        "Aby Tolvane mógł przenieść je do Kosza, potrzebne jest prawo zapisu do nich i do folderu, w którym leżą. "
        "Możesz też kliknąć ikonę teczki obok elementu, aby otworzyć jego folder w menedżerze plików i przenieść go "
        "do Kosza ręcznie.",
        "For Tolvane to move them to Trash, you need write permission for them and their folder. You can also click "
        "the folder icon next to an item to open its folder in the file manager and trash it manually."));
    m_explanation->setText(cleanupText(
        "Skanowanie niczego nie usuwa. Symbol ≥ oznacza niepełne oszacowanie dużego folderu. Wybrane pliki i foldery "
        "trafiają do Kosza; Kosz nie jest opróżniany. Ścieżki systemowe, całe katalogi osobiste i dowiązania poza "
        "dozwolonym obszarem są blokowane.",
        "Scanning does not delete anything. The ≥ symbol indicates a partial estimate of a large folder. Selected "
        "items are moved to Trash; Trash is not emptied. System paths, entire home directories, and external "
        "symlinks are blocked."));
    // The switch is read by the title and detail beside it.
    m_reminder->setAccessibleName(m_reminderTitle->text());
    // Copied from the label and not looked up again, so this must come after the texts above are
    // set; otherwise the previous language would be read out.
    m_reminder->setAccessibleDescription(m_reminderDetail->text());
    // The rows hold translated texts that are not part of the keys, such as the wording for
    // removing or revealing an item. With the old keys in place the rebuilds would return early
    // and leave those rows in the previous language.
    m_locationsKey.clear();
    m_candidatesKey.clear();
    refresh();
}

// Can be called at any time and as often as needed, since it reads the whole state anew and keeps
// none of its own beyond the two row keys. Once the manager is gone it returns at once and the
// page keeps what it last showed.
void DiskCleanupView::refresh() {
    if (!m_manager) return;
    DiskCleanupManager& m = *m_manager;
    {
        // Without the blocker, taking over the manager's state would look like a click and be sent
        // back to the manager as a wish.
        QSignalBlocker block(m_reminder);
        m_reminder->setChecked(m.trashMonitorEnabled());
    }
    m_status->setVisible(m.trashMonitorStatus().has_value());
    // The text is emptied as well when there is no status, so the hidden label does not keep an
    // old one.
    m_status->setText(m.trashMonitorStatus().value_or(QString()));
    m_context->setVisible(m.cleanupAppName().has_value());
    m_contextLabel->setText(cleanupText("Pozostałości aplikacji: ", "App leftovers: ") + m.cleanupAppName().value_or(QString()));
    m_scan->setText(m.busy() ? cleanupText("Sprawdzanie…", "Checking…") : cleanupText("Przeskanuj", "Scan"));
    m_scan->setEnabled(!m.busy());
    // Cancel follows isScanning, while the progress bar and the disabled buttons follow busy. The
    // bar can thus run without a Cancel button when the manager is busy with something other than
    // a scan.
    m_cancelScan->setVisible(m.isScanning());
    m_move->setEnabled(!m.selected().isEmpty() && !m.busy());
    m_progress->setVisible(m.busy());
    m_message->setVisible(m.message().has_value());
    m_message->setText(m.message().value_or(QString()));
    m_hint->setVisible(m.showFullDiskAccessHint());
    rebuildLocations();
    rebuildCandidates();
    // Must come after rebuildCandidates: new boxes start unticked, and the selection is not part
    // of the key, so this loop is what carries it into both new and kept rows. The signals are
    // blocked because each tick would otherwise call setSelected in the middle of the refresh.
    for (QCheckBox* box : candidateBoxes()) {
        QSignalBlocker block(box);
        box->setChecked(m.selected().contains(box->property(kPathProperty).toString()));
    }
}

void DiskCleanupView::rebuildLocations() {
    QString key;
    // The separators keep neighbouring fields apart: without them the name "ab" with the path "c"
    // would give the same key as "a" with "bc". The order counts too, so a reordered list is
    // rebuilt.
    for (const CleanupTarget& t : m_manager->targets()) key += t.id.toString() + t.shownName() + QChar(0) + t.path + QChar(1);
    if (key == m_locationsKey) return;
    m_locationsKey = key;
    // takeAt hands the layout item over to the caller, so it is deleted here. Deleting the item
    // does not delete the widget it held, which is why the row is retired separately and first.
    while (QLayoutItem* item = m_locationsLayout->takeAt(0)) {
        if (item->widget()) PanelWidgets::retire(item->widget());
        delete item;
    }
    for (const CleanupTarget& target : m_manager->targets()) {
        auto* row = new QWidget(m_locations);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(14, 14, 14, 14);
        auto* labels = new QWidget(row);
        auto* labelsLayout = new QVBoxLayout(labels);
        labelsLayout->setContentsMargins(0, 0, 0, 0);
        labelsLayout->setSpacing(3);
        labelsLayout->addWidget(PanelWidgets::label(target.shownName(), 12, QFont::Medium, Tone::primary, labels));
        QLabel* path = cleanupWrapped(PanelWidgets::label(target.path, 10.5, QFont::Normal, Tone::secondary, labels));
        QFont mono = path->font();
        mono.setFamily(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        path->setFont(mono);
        // Room for two lines and 2 pixels more: a line spacing of 13 gives 28. A longer path is
        // cut off there. The limit has to be set after the font, because it is computed from the
        // metrics of the font in use.
        path->setMaximumHeight(path->fontMetrics().lineSpacing() * 2 + 2);
        labelsLayout->addWidget(path);
        layout->addWidget(labels, 1);
        QToolButton* remove = PanelWidgets::symbolButton(
            QStringLiteral("minus.circle"), cleanupText("Usuń lokalizację ", "Remove location ") + target.shownName(), 24, 24, row);
        remove->setObjectName(QStringLiteral("removeLocation"));
        // Copied for the handler, which runs long after the loop's reference has ended. The id,
        // and not the name or the path, tells the rows apart, so of two locations with the same
        // path the clicked one is removed.
        const QUuid id = target.id;
        connect(remove, &QToolButton::clicked, this, [this, id] {
            if (!m_manager) return;
            // The list is fetched at the click and not taken from the time the row was built, so
            // changes made in between are kept.
            QList<CleanupTarget> targets = m_manager->targets();
            targets.removeIf([&](const CleanupTarget& t) { return t.id == id; });
            // Stays the last step: the change can lead to a rebuild that retires the very row
            // whose button was clicked.
            m_manager->setTargets(targets);
        });
        layout->addWidget(remove);
        m_locationsLayout->addWidget(row);
    }
    // Made after the buttons below them: back to their place, after the add button above.
    TabChain::placeAfter(m_addLocation, m_locations);
}

void DiskCleanupView::rebuildCandidates() {
    QString key;
    // Covers what a row displays: path, size, whether the size is an estimate, and the caution. An
    // exact 2048 bytes enters as "2048=", an estimate as "2048~", so a finished estimate rebuilds
    // the row even if the number stays the same. The selection is left out on purpose, as ticking
    // a box must not replace the box being clicked.
    for (const CleanupCandidate& c : m_manager->candidates())
        key += c.path + QChar(0) + QString::number(c.bytes) + (c.isEstimate ? QChar('~') : QChar('='))
            + (c.caution ? QString::number(int(c.caution->kind)) + c.caution->word : QString()) + QChar(1);
    // Set before the early return: with no candidates the key is empty and equals the empty key of
    // a new page, so the card would otherwise never be hidden at the start.
    m_candidates->setVisible(!m_manager->candidates().isEmpty());
    if (key == m_candidatesKey) return;
    m_candidatesKey = key;
    while (QLayoutItem* item = m_candidatesLayout->takeAt(0)) {
        if (item->widget()) PanelWidgets::retire(item->widget());
        delete item;
    }
    const QString home = m_manager->home();
    for (const CleanupCandidate& candidate : m_manager->candidates()) {
        auto* row = new QWidget(m_candidates);
        row->setObjectName(QStringLiteral("candidateRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(8);
        auto* box = new QCheckBox(row);
        // The full path, not the shortened one on the label: the manager's selection is a set of
        // these paths, and refresh compares with it.
        box->setProperty(kPathProperty, candidate.path);
        auto* labels = new QWidget(row);
        auto* labelsLayout = new QVBoxLayout(labels);
        labelsLayout->setContentsMargins(0, 0, 0, 0);
        labelsLayout->setSpacing(2);
        QLabel* path = PanelWidgets::label(candidate.displayPath(home), 11, QFont::Normal, Tone::primary, labels);
        path->setObjectName(QStringLiteral("candidatePath"));
        labelsLayout->addWidget(path);
        if (candidate.caution) {
            // Why the item was left unticked; the matched word came from another program's files.
            QLabel* caution = cleanupWrapped(
                PanelWidgets::label(candidate.caution->text(), 10.5, QFont::Normal, Tone::secondary, labels));
            caution->setObjectName(QStringLiteral("candidateCaution"));
            labelsLayout->addWidget(caution);
        }
        // The sign marks a lower bound: an estimate of 1,500,000 bytes reads "≥ 1.5 MB" in a
        // locale with a decimal point, an exact size just "1.5 MB".
        QLabel* size = PanelWidgets::label((candidate.isEstimate ? QStringLiteral("≥ ") : QString()) + sizeText(candidate.bytes),
                                           11, QFont::Normal, Tone::secondary, row);
        size->setObjectName(QStringLiteral("candidateSize"));
        QToolButton* reveal = PanelWidgets::symbolButton(QStringLiteral("folder"), revealText(), 24, 24, row);
        PanelWidgets::setPlainToolTip(reveal, revealText());
        // Read by the item they act on: every row has the same two.
        box->setAccessibleName(path->text());
        reveal->setAccessibleName(revealText() + QStringLiteral(": ") + path->text());
        layout->addWidget(box);
        layout->addWidget(labels, 1);
        layout->addWidget(size);
        layout->addWidget(reveal);
        // A copy for the handlers, which outlive the loop's reference to the candidate.
        const QString itemPath = candidate.path;
        // Reads the current selection, changes this one path and hands the set back, so ticks in
        // other rows stay. A path already in the set, or already absent, makes no difference.
        connect(box, &QCheckBox::toggled, this, [this, itemPath](bool on) {
            if (!m_manager) return;
            QSet<QString> selected = m_manager->selected();
            if (on) selected.insert(itemPath);
            else selected.remove(itemPath);
            m_manager->setSelected(selected);
        });
        // Shared by the folder button and the context menu, so both do the same. The function may
        // be empty, as it is by default in the constructor, and then nothing happens.
        const auto revealItem = [this, itemPath] {
            if (m_reveal) m_reveal(itemPath);
        };
        connect(reveal, &QToolButton::clicked, this, revealItem);
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        // The position arrives in the row's own coordinates, while exec expects those of the
        // screen.
        connect(row, &QWidget::customContextMenuRequested, this, [this, row, revealItem](const QPoint& at) {
            QMenu menu(row);
            menu.addAction(revealText(), this, revealItem);
            menu.exec(row->mapToGlobal(at));
        });
        m_candidatesLayout->addWidget(row);
    }
}

// Goes through the layout and not through the card's children: rows taken out by a rebuild no
// longer count, and the order is that in which the rows were added. It relies on each row having a
// single check box.
QList<QCheckBox*> DiskCleanupView::candidateBoxes() const {
    QList<QCheckBox*> boxes;
    for (int i = 0; i < m_candidatesLayout->count(); ++i)
        if (QWidget* row = m_candidatesLayout->itemAt(i)->widget())
            if (auto* box = row->findChild<QCheckBox*>()) boxes << box;
    return boxes;
}

// The name is tested as typed, without trimming, so one made of spaces passes. The tilde is
// expanded before the policy sees the path; the expanded form serves for this test and is not
// stored.
bool DiskCleanupView::acceptsLocation(const QString& name, const QString& path, const QString& home) {
    if (name.isEmpty()) return false;
    return CleanupPolicy::validate(CleanupPolicy::expandTilde(path), home);
}

// One sheet at a time: m_sheet is a QPointer and becomes null when the closed dialog is deleted,
// which lets the next click open a new one. The field and button pointers have no such protection
// and may be used only while the sheet exists.
void DiskCleanupView::openAddLocationSheet() {
    if (m_sheet) return;
    auto* sheet = new QDialog(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setFixedWidth(480);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    layout->addWidget(PanelWidgets::label(cleanupText("Nowa lokalizacja", "New Location"), 18, QFont::DemiBold, Tone::primary, sheet));
    // Starts with what was typed into the last cancelled sheet, or empty after a location was
    // added.
    m_sheetName = new QLineEdit(m_name, sheet);
    m_sheetName->setPlaceholderText(cleanupText("Nazwa", "Name"));
    m_sheetPath = new QLineEdit(m_path, sheet);
    m_sheetPath->setPlaceholderText(cleanupText("Ścieżka, np. ~/.cache/MyApp/*", "Path, e.g. ~/.cache/MyApp/*"));
    layout->addWidget(m_sheetName);
    layout->addWidget(m_sheetPath);
    layout->addWidget(cleanupWrapped(PanelWidgets::label(
        cleanupText("Obsługiwane: ścieżki użytkownika, ~ i pojedyncze *. Rekurencyjne ** są niedozwolone.",
             "Supported: user paths, ~, and single *. Recursive ** wildcards are not allowed."),
        11, QFont::Normal, Tone::secondary, sheet)));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_sheetCancel = new QPushButton(cleanupText("Anuluj", "Cancel"), sheet);
    m_sheetAdd = new QPushButton(cleanupText("Dodaj", "Add"), sheet);
    m_sheetAdd->setDefault(true);
    buttons->addWidget(m_sheetCancel);
    buttons->addWidget(m_sheetAdd);
    layout->addLayout(buttons);

    const auto validateFields = [this] {
        if (m_manager) m_sheetAdd->setEnabled(acceptsLocation(m_sheetName->text(), m_sheetPath->text(), m_manager->home()));
    };
    connect(m_sheetName, &QLineEdit::textChanged, sheet, validateFields);
    connect(m_sheetPath, &QLineEdit::textChanged, sheet, validateFields);
    // Needed once by hand: text given to a field's constructor emits no textChanged, so without
    // this call Add would be enabled over empty fields.
    validateFields();
    connect(m_sheetCancel, &QPushButton::clicked, sheet, &QDialog::reject);
    connect(m_sheetAdd, &QPushButton::clicked, sheet, [this, sheet] {
        // Checked again at the click, because validateFields leaves the button as it was when the
        // manager is gone.
        if (!m_manager || !acceptsLocation(m_sheetName->text(), m_sheetPath->text(), m_manager->home())) return;
        QList<CleanupTarget> targets = m_manager->targets();
        // Stored as typed, with the tilde and the wildcard, under a fresh id by which its row can
        // later be removed. The fields are read before accept closes the sheet.
        targets.append({QUuid::createUuid(), m_sheetName->text(), m_sheetPath->text()});
        sheet->accept();
        m_manager->setTargets(targets);
    });
    // Cancel, Escape and the window's close button keep what was typed; Add empties the fields.
    connect(sheet, &QDialog::finished, this, [this](int result) {
        m_name = result == QDialog::Accepted ? QString() : m_sheetName->text();
        m_path = result == QDialog::Accepted ? QString() : m_sheetPath->text();
    });
    // open returns at once and does not wait for an answer, so the outcome is handled in the
    // connections above.
    m_sheet = sheet;
    sheet->open();
}

// Does nothing while a question is open, while nothing is selected or while the manager is busy.
// The button's enabled state follows the last refresh; this asks the manager itself.
void DiskCleanupView::openMoveConfirmation() {
    if (m_confirm || !m_manager || m_manager->selected().isEmpty() || m_manager->busy()) return;
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setText(cleanupText("Przenieść wybrane dane do Kosza?", "Move selected items to Trash?"));
    m_confirmMove = DestructiveQuestion::addButtons(*box, cleanupText("Przenieś do Kosza", "Move to Trash"),
                                                    cleanupText("Anuluj", "Cancel"));
    // No list of items is passed along, so the move goes by the manager's state at the click and
    // not by a copy from when the question opened. Cancel needs no handler, as closing the box
    // changes nothing.
    connect(m_confirmMove, &QPushButton::clicked, this, [this] {
        if (m_manager) m_manager->moveSelectionToTrash();
    });
    m_confirm = box;
    box->open();
}
