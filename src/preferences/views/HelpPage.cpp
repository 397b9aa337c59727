/*
 * Builds the getting-started tips from fixed bilingual texts. helpGroup() makes one group of three
 * rows through helpRow(), and makePage() sets such a group into a page column on a widget of its
 * own. Each call creates new widgets, so the tips can stand in two places at once.
 */
#include "preferences/views/HelpPage.h"

#include "ui/SettingsPageKit.h"
#include "ui/PanelWidgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace SettingsPageKit;

namespace {

// Returns a row without a parent, so the caller has to hand it to a group, as helpGroup() does at
// once.
QWidget* helpRow(const Text& title, const Text& detail, const QString& symbol) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    QLabel* icon = PanelWidgets::symbol(symbol, 13, PanelWidgets::Tone::secondary, row);
    // The fixed width starts the texts of the rows at the same place whatever the symbol's own
    // width: 14 margin, 20 icon and 12 spacing put the label at 46 pixels.
    icon->setFixedWidth(20);
    icon->setAlignment(Qt::AlignCenter);
    // Top alignment keeps the icon beside the title when the detail wraps onto more lines.
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(rowLabel(title, detail, row), 1);
    return row;
}

}  // namespace

QWidget* HelpPage::helpGroup(QWidget* parent) {
    auto* group = new SettingsGroup({"Pierwsze kroki", "Getting Started"}, parent);
    group->setObjectName(QStringLiteral("gettingStartedGroup"));
    group->addRow(helpRow({"Dodaj pierwszy projekt", "Add your first project"},
                          {"W panelu wybierz Localhost, a następnie Dodaj projekt. Możesz też dodać go na stronie "
                           "Localhost w ustawieniach.",
                           "In the panel choose Localhost, then click Add project. You can also add it on the "
                           "Localhost page of the settings."},
                          QStringLiteral("folder.badge.plus")));
    // Alt+V is written into the text and not read from the settings, so a new default shortcut has
    // to be entered here too, in both languages.
    group->addRow(helpRow({"Otwórz historię schowka", "Open clipboard history"},
                          {"Włącz Historię schowka w panelu i otwieraj ją skrótem (domyślnie Alt+V; zmienisz go "
                           "na stronie Skróty klawiszowe).",
                           "Turn on Clipboard History in the panel, then open it with its shortcut (Alt+V by default; "
                           "change it in Shortcuts)."},
                          QStringLiteral("doc.on.clipboard")));
    group->addRow(helpRow({"Ustaw ochronę baterii", "Set up battery protection"},
                          {"Na stronie System i bateria wybierz sytuacje, w których lokalne serwery mają się "
                           "zatrzymywać.",
                           "On the System & Battery page, choose when local development servers should stop."},
                          QStringLiteral("bolt.shield")));
    return group;
}

QWidget* HelpPage::makePage(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The page gets a group of its own because a widget can have just one parent.
    layout->addWidget(pageColumn({helpGroup()}));
    return page;
}
