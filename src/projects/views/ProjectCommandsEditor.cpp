/*
 * Shows a window-modal dialog for editing a project's server command and one command per task
 * kind. The constructor builds the fields and then loads them from the project. Edits to a task
 * field are mirrored into m_commands, while the server text is read from its widget when saving.
 * Detection runs in the background on a copy of the project and returns through applyDetection,
 * which fills only blank task fields. Saving hands both results to the callback, and nothing here
 * writes to the project itself.
 */
#include "projects/views/ProjectCommandsEditor.h"

#include "core/Background.h"
#include "core/Localization.h"
#include "core/ProjectDetector.h"
#include "projects/views/ProjectTaskLook.h"
#include "servers/ProjectFolderAccess.h"
#include "ui/PlainText.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* editorSecondaryText(const QString& text, int points) {
    QLabel* label = PlainText::label(text);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSize(points);
    label->setFont(font);
    // A palette role instead of a fixed colour lets the text follow the active theme.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A field of one to three lines.
QPlainTextEdit* commandField(const QString& placeholder, bool monospaced) {
    auto* field = new QPlainTextEdit;
    field->setPlaceholderText(placeholder);
    // Tab moves to the next control instead of inserting a tab character into the command.
    field->setTabChangesFocus(true);
    if (monospaced) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(11);
        field->setFont(font);
    }
    // Measured after the font is set, since the height depends on it: a line spacing of 15 gives
    // 15 * 3 + 12 = 57 pixels.
    const int line = field->fontMetrics().lineSpacing();
    field->setFixedHeight(line * 3 + 12);
    return field;
}

}  // namespace

ProjectCommandsEditor::ProjectCommandsEditor(const Project& project, SaveHandler onSave, QWidget* parent)
    : QDialog(parent), m_project(project), m_onSave(std::move(onSave)) {
    setWindowModality(Qt::WindowModal);
    setFixedWidth(540);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    QLabel* title = PlainText::label(locDirect(QString::fromUtf8("Polecenia · "), QString::fromUtf8("Commands · ")) +
                                     m_project.name);
    QFont titleFont = title->font();
    titleFont.setPointSize(18);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);
    setWindowTitle(title->text());

    column->addWidget(editorSecondaryText(
        locDirect(QString::fromUtf8("Wykonujemy je dopiero po Twoim kliknięciu. Wykrywanie odczytuje package.json, bez "
                                    "uruchamiania skryptów. Zmiana dotyczy kolejnych uruchomień."),
                  "Commands only execute when you click Run. Detection reads package.json without running scripts. "
                  "Changes apply to future runs."),
        11));

    m_serverField = commandField(locDirect("Polecenie serwera", "Server command"), false);
    m_serverField->setObjectName("serverField");
    column->addWidget(m_serverField);
    column->addWidget(editorSecondaryText(locDirect("Puste pole serwera przywraca wykryte polecenie: ",
                                              "Empty server field restores detected command: ") +
                                        m_project.detectedCommand,
                                    10));

    // Fields are appended in allCases() order, and taskField() relies on that order to find them
    // by index.
    for (ProjectTaskKind kind : ProjectTaskKinds::allCases()) {
        auto* group = new QVBoxLayout;
        group->setSpacing(5);
        QLabel* label = PlainText::label(ProjectTaskKinds::title(kind));
        label->setProperty("symbol", ProjectTaskLook::kindSymbol(kind));
        QFont font = label->font();
        font.setPointSize(12);
        font.setWeight(QFont::Medium);
        label->setFont(font);
        group->addWidget(label);
        auto* field = commandField(locDirect("Polecenie (puste = wyłączone)", "Command (empty = disabled)"), true);
        field->setObjectName("taskField." + ProjectTaskKinds::rawValue(kind));
        // Any text change stores an engaged string, so clearing a field leaves an empty command
        // and not an absent one. Setting text from code fires this too, which load() and
        // applyDetection() have to allow for.
        connect(field, &QPlainTextEdit::textChanged, this,
                [this, field, kind] { commandFor(m_commands, kind) = field->toPlainText(); });
        m_taskFields << field;
        group->addWidget(field);
        column->addLayout(group);
    }

    m_messageLabel = editorSecondaryText({}, 11);
    m_messageLabel->setObjectName("detectionMessage");
    m_messageLabel->hide();
    column->addWidget(m_messageLabel);

    auto* buttons = new QHBoxLayout;
    m_detect = new QPushButton(locDirect("Wykryj skrypty package.json", "Detect package.json scripts"));
    m_cancel = new QPushButton(locDirect("Anuluj", "Cancel"));
    m_save = new QPushButton(locDirect("Zapisz", "Save"));
    m_save->setAutoDefault(false);  // Save has no key of its own
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could press one
    // of these as well.
    m_cancel->setAutoDefault(false);
    m_detect->setAutoDefault(false);
    buttons->addWidget(m_detect);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    connect(m_detect, &QPushButton::clicked, this, &ProjectCommandsEditor::detect);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The click only calls the handler and does not close the dialog. The server text goes out
    // exactly as typed, while the task commands pass through normalized() first.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_onSave) m_onSave(server(), m_commands.normalized());
    });
    // Must come last, because it writes to the server field and to every task field created above.
    load();
}

QString ProjectCommandsEditor::server() const { return m_serverField->toPlainText(); }

// A kind missing from allCases() gives index -1, for which value() returns a null pointer.
QPlainTextEdit* ProjectCommandsEditor::taskField(ProjectTaskKind kind) const {
    return m_taskFields.value(ProjectTaskKinds::allCases().indexOf(kind));
}

void ProjectCommandsEditor::load() {
    // A custom command wins when there is one, otherwise the detected command is shown as editable
    // text.
    m_serverField->setPlainText(m_project.customCommand.value_or(m_project.detectedCommand));
    const ProjectTaskCommands loaded = m_project.taskCommands.value_or(ProjectTaskCommands{});
    for (ProjectTaskKind kind : ProjectTaskKinds::allCases())
        taskField(kind)->setPlainText(commandFor(loaded, kind).value_or(QString()));
    // Has to follow the loop. Filling the fields fires their change handlers, which can turn an
    // absent command into an empty string, and this assignment puts the loaded values back.
    m_commands = loaded;  // absent stays absent until edited
}

// Starts one detection at a time. The flag is cleared only in applyDetection(), so every path
// through the background work has to return a result, failures included.
void ProjectCommandsEditor::detect() {
    if (m_detecting) return;
    m_detecting = true;
    updateButtons();
    // The worker captures this copy and not the dialog, so it never touches widgets or members
    // from the background.
    const Project project = m_project;
    using Result = std::pair<std::optional<ProjectTaskCommands>, QString>;
    inBackground(
        this,
        [project]() -> Result {
            // Opening the folder lists it once, which is the check that it can be read.
            const ProjectFolderAccess::Opened opened = ProjectFolderAccess::open(project);
            // A failed open travels back as no commands plus the error text, which
            // applyDetection() shows in place of a summary.
            if (!opened.access) return {std::nullopt, opened.error};
            return {ProjectDetector::taskCommands(opened.access->path()), QString()};
        },
        [this](const Result& result) { applyDetection(result.first, result.second); });
}

// Merges detected commands into the fields when the background work ends. Task fields stay
// editable meanwhile, and m_commands is read only now, so anything typed during detection is kept.
void ProjectCommandsEditor::applyDetection(const std::optional<ProjectTaskCommands>& detected, const QString& error) {
    m_detecting = false;
    if (detected) {
        bool found = false;
        for (ProjectTaskKind kind : ProjectTaskKinds::allCases()) {
            const std::optional<QString>& value = commandFor(*detected, kind);
            // Counts what detection returned, even for a kind whose field already holds a command
            // and is left alone.
            found = found || value.has_value();
            const std::optional<QString>& current = commandFor(m_commands, kind);
            // Whitespace counts as blank: a field holding two spaces is replaced by a detected
            // script, or cleared when there is none, while "make test" stays.
            if (!current || current->trimmed().isEmpty()) {
                taskField(kind)->setPlainText(value.value_or(QString()));
                // Assigned after the text is set, because the change handler has just stored a
                // string. With nothing detected, this makes the command absent again instead of
                // empty.
                commandFor(m_commands, kind) = value;
            }
        }
        m_message = found ? locDirect(QString::fromUtf8("Uzupełniono tylko puste pola skryptami obecnymi w package.json. "
                                                        "Sprawdź polecenia przed zapisem."),
                                      "Only empty fields filled with scripts from package.json. Review commands before "
                                      "saving.")
                          : locDirect(QString::fromUtf8("Nie znaleziono dostępnych skryptów build/test/lint w "
                                                        "package.json. Możesz wpisać polecenia ręcznie."),
                                      "No available build/test/lint scripts found in package.json. You can enter "
                                      "commands manually.");
    } else {
        m_message = error;
    }
    // Both branches above assign m_message, so there is always a value to dereference.
    m_messageLabel->setText(*m_message);
    m_messageLabel->show();
    updateButtons();
}

// Saving is blocked while detection runs, so the handler cannot receive commands that are about to
// be filled in. Cancel stays enabled throughout.
void ProjectCommandsEditor::updateButtons() {
    m_detect->setEnabled(!m_detecting);
    m_save->setEnabled(!m_detecting);
}
