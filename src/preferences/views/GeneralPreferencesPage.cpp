/*
 * Lays out six setting groups in one column and keeps their controls in step with the stored
 * settings. A choice in the profile, browser or terminal picker is written to the model, and the
 * changed signals of the model and the localization manager lead to refresh(), which sets those
 * pickers again from storage. The lists of installed browsers and terminals arrive later from a
 * background read; until then refresh() works with empty lists and the stored choice. The pickers
 * write on activated, which Qt emits for user choices and not for changes made by code, so a
 * refresh does not write back.
 */
#include "preferences/views/GeneralPreferencesPage.h"

#include "core/Background.h"
#include "core/Localization.h"
#include "core/VaneSettings.h"
#include "preferences/views/PreferencesModel.h"
#include "preferences/views/PreferencesRows.h"
#include "ui/SettingsPageKit.h"
#include "ui/ShellPageParts.h"
#include "ui/LaunchAtLoginRow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace SettingsPageKit;
using namespace PreferencesRows;

namespace {

// Makes an empty box without a parent; the caller fills and places it. The fixed width keeps long
// entries from stretching the row. The name is captured by value with both languages, so the
// callback can choose the current one after this function has returned.
QComboBox* picker(const Text& accessibleName, int width) {
    auto* box = new QComboBox;
    box->setFixedWidth(width);
    box->setAccessibleName(accessibleName.current());
    ShellPageParts::followLanguage(box, [box, accessibleName] { box->setAccessibleName(accessibleName.current()); });
    return box;
}

// Fills the picker with the lines, the stored one current, without telling anyone.
void fillPicker(QComboBox* box, const QList<ApplicationPickerItem>& items, const QString& stored) {
    // Clearing and adding entries moves the current index, so listeners would hear passing values.
    // The block lasts until the function returns.
    const QSignalBlocker block(box);
    box->clear();
    for (const ApplicationPickerItem& item : items) box->addItem(item.text, item.id);
    // findData() gives -1 when no entry carries the stored id, and max turns that into the first
    // entry instead of a blank box. With ids a, b, c a stored c selects index 2, and a stored x
    // selects index 0.
    box->setCurrentIndex(std::max(0, box->findData(stored)));
}

}  // namespace

// The model is kept by reference and must outlive the page.
GeneralPreferencesPage::GeneralPreferencesPage(PreferencesModel& model, LaunchAtLogin* launch,
                                               ApplicationDirectory* applications, QWidget* parent)
    : QWidget(parent), m_model(model) {
    auto* startup = new SettingsGroup({"Start", "Startup"});
    m_launchRow = new LaunchAtLoginRow(nullptr, launch);
    // The shared row brings no padding of its own; inset it like the page's other rows.
    m_launchRow->setContentsMargins(14, 12, 14, 12);
    startup->addRow(m_launchRow);

    // The program's language: the whole interface follows at once.
    auto* language = new SettingsGroup({"Język", "Language"});
    // The namespace has to be spelled out: inside this class the plain name finds the member
    // function languagePicker(), which hides the one from PreferencesRows.
    m_language = PreferencesRows::languagePicker(190);
    language->addRow(ShellPageParts::controlRow(
        rowLabel({"Język interfejsu", "Interface Language"},
                 {"Teksty całej aplikacji zmieniają się od razu.", "Every text of the app changes at once."}),
        m_language, language, 16));

    auto* profile = new SettingsGroup({"Profil", "Profile"});
    // This row needs its detail label later, as refresh() writes the profile's subtitle into it,
    // so the variant that hands out both labels is used. The title is fixed and is bound to its
    // two languages here.
    ShellPageParts::RowLabel profileLabel = ShellPageParts::rowLabel(nullptr);
    SettingsPageKit::bindText(profileLabel.title, {"Sposób pracy", "Workflow"});
    m_profileDetail = profileLabel.detail;
    m_profileDetail->setObjectName(QStringLiteral("profileDetail"));
    m_profile = picker({"Sposób pracy", "Workflow"}, 155);  // read by its row's title
    m_profile->setObjectName(QStringLiteral("profilePicker"));
    // The entries get the raw value as data and no text yet. refresh() sets the titles by
    // position, so both places must walk allCases() in the same order.
    for (UserProfile choice : allCases<UserProfile>()) m_profile->addItem(QString(), rawValue(choice));
    profile->addRow(ShellPageParts::controlRow(profileLabel.widget, m_profile, profile, 16));
    // The item data is turned back into a profile, and a string that names none is ignored.
    // activated also comes when the current entry is picked again, so the value written may equal
    // the stored one.
    connect(m_profile, &QComboBox::activated, this, [this](int index) {
        if (auto choice = fromRawValue<UserProfile>(m_profile->itemData(index).toString()))
            writeSetting(m_model, &VaneSettings::profile, *choice);
    });

    auto* browser = new SettingsGroup({"Otwieranie projektów (Dla programistów)", "Opening Projects (Developer)"});
    m_browser = picker({"Przeglądarka dla Localhost", "Browser for Localhost"}, 155);
    m_browser->setObjectName(QStringLiteral("browserPicker"));
    browser->addRow(ShellPageParts::controlRow(
        rowLabel({"Przeglądarka dla Localhost", "Browser for Localhost"},
                 {"Używana do otwierania adresów lokalnych serwerów.", "Used to open local server addresses."}),
        m_browser, browser, 16));
    // The pick is compared with the browser in force, and the same one again stores nothing.
    // Otherwise an unchanged pick would rewrite both browser fields.
    connect(m_browser, &QComboBox::activated, this, [this](int index) {
        const QString id = m_browser->itemData(index).toString();
        VaneSettings settings = m_model.settings();
        if (id == chosenBrowser(settings).id) return;  // also the stored one that is not installed
        // A picked entry replaces the browser older settings named.
        settings.defaultBrowser = DefaultBrowserChoice::system;
        // Both fields go out in one storeSettings() call, so no listener sees the new application
        // beside the old default choice.
        settings.browserApplication = id;
        m_model.storeSettings(settings);
    });
    m_terminal = picker({"Terminal", "Terminal"}, 155);
    browser->addRow(ShellPageParts::controlRow(
        rowLabel({"Terminal", "Terminal"},
                 {"Używany do otwierania folderów projektów.", "Used to open project folders."}),
        m_terminal, browser, 16));
    // One field holds the terminal, so writeSetting() is enough here. Picking the terminal already
    // in force stores nothing.
    connect(m_terminal, &QComboBox::activated, this, [this](int index) {
        const QString id = m_terminal->itemData(index).toString();
        if (id != chosenTerminal(m_model.settings()).id) writeSetting(m_model, &VaneSettings::terminalApplication, id);
    });
    // Until the installed ones are read the pickers offer the system's own and the stored one.
    if (applications) {
        // The first lambda runs off the main thread and therefore captures the directory pointer
        // alone and touches no member; the directory must live until the read is done. The second
        // lambda receives the result and may change the page.
        inBackground(
            this,
            [applications] {
                // Both roles are read in one job, so a single refresh() updates both pickers.
                return std::make_pair(readApplicationChoices(ApplicationRole::browser, *applications),
                                      readApplicationChoices(ApplicationRole::terminal, *applications));
            },
            [this](const std::pair<ApplicationChoices, ApplicationChoices>& read) {
                // The lists have to be set before refresh(), which builds the entries from them.
                // The selection is then looked up by id, so the stored choice stays current
                // although its position may move.
                m_browsers = read.first;
                m_terminals = read.second;
                refresh();
            });
    }

    auto* configuration = new SettingsGroup({"Konfiguracja", "Configuration"});
    m_tour = new QPushButton;
    m_tour->setObjectName(QStringLiteral("openTourButton"));
    const Text tourText{"Otwórz kreator", "Open Tour"};
    m_tour->setText(tourText.current());
    ShellPageParts::followLanguage(m_tour, [this, tourText] { m_tour->setText(tourText.current()); });
    connect(m_tour, &QPushButton::clicked, this, [this] { m_model.showOnboardingWindow(); });
    configuration->addRow(ShellPageParts::controlRow(
        rowLabel({"Kreator powitalny", "Welcome Tour"}, {"Wygląd, funkcje i wyjaśnienie dostępu w Linuksie.",
                                                         "Appearance, features, and Linux access guide."}),
        m_tour, configuration, 8));

    auto* quick = new SettingsGroup({"Szybki dostęp", "Quick Access"});
    quick->addRow(navigationRow({"Mini menu, ikona aplikacji i styl szkła", "Mini menu, app icon, and glass style"},
                                QStringLiteral("paintbrush"), PreferencesTab::appearance, m_model));
    quick->addRow(navigationRow({"Schowek i codzienne czynności", "Clipboard and daily actions"},
                                QStringLiteral("keyboard"), PreferencesTab::keyboardShortcuts, m_model));
    quick->addRow(navigationRow(
        {"Statusy zgód, cel dostępu i ustawienia pulpitu", "Permission statuses, access purpose, and desktop settings"},
        QStringLiteral("hand.raised"), PreferencesTab::access, m_model));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pageColumn({startup, language, profile, browser, configuration, quick}));

    connect(&m_model, &PreferencesModel::changed, this, &GeneralPreferencesPage::refresh);
    // Both language signals lead to the same slot, so one change of language may run refresh()
    // twice; the second run ends in the same display.
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, this, &GeneralPreferencesPage::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, this,
            &GeneralPreferencesPage::refresh);
    refresh();
}

// Expects the profile entries to exist already, since it changes their texts by index and adds
// none.
void GeneralPreferencesPage::refresh() {
    const VaneSettings& settings = m_model.settings();
    {
        // The inner braces end this block before the other two pickers are filled, as fillPicker()
        // brings its own blocker.
        const QSignalBlocker block(m_profile);
        const QList<UserProfile> profiles = allCases<UserProfile>();
        for (int i = 0; i < profiles.size(); ++i) m_profile->setItemText(i, title(profiles[i]));
        // The lookup goes by the raw value stored as item data, so the selection does not depend
        // on the translated titles.
        m_profile->setCurrentIndex(m_profile->findData(rawValue(settings.profile)));
        m_profileDetail->setText(subtitle(settings.profile));
    }
    // The chosen entry is passed along with the installed list, so a stored browser that is not
    // installed still has a line to be shown as current.
    const ApplicationChoice browser = chosenBrowser(settings);
    fillPicker(m_browser, pickerItems(m_browsers, browser), browser.id);
    const ApplicationChoice terminal = chosenTerminal(settings);
    fillPicker(m_terminal, pickerItems(m_terminals, terminal), terminal.id);
}
