// The commands editor: loading, detection that fills only empty fields, and what Save hands over.
#include "projects/views/ProjectCommandsEditor.h"
#include "core/ProjectDetector.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Checks the editor by clicking its real buttons and reading back its fields, commands() and
// message(). A temporary folder, with or without a package.json, feeds the detector, and projectIn
// builds the record the editor opens on. detect() runs one whole detection, which ends
// asynchronously, so results are read after it returns. Saving is observed through the callback
// given to the constructor.
struct Folder {
    QTemporaryDir dir;
    explicit Folder(const QByteArray& packageJson = {}) {
        if (packageJson.isEmpty()) return;
        // The local QFile is closed and flushed by its destructor when the constructor ends, so
        // the contents are on disk before a test reads the folder.
        QFile file(dir.path() + "/package.json");
        file.open(QIODevice::WriteOnly);
        file.write(packageJson);
    }
};

Project projectIn(const QString& path, std::optional<ProjectTaskCommands> commands) {
    Project p;
    p.id = QUuid::createUuid();
    p.name = "shop";
    p.path = path;
    p.detectedCommand = "npm run dev";
    p.taskCommands = commands;
    return p;
}

void detect(ProjectCommandsEditor& editor) {
    QTest::mouseClick(editor.detectButton(), Qt::LeftButton);
    EXPECT_FALSE(editor.saveButton()->isEnabled());  // while detecting
    // A failed ASSERT leaves this helper but not the calling test, which then goes on to its own
    // checks.
    ASSERT_TRUE(waitUntil([&] { return !editor.detecting(); }));
    EXPECT_TRUE(editor.saveButton()->isEnabled());
}

const char* const kScripts = R"({"scripts": {"build": "vite build", "test": "vitest", "lint": "eslint ."}})";

}  // namespace

TEST(CommandsEditor, DetectionFillsOnlyTheEmptyFields) {
    ScopedLanguage english{"en"};
    Folder folder(kScripts);
    // The expected commands come from the detector itself, so this test does not depend on how it
    // words them.
    const ProjectTaskCommands detected = ProjectDetector::taskCommands(folder.dir.path());
    ASSERT_TRUE(detected.test && detected.lint);
    // Build holds "make" and must survive, test is absent, and lint holds two spaces, which count
    // as empty and are filled too.
    ProjectCommandsEditor editor(projectIn(folder.dir.path(), ProjectTaskCommands{"make", std::nullopt, "  "}), {});
    EXPECT_EQ(editor.taskField(ProjectTaskKind::build)->toPlainText(), "make");
    detect(editor);
    EXPECT_EQ(editor.commands().build, "make");
    EXPECT_EQ(editor.commands().test, detected.test);
    EXPECT_EQ(editor.commands().lint, detected.lint);
    EXPECT_EQ(editor.taskField(ProjectTaskKind::lint)->toPlainText(), *detected.lint);
    EXPECT_EQ(editor.message(),
              "Only empty fields filled with scripts from package.json. Review commands before saving.");
}

TEST(CommandsEditor, DetectionWithNothingFoundOrAnUnreadableFolderChangesNoField) {
    ScopedLanguage english{"en"};
    {
        Folder folder(R"({"scripts": {"dev": "vite"}})");
        ProjectCommandsEditor editor(projectIn(folder.dir.path(), std::nullopt), {});
        detect(editor);
        EXPECT_EQ(editor.commands(), ProjectTaskCommands{});
        EXPECT_EQ(editor.message(),
                  "No available build/test/lint scripts found in package.json. You can enter commands manually.");
    }
    {
        ProjectCommandsEditor editor(projectIn("/nonexistent/tolvane-folder", ProjectTaskCommands{"make", {}, {}}), {});
        detect(editor);
        EXPECT_EQ(editor.commands().build, "make");
        ASSERT_TRUE(editor.message().has_value());
        EXPECT_FALSE(editor.message()->isEmpty());
    }
}

TEST(CommandsEditor, SaveHandsOverTheServerTextAsTypedAndNormalisedCommands) {
    ScopedLanguage english{"en"};
    // Stays empty unless the callback runs, which tells a missing save from one that handed over
    // blank values.
    std::optional<std::pair<QString, ProjectTaskCommands>> saved;
    Project p = projectIn("/home/u/shop", ProjectTaskCommands{"make", "make test", std::nullopt});
    p.customCommand = " npm start ";
    ProjectCommandsEditor editor(p, [&](const QString& server, const ProjectTaskCommands& tasks) {
        saved = {server, tasks};
    });
    EXPECT_EQ(editor.serverField()->toPlainText(), " npm start ");  // the custom command first
    // Blanks and a newline become no command at all, while " eslint . " keeps its outer spaces:
    // text is dropped when blank but not trimmed.
    editor.taskField(ProjectTaskKind::test)->setPlainText(" \n ");
    editor.taskField(ProjectTaskKind::lint)->setPlainText(" eslint . ");
    QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->first, " npm start ");
    EXPECT_EQ(saved->second, (ProjectTaskCommands{"make", std::nullopt, " eslint . "}));
}
