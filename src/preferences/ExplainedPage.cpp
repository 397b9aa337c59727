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
                "zawartości; usuwanie jest oddzielną akcją czyszczenia. Pełny dostęp do dysku nie jest wymagany do "
                "korzystania ze wskazanych, dostępnych lokalizacji.",
                "Scanning selected locations requires access to their files. Reading a directory checks contents; "
                "deletion is a separate action. Full Disk Access is not required for accessible folders."};
    case ExplainedPage::Explanation::displays:
        return {"Ściemniacz nakłada przyciemnienie na wybrane ekrany. Nie odczytuje obrazu ekranu i nie wymaga zgody "
                "na jego nagrywanie.",
                "Display dimmer overlays shading on selected displays. It does not capture screen pixels and does not "
                "require Screen Recording permission."};
    }
    return {};
}

}  // namespace

ExplainedPage::ExplainedPage(QWidget* view, Explanation explanation, PreferencesModel& model, QWidget* parent)
    : QWidget(parent), m_view(view) {
    QList<QWidget*> blocks;
    if (view) blocks << view;
    blocks << accessExplanation(explanationText(explanation), model);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pageColumn(blocks));
}
