/*
 * Builds the Localhost tab: two setting groups, an optional hosted workspace and an access
 * explanation stacked in one page column. The constructor makes the widgets and connects the
 * signals, and refresh() fills in what can change, namely the switch state, the two counts and the
 * button's face. A click on the switch is stored through the settings model; the display follows
 * from the changed signals of the model, the board and the language. The constructor ends with a
 * direct refresh(), because the count labels and the add button get no text before it.
 */
#include "preferences/views/DeveloperPage.h"

#include "core/DisplayFormat.h"
#include "core/Localization.h"
#include "preferences/views/PreferencesModel.h"
#include "preferences/views/PreferencesRows.h"
#include "ui/SettingsPageKit.h"
#include "ui/ShellPageParts.h"
#include "projects/ProjectActions.h"
#include "projects/ProjectBoard.h"
#include "ui/PanelWidgets.h"
#include "ui/VaneStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace SettingsPageKit;
using namespace PreferencesRows;
using PanelWidgets::Tone;

// The model is kept by reference and must outlive the page. The board sits in a QPointer, so it
// may be destroyed earlier and refresh() can notice that.
DeveloperPage::DeveloperPage(PreferencesModel& model, ProjectBoard& board, ProjectActions& actions, QWidget* workspace,
                             QWidget* parent)
    : QWidget(parent), m_model(model), m_board(&board) {
    auto* manager = new SettingsGroup({"Menedżer Localhost", "Localhost Manager"});
    auto* managerRow = new QWidget(manager);
    auto* managerLayout = new QHBoxLayout(managerRow);
    managerLayout->setContentsMargins(14, 14, 14, 14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    const Text title{"Menedżer Localhost w menu", "Localhost manager in menu"};
    const Text detail{
        "Narzędzie zaprojektowane z myślą o programistach. Pozwala monitorować procesy localhost, "
        "zatrzymywać serwery i zarządzać projektami. Możesz je włączyć w każdym profilu.",
        "Tool designed for developers to monitor localhost processes, stop servers, and manage "
        "projects. Can be enabled in any profile."};
    titleLine->addWidget(ShellPageParts::textLabel(title, 13, QFont::Medium, false, managerRow));
    QLabel* badge = ShellPageParts::accentBadge({"Dla programistów", "Developer"}, 9, managerRow);
    badge->setContentsMargins(6, 2, 6, 2);
    titleLine->addWidget(badge);
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    QLabel* detailLabel = ShellPageParts::textLabel(detail, 11, QFont::Normal, true, managerRow);
    // Without wrapping, the long sentence would ask for its full width on one line and push the
    // page wide.
    detailLabel->setWordWrap(true);
    texts->addWidget(detailLabel);
    // The stretch of 1 gives the texts the spare width and keeps the switch at the right edge of
    // the row.
    managerLayout->addLayout(texts, 1);
    m_localhost = new QCheckBox(managerRow);
    m_localhost->setObjectName(QStringLiteral("localhostManagerSwitch"));
    managerLayout->addWidget(m_localhost, 0, Qt::AlignVCenter);
    // The texts are captured by value, since this runs again on a language change, long after the
    // constructor's locals are gone. The checkbox has no caption, so a screen reader depends on
    // these two strings.
    const auto retitle = [this, title, detail] {
        m_localhost->setAccessibleName(title.current());
        m_localhost->setAccessibleDescription(detail.current());
    };
    retitle();
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, m_localhost, retitle);
    // The whole settings value is copied, one field is changed and the copy is stored, so the
    // other settings keep what they hold at the moment of the click.
    onUserToggle(m_localhost, this, [this](bool on) {
        VaneSettings settings = m_model.settings();
        settings.miniMenu.localhost = on;
        m_model.storeSettings(settings);
    });
    manager->addRow(managerRow);

    auto* library = new SettingsGroup({"Biblioteka projektów", "Project Library"});
    auto* libraryRow = new QWidget(library);
    auto* libraryLayout = new QHBoxLayout(libraryRow);
    libraryLayout->setContentsMargins(14, 14, 14, 14);
    libraryLayout->setSpacing(14);
    QLabel* folder = PanelWidgets::symbol(QStringLiteral("folder"), 22, Tone::secondary, libraryRow);
    libraryLayout->addWidget(folder);
    // The two labels are kept as members because refresh() rewrites them; the widget around them
    // goes into the layout.
    ShellPageParts::RowLabel counts = ShellPageParts::rowLabel(libraryRow);
    m_libraryTitle = counts.title;
    m_libraryTitle->setObjectName(QStringLiteral("projectCount"));
    m_libraryDetail = counts.detail;
    m_libraryDetail->setObjectName(QStringLiteral("activeServerCount"));
    libraryLayout->addWidget(counts.widget, 1);
    m_add = new QPushButton(libraryRow);
    m_add->setObjectName(QStringLiteral("addProjectButton"));
    // The reference binds to the ProjectActions object itself, not to the constructor's parameter,
    // so the object has to live as long as the button can be clicked.
    connect(m_add, &QPushButton::clicked, this, [&actions] { actions.chooseAndAddProject(); });
    libraryLayout->addWidget(m_add);
    library->addRow(libraryRow);

    QList<QWidget*> blocks{manager, library};
    // A missing workspace is left out of the list, so no null pointer reaches the column.
    if (workspace) blocks << workspace;
    blocks << accessExplanation({"Potrzebujemy dostępu do wskazanego folderu, aby odczytać konfigurację i uruchomić "
                                 "polecenie projektu. Polecenie działa jako Twój użytkownik i może zmieniać pliki "
                                 "zgodnie z jego treścią. Nie wymaga uprawnień administratora.",
                                 "We need access to the selected folder to read configuration and run project "
                                 "commands. Commands run as your user. No administrator privileges required."},
                                m_model);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pageColumn(blocks));

    connect(&m_model, &PreferencesModel::changed, this, &DeveloperPage::refresh);
    connect(m_board, &ProjectBoard::changed, this, &DeveloperPage::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, this, &DeveloperPage::refresh);
    refresh();
}

// Reads the model and the board anew on each call, so it may follow any of the connected signals
// in any order.
void DeveloperPage::refresh() {
    const bool on = m_model.settings().miniMenu.localhost;
    showChecked(m_localhost, on);
    // Once the board is gone both counts become 0 instead of being read from a deleted object.
    const int projects = m_board ? int(m_board->projects().size()) : 0;
    const int servers = m_board ? m_board->activeDevServersCount() : 0;
    // Polish needs three forms where English has two: 1 projekt, 3 projekty, 5 projektów against 1
    // project, 5 projects.
    m_libraryTitle->setText(DisplayFormat::counted(projects, {"projekt", "projekty", "projektów"}, {"project", "projects"}));
    // With the number after a colon the words need no plural forms, so 1 and 5 servers share the
    // same text.
    m_libraryDetail->setText(locDirect(QStringLiteral("Aktywne serwery: "), QStringLiteral("Active servers: ")) +
                             QString::number(servers));
    PanelWidgets::setButtonSymbol(m_add, QStringLiteral("plus"));
    m_add->setText(locDirect(QStringLiteral("Dodaj projekt"), QStringLiteral("Add Project")));
}
