/*
 * Puts a settings view and a short text about the access behind it on one page. The constructor
 * picks the text by the explanation value, wraps it with the model in an explanation block, and
 * lays out the view and that block in a single column. Each text is a pair with the Polish wording
 * first and the English second, so a new one must keep that order.
 */
#include "preferences/ExplainedPage.h"

#include "preferences/PreferencesRows.h"
#include "ui/SettingsPageKit.h"

#include <QVBoxLayout>

using namespace SettingsPageKit;
using namespace PreferencesRows;

namespace {

Text explanationText(ExplainedPage::Explanation explanation) {
    switch (explanation) {
    case ExplainedPage::Explanation::windowLayout:
        return {"Dostępność pozwala odczytać okna innych aplikacji i zmienić ich położenie. Zgoda dotyczy sterowania "
                "oknami pulpitu w sesji X11.",
                "Accessibility allows reading windows of other apps and changing their position. Permission is for "
                "controlling desktop windows in an X11 session."};
    case ExplainedPage::Explanation::diskCleanup:
        return {"Skanowanie wskazanych lokalizacji wymaga dostępu do ich plików. Odczyt folderu służy sprawdzeniu "
                "zawartości; usuwanie jest oddzielną akcją czyszczenia. Foldery, które możesz odczytać, nie wymagają "
                "żadnego dodatkowego uprawnienia.",
                "Scanning selected locations requires access to their files. Reading a directory checks contents; "
                "deletion is a separate action. Folders you can read need no extra permission."};
    case ExplainedPage::Explanation::displays:
        return {"Ściemniacz nakłada przyciemnienie na wybrane ekrany. Nie odczytuje obrazu ekranu i nie wymaga zgody "
                "na jego nagrywanie.",
                "Display dimmer overlays shading on selected displays. It does not capture screen pixels and needs no "
                "permission to record the screen."};
    }
    // Only a value with no case above gets here, and it yields an empty text. With no default
    // label, compilers can warn when a new enumerator lacks a case.
    return {};
}

}  // namespace

ExplainedPage::ExplainedPage(QWidget* view, Explanation explanation, PreferencesModel& model, QWidget* parent)
    : QWidget(parent), m_view(view) {
    QList<QWidget*> blocks;
    // A null view is left out, and the page then holds the explanation alone.
    if (view) blocks << view;
    blocks << accessExplanation(explanationText(explanation), model);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pageColumn(blocks));
}
