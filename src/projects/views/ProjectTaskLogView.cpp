/*
 * Shows a single task run and follows it while the sheet is open. The constructor builds the
 * widgets without their texts, then calls refresh and redraw, which fill them in. The run is never
 * stored, only its id: redraw looks it up again each time the runner or the language changes. The
 * output takes another path, through m_snapshot, which refresh fills and which redraw and the copy
 * button then use. Redraw calls refresh itself only when the run's phase has changed since the
 * last redraw.
 */
#include "projects/views/ProjectTaskLogView.h"

#include "core/Localization.h"
#include "projects/views/ProjectTaskLook.h"
#include "projects/ProjectTaskRunner.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Plain text keeps markup in a command or a project name from being rendered. The label has no
// parent yet; the layout it is added to gives it one.
QLabel* plainLabel(int points, bool secondary) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSize(points);
    label->setFont(font);
    if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

}  // namespace

// The runner is held by a plain pointer, so it must outlive the sheet. No text is set here except
// through redraw, so that a language change and the first display share the same code.
ProjectTaskLogView::ProjectTaskLogView(const QUuid& runID, ProjectTaskRunner* runner, QWidget* parent)
    : QDialog(parent), m_runID(runID), m_runner(runner) {
    // Set before any button can be clicked. The copy button tests this member before the call, so
    // an emptied function turns copying off without a crash.
    copyText = [](const QString& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    };
    setWindowModality(Qt::WindowModal);
    setFixedWidth(600);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    m_title = plainLabel(13, false);
    QFont headline = m_title->font();
    headline.setWeight(QFont::DemiBold);
    m_title->setFont(headline);
    m_close = new QPushButton;
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one of them.
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects too
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_close);
    column->addLayout(header);

    m_summary = plainLabel(12, false);
    m_summary->setObjectName("summary");
    m_command = plainLabel(11, false);
    m_command->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_truncated = plainLabel(10, true);
    m_stream = plainLabel(10, true);
    column->addWidget(m_summary);
    column->addWidget(m_command);
    column->addWidget(m_truncated);
    column->addWidget(m_stream);

    m_output = new QPlainTextEdit;
    m_output->setObjectName("output");
    m_output->setReadOnly(true);
    m_output->setFixedHeight(300);
    m_output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(11);
    m_output->setFont(mono);
    column->addWidget(m_output);

    auto* controls = new QHBoxLayout;
    m_refresh = new QPushButton;
    m_copy = new QPushButton;
    m_cancelTask = new QPushButton;
    for (QPushButton* b : {m_refresh, m_copy, m_cancelTask}) b->setAutoDefault(false);
    controls->addWidget(m_refresh);
    controls->addWidget(m_copy);
    controls->addStretch(1);
    controls->addWidget(m_cancelTask);
    column->addLayout(controls);
    // Both calls are needed: refresh only replaces m_snapshot, and redraw brings it to the text
    // field and sets the state of the copy button.
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        refresh();
        redraw();
    });
    connect(m_copy, &QPushButton::clicked, this, [this] {
        if (copyText) copyText(m_snapshot);  // what is on display, not a fresh read
    });
    // Nothing on the sheet is changed here. The button greys out when the runner reports the
    // cancelling phase and redraw runs.
    connect(m_cancelTask, &QPushButton::clicked, this, [this] {
        if (m_runner) m_runner->cancel(m_runID);
    });

    // The footnote has no member of its own. Redraw finds it as the last item of the column, so
    // anything added to the column must go above it.
    column->addWidget(plainLabel(10, true));
    connect(m_runner, &ProjectTaskRunner::changed, this, &ProjectTaskLogView::redraw);
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, this, &ProjectTaskLogView::redraw);
    // The first redraw has no earlier phase to compare with and so does not read the output; it
    // has to be read before.
    refresh();
    redraw();
}

// Null when there is no runner or when the run is no longer in its list. The pointer is meant for
// use at once and should not be stored.
const ProjectTaskRun* ProjectTaskLogView::run() const {
    if (!m_runner) return nullptr;
    for (const ProjectTaskRun& r : m_runner->runs())
        if (r.id == m_runID) return &r;
    return nullptr;
}

void ProjectTaskLogView::refresh() { m_snapshot = m_runner ? m_runner->logSnapshot(m_runID) : QString(); }

QString ProjectTaskLogView::shownOutput() const { return m_output->toPlainText(); }
QString ProjectTaskLogView::title() const { return m_title->text(); }

// Safe to call at any time after construction, with or without a run: a missing run hides its
// labels and gives the general title, while the output last read can stay on display.
void ProjectTaskLogView::redraw() {
    const ProjectTaskRun* current = run();
    const std::optional<ProjectTaskPhase> phase = current ? std::optional(current->phase) : std::nullopt;
    // The outer optional is empty before the first redraw, the inner one when the run is gone.
    // Going from running to succeeded therefore reads the final output, and so does the run's
    // disappearance, while a change within one phase leaves the displayed text alone.
    if (m_seenPhase && *m_seenPhase != phase) refresh();  // the phase changed: read the output again
    m_seenPhase = phase;

    m_title->setText(current ? current->projectName + QString::fromUtf8(" · ") + ProjectTaskKinds::title(current->kind)
                             : locDirect("Log zadania", "Task Log"));
    setWindowTitle(m_title->text());
    m_close->setText(locDirect("Zamknij", "Close"));
    m_summary->setVisible(current);
    m_command->setVisible(current);
    m_truncated->setVisible(current && current->logTruncated);
    // An unfinished run still has its stream open as a matter of course, so the note waits until
    // the phase is no longer active.
    m_stream->setVisible(current && !ProjectTaskPhases::isActive(current->phase) && !current->logStreamClosed);
    if (current) {
        m_summary->setText(ProjectTaskPhases::title(current->phase) + QString::fromUtf8(" · ") + current->outcome());
        m_summary->setProperty("symbol", ProjectTaskLook::phaseSymbol(current->phase));
        QPalette palette = m_summary->palette();
        palette.setColor(QPalette::WindowText, ProjectTaskLook::phaseColour(current->phase, this->palette()));
        m_summary->setPalette(palette);
        m_command->setText(current->command);
    }
    m_truncated->setText(locDirect("Pokazano ostatnie 16 KiB wyjścia.", "Showing last 16 KiB of output."));
    m_stream->setText(locDirect(QString::fromUtf8("Proces zakończony; strumień wyjścia nie został w pełni zamknięty. "
                                                  "Potomek mógł pozostać w tle."),
                                "Process completed; output stream was not fully closed. Child process may remain "
                                "in background."));
    // The placeholder goes to the field only, not into m_snapshot, so it can't be copied as if it
    // were output.
    const QString shown = m_snapshot.isEmpty() ? locDirect("Brak wyjścia polecenia.", "No command output.") : m_snapshot;
    // Setting the text again would lose the reader's selection and scroll position, so an
    // unchanged text is left in place.
    if (m_output->toPlainText() != shown) m_output->setPlainText(shown);

    m_refresh->setText(locDirect(QString::fromUtf8("Odśwież log"), "Refresh Log"));
    m_copy->setText(locDirect("Kopiuj log", "Copy Log"));
    m_copy->setEnabled(!m_snapshot.isEmpty());
    m_cancelTask->setText(locDirect("Anuluj zadanie", "Cancel Task"));
    m_cancelTask->setVisible(current && ProjectTaskPhases::isActive(current->phase));
    // While cancelling, the button stays visible, since that phase can still be active, but a
    // second request is blocked.
    m_cancelTask->setEnabled(current && current->phase != ProjectTaskPhase::cancelling);

    auto* footnote = qobject_cast<QLabel*>(layout()->itemAt(layout()->count() - 1)->widget());
    if (footnote)
        footnote->setText(locDirect(QString::fromUtf8("Log jest lokalny, ograniczony do końcowych 16 KiB. Polecenie może "
                                                      "wypisać dane wrażliwe; kopiuj je świadomie. Historia wyników jest "
                                                      "przechowywana tylko w tej sesji aplikacji."),
                                    "Log is local, limited to the last 16 KiB. Commands may output sensitive data; "
                                    "copy mindfully. History is only stored during this app session."));
}
