/*
 * Stacks an optional hosted widget above a text that says why access is needed, in one page
 * column. The constructor takes the bilingual text from explanationText() and hands it with the
 * model to accessExplanation(); the page itself connects no signals and stores nothing but the
 * view's pointer.
 */
#include "preferences/views/ExplainedPage.h"

#include "preferences/views/PreferencesRows.h"
#include "ui/SettingsPageKit.h"

#include <QVBoxLayout>

using namespace SettingsPageKit;
using namespace PreferencesRows;

namespace {

// The switch has no default branch, so a compiler that warns about unhandled enum values points
// here when an Explanation is added. A value outside the enum falls through to the empty text at
// the end.
Text explanationText(ExplainedPage::Explanation explanation) {
    switch (explanation) {
    case ExplainedPage::Explanation::windowLayout:
        return {"Układanie odczytuje okna innych aplikacji i zmienia ich położenie przez menedżera okien zgodnego z "
                "EWMH. W sesji X11 działa bez dodatkowych uprawnień.",
                "Window layout reads windows of other apps and changes their position through a window manager that "
                "follows EWMH. In an X11 session it works without extra permissions."};
    case ExplainedPage::Explanation::diskCleanup:
        return {"Skanowanie wskazanych lokalizacji wymaga dostępu do ich plików. Odczyt folderu służy sprawdzeniu "
                "zawartości; usuwanie jest oddzielną akcją czyszczenia. Foldery, które możesz odczytać, nie wymagają "
                "żadnego dodatkowego uprawnienia.",
                "Scanning selected locations requires access to their files. Reading a directory checks contents; "
                "deletion is a separate action. Folders you can read need no extra permission."};
    case ExplainedPage::Explanation::displays:
        return {"Ściemniacz przyciemnia wybrane ekrany nakładką albo, bez menedżera kompozycji, krzywymi kolorów "
                "ekranu. Nie odczytuje obrazu ekranu.",
                "Display dimmer darkens selected displays with an overlay or, without a compositing manager, with the "
                "screen's color ramps. It never reads screen pixels."};
    }
    return {};
}

}  // namespace

// The pointer is kept for hostedView(), which therefore returns null when no view was given.
ExplainedPage::ExplainedPage(QWidget* view, Explanation explanation, PreferencesModel& model, QWidget* parent)
    : QWidget(parent), m_view(view) {
    QList<QWidget*> blocks;
    // The view goes in first, so the explanation stands below it; a null view is skipped and
    // leaves a list of one block.
    if (view) blocks << view;
    blocks << accessExplanation(explanationText(explanation), model);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pageColumn(blocks));
}
