// Views fed text from outside the program (project and application names, window titles, paths,
// system messages): markup in it shows as written and an image it names is never opened.
#include "onboarding/views/OnboardingRows.h"
#include "ui/ShellPageParts.h"
#include "projects/views/ProjectCommandsEditor.h"
#include "support/OutsideText.h"
#include "support/ScopedLanguage.h"
#include "ui/PanelWidgets.h"
#include "ui/PlainText.h"

#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QUuid>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Builds each kind of view with each of the probe's texts, renders it, and checks that the text
// appears literally and that the probe's file stays unopened. Every case is a function from text
// to an owned widget, so one loop applies the same checks to labels, rows, a badge, an editor, a
// message box and a tooltip. Rendering comes before the checks because loading an image could be
// put off until layout or painting.
TEST(PlainText, ViewsShowOutsideTextAsWritten) {
    ScopedLanguage english{"en"};
    OutsideTextProbe probe;
    QTemporaryDir folder;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QWidget>(const QString&)> build;
    };
    const Case cases[] = {
        {"plain label", [](const QString& t) { return std::unique_ptr<QWidget>(PlainText::label(t)); }},
        {"panel label",
         [](const QString& t) {
             return std::unique_ptr<QWidget>(PanelWidgets::label(t, 12, QFont::Normal, PanelWidgets::Tone::primary));
         }},
        {"onboarding rows",
         [](const QString& t) {
             // The box is the parent of the rows, so returning it hands over the whole group.
             auto box = std::make_unique<QWidget>();
             auto* column = new QVBoxLayout(box.get());
             column->addWidget(OnboardingRows::heading(t, 12, box.get()));
             column->addWidget(OnboardingRows::wrapped(t, 10, true, box.get()));
             column->addWidget(OnboardingRows::hint(t, box.get()));
             return box;
         }},
        {"accent badge", [](const QString& t) { return std::make_unique<ShellPageParts::AccentBadge>(t, 9); }},
        {"project commands editor",
         [&](const QString& t) {
             Project p;
             p.id = QUuid::createUuid();
             // The text goes in twice, as the project's name and as its detected command, while
             // the path is a real folder.
             p.name = t;
             p.path = folder.path();
             p.detectedCommand = t;
             return std::make_unique<ProjectCommandsEditor>(p, ProjectCommandsEditor::SaveHandler{});
         }},
        {"message box",
         [](const QString& t) {
             auto box = std::make_unique<QMessageBox>();
             // The text is placed inside a sentence in both parts, so markup has to stay literal
             // in the middle of a string as well.
             PlainText::setTexts(*box, "Remove " + t + "?", "The folder " + t + " stays.");
             return box;
         }},
        {"tooltip",
         [](const QString& t) {
             auto w = std::make_unique<QWidget>();
             w->setToolTip(PlainText::toolTip("Tolvane " + t));
             return w;
         }},
    };
    for (const Case& c : cases) {
        for (const QString& text : probe.texts()) {
            SCOPED_TRACE(std::string(c.name) + " " + text.toStdString());
            const std::unique_ptr<QWidget> view = c.build(text);
            view->adjustSize();
            view->grab();  // lays out and paints: an image named by markup would be loaded now
            EXPECT_EQ(showsAsMarkup(view.get(), text), QStringList());
            // Qt guesses whether a tooltip is rich text, so its stored form may be escaped. It is
            // decoded as HTML before comparing, and what the user would read must equal the input.
            // Views without a tooltip are searched for the text itself.
            if (!view->toolTip().isEmpty())
                EXPECT_EQ(QTextDocumentFragment::fromHtml(view->toolTip()).toPlainText(), "Tolvane " + text);
            else
                EXPECT_TRUE(showsText(view.get(), text));
            if (auto* box = qobject_cast<QMessageBox*>(view.get())) {
                // The main text must read back unchanged, so escaping it would fail here.
                EXPECT_EQ(box->text(), "Remove " + text + "?");
                EXPECT_TRUE(showsText(box, "The folder " + text + " stays."));
            }
            // Checked for every text and view, so the trace names the pair that opened the file.
            EXPECT_FALSE(probe.fileWasOpened());
        }
    }
    // Text that does not look like markup keeps its plain tooltip form.
    EXPECT_EQ(PlainText::toolTip("Tolvane shop"), "Tolvane shop");
}
