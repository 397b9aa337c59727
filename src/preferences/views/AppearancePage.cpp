/*
 * Builds a settings page of selectable cards and a drop-down list, and keeps them in step with the
 * settings held by the model. The constructor creates each widget once and leaves some texts
 * blank; refresh() then fills in those texts, the selection marks and the detected light or dark
 * badge. Clicks do not change the cards directly: they write to the model, and its changed signal
 * brings refresh() back to redraw from the stored values. The lists m_modules and m_icons tie each
 * card and mark to the setting it stands for, so refresh() can walk them without knowing the
 * single rows.
 */
#include "preferences/views/AppearancePage.h"

#include "core/Localization.h"
#include "preferences/views/PreferencesModel.h"
#include "preferences/views/PreferencesRows.h"
#include "ui/SettingsPageKit.h"
#include "ui/ShellPageParts.h"
#include "ui/SymbolIcons.h"
#include "ui/AppIcon.h"
#include "ui/PanelWidgets.h"
#include "ui/VaneStyle.h"
#include "ui/AccessibleControls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace SettingsPageKit;
using namespace PreferencesRows;
using PanelWidgets::Tone;
using ShellPageParts::ChoiceCard;

namespace {

// Describes one module card. The pointer to member names a bool inside MiniMenuConfiguration
// without naming an object, so one loop can build the cards and the same flag can later be read
// from, or flipped in, whichever settings record is at hand.
struct ModuleRow {
    bool MiniMenuConfiguration::*flag;
    const char* symbol;
    Text title;
    Text detail;
};

// The order here is also the order of m_modules, and so the index that moduleCard() takes: moving
// a row or inserting one in the middle shifts the indexes after it. The list is built on the first
// call and lives until the program ends, so the returned reference stays valid.
const QList<ModuleRow>& moduleRows() {
    static const QList<ModuleRow> rows = {
        {&MiniMenuConfiguration::systemMonitoring,
         "gauge.with.needle",
         {"Monitorowanie systemu", "System Monitoring"},
         {"Pokazuje lub ukrywa przełącznik wskaźników w menu", "Shows or hides the gauge switch in the menu"}},
        {&MiniMenuConfiguration::windowManagement,
         "macwindow.on.rectangle",
         {"Zarządzanie oknami", "Window Management"},
         {"Przełącznik, układanie i przyciąganie okien", "Switcher, layout and snapping"}},
        {&MiniMenuConfiguration::clipboardHistory,
         "doc.on.clipboard",
         {"Historia schowka", "Clipboard History"},
         {"Lokalne zapisywanie i szybki dostęp", "Local history and quick access"}},
        {&MiniMenuConfiguration::keyboardCleaning,
         "keyboard",
         {"Czyszczenie klawiatury", "Keyboard Cleaning"},
         {"Tymczasowa blokada klawiszy", "Temporary keystroke lock"}},
        {&MiniMenuConfiguration::quitProtection,
         "xmark.shield",
         {"Ochrona Ctrl+Q", "Ctrl+Q Protection"},
         {"Potwierdzenie przed zamknięciem aplikacji", "Confirmation before quitting app"}},
        {&MiniMenuConfiguration::keepAwake,
         "moon.zzz",
         {"Nie usypiaj", "Keep Awake"},
         {"Utrzymuje komputer w gotowości", "Keeps the computer awake"}},
        {&MiniMenuConfiguration::screenDimming,
         "sun.max",
         {"Przyciemnienie ekranów", "Screen Dimming"},
         {"Domyślnie aktywne na 2. ekranie. Ukryte w menu przy samym laptopie.",
          "Active on secondary display. Hidden in menu when using laptop screen alone."}},
        {&MiniMenuConfiguration::localhost,
         "terminal",
         {"Localhost (Dla programistów)", "Localhost (Developer)"},
         {"Projekty i lokalne serwery", "Projects and local servers"}},
        {&MiniMenuConfiguration::sshServers,
         "server.rack",
         {"Serwery SSH", "SSH Servers"},
         {"Szybka lista serwerów w menu", "Quick server list in menu"}},
    };
    return rows;
}

// Word wrap lets a long paragraph grow in height instead of demanding its full length as the width
// of the page.
QLabel* wrappedText(const Text& text, qreal size, QWidget* parent) {
    QLabel* label = ShellPageParts::textLabel(text, size, QFont::Normal, true, parent);
    label->setWordWrap(true);
    return label;
}

// The preview of an icon choice, or the "app.fill" symbol in the accent colour when none is shipped.
QLabel* iconPreview(AppIconChoice choice, QWidget* parent) {
    auto* preview = new QLabel(parent);
    preview->setObjectName(QStringLiteral("iconPreview"));
    preview->setFixedSize(44, 44);
    preview->setAlignment(Qt::AlignCenter);
    // Two cases lead to the fallback: no icon returned at all, and an icon that is returned but
    // null. The optional must be tested first, since the second test looks inside it.
    if (std::optional<QIcon> icon = AppIcon::iconImage(choice); icon && !icon->isNull()) {
        preview->setPixmap(icon->pixmap(QSize(44, 44)));
        // In Qt an invalid QVariant removes a dynamic property, so "symbol" is present on the
        // fallback preview and absent on one that shows a real icon.
        preview->setProperty("symbol", QVariant());
    } else {
        preview->setProperty("symbol", QStringLiteral("app.fill"));
        // Drawn at 36 inside the 44 pixel label, which leaves a margin of 4 on each side. The
        // pixel ratio is passed along so the symbol suits the density of the screen.
        preview->setPixmap(SymbolIcons::pixmap(QStringLiteral("app.fill"), 36, VaneStyle::accent(preview->palette()),
                                               preview->devicePixelRatioF()));
    }
    return preview;
}

}  // namespace

// Works on its own copy, so the caller's record is untouched until the result is stored. The
// gauges test looks at the resulting record, not at which flag was flipped. Example: with
// monitoring and showSystemStats both true, flipping systemMonitoring gives false and false;
// flipping it again gives true and false, because nothing here turns the gauges back on.
VaneSettings AppearancePage::toggledModule(VaneSettings settings, bool MiniMenuConfiguration::*flag) {
    settings.miniMenu.*flag = !(settings.miniMenu.*flag);
    // Without the module the gauges have no switch in the menu, so they go off too (and stay off).
    if (!settings.miniMenu.systemMonitoring) settings.showSystemStats = false;
    return settings;
}

// The first refresh() has to stay at the end: it uses m_detected and m_labelPicker without a null
// test, and both are created along the way.
AppearancePage::AppearancePage(PreferencesModel& model, QWidget* glass, QWidget* parent)
    : QWidget(parent), m_model(model) {
    auto* mini = new SettingsGroup({"Mini menu", "Mini Menu"});
    QLabel* intro =
        wrappedText({"Wybierz elementy widoczne w panelu ikony w zasobniku. Układ pozostaje stały i dopasowuje wysokość do "
                     "wybranych modułów.",
                     "Choose items visible in the tray icon's panel. Layout adapts its height to selected "
                     "modules."},
                    12, mini);
    intro->setContentsMargins(14, 14, 14, 14);
    mini->addRow(intro);
    for (const ModuleRow& module : moduleRows()) {
        auto* card = new ChoiceCard(ChoiceCard::Look::plain, 0, mini);
        card->setObjectName(QStringLiteral("moduleCard"));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 11, 14, 11);
        row->setSpacing(12);
        QLabel* icon = PanelWidgets::symbol(QString::fromLatin1(module.symbol), 15, Tone::secondary, card);
        icon->setFixedWidth(22);
        icon->setAlignment(Qt::AlignCenter);
        // An unknown symbol leaves an empty label rather than none. Its fixed width of 22 still
        // takes up the space, so the titles of all rows start at the same position.
        if (!SymbolIcons::isKnown(QString::fromLatin1(module.symbol))) icon->clear();
        row->addWidget(icon);
        // The stretch of 1 gives the text the spare width and so pushes the selection mark to the
        // right edge.
        row->addWidget(rowLabel(module.title, module.detail, card), 1);
        row->addSpacing(10);
        QLabel* mark = ShellPageParts::selectionMark(18, card);
        row->addWidget(mark);
        // The spoken name of a module card is renewed by this language hook, since refresh() sets
        // accessible names on the icon cards but not on these.
        card->setAccessibleName(module.title.current());
        ShellPageParts::followLanguage(card,
                                       [card, title = module.title] { card->setAccessibleName(title.current()); });
        // The flag is captured by value, while the settings are read at the moment of the click. A
        // change made elsewhere since the page was built is therefore kept, and one flag is
        // flipped on top of it.
        const auto flag = module.flag;
        connect(card, &QAbstractButton::clicked, this,
                [this, flag] { m_model.storeSettings(toggledModule(m_model.settings(), flag)); });
        mini->addRow(card);
        m_modules << Module{flag, card, mark};
    }

    auto* icons = new SettingsGroup({"Ikona aplikacji", "App Icon"});
    auto* iconBody = new QWidget(icons);
    auto* iconColumn = new QVBoxLayout(iconBody);
    iconColumn->setContentsMargins(14, 14, 14, 14);
    iconColumn->setSpacing(12);
    iconColumn->addWidget(wrappedText({"Wybierz wariant ikony wyświetlany w zasobniku, na pasku zadań i w oknach "
                                       "programu. Dynamiczna ikona dopasowuje się automatycznie do "
                                       "trybu jasnego i ciemnego.",
                                       "Choose the icon variant displayed in the tray, the taskbar and the program's "
                                       "windows. The dynamic icon adapts automatically to light and dark "
                                       "mode."},
                                      12, iconBody));
    // Captures by reference, which is fine because it runs only inside the constructor. The click
    // handler it installs lives on after that and so captures this and the choice by value. Title
    // and description start empty; refresh() finds them by their object names and fills them.
    auto makeIconCard = [&](AppIconChoice choice) {
        auto* card = new ChoiceCard(ChoiceCard::Look::outlined, 12, iconBody);
        card->setObjectName(QStringLiteral("iconCard-") + rawValue(choice));
        AccessibleControls::markOneOfMany(card);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        row->addWidget(iconPreview(choice, card));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* titleLine = new QHBoxLayout;
        titleLine->setSpacing(6);
        QLabel* title = PanelWidgets::label(QString(), 13, QFont::DemiBold, Tone::primary, card);
        title->setObjectName(QStringLiteral("iconTitle"));
        // Wraps: the two cards side by side are narrower than a Polish title on one line, and a
        // card wider than its half would make the whole page wider than the window.
        wrapToHeight(title);
        titleLine->addWidget(title);
        // The detected appearance badge belongs to the dynamic card alone. Because refresh() uses
        // m_detected unchecked, the page must keep building that card.
        if (choice == AppIconChoice::dynamic) {
            titleLine->addWidget(ShellPageParts::accentBadge({"Domyślna", "Default"}, 9, card));
            m_detected = PanelWidgets::symbolLabel(QStringLiteral("sun.max.fill"), QString(), 9, QFont::Medium,
                                                   Tone::secondary, card);
            m_detected->setObjectName(QStringLiteral("detectedAppearance"));
            titleLine->addWidget(m_detected);
        }
        titleLine->addStretch(1);
        texts->addLayout(titleLine);
        QLabel* description = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, card);
        description->setObjectName(QStringLiteral("iconDescription"));
        wrapToHeight(description);
        texts->addWidget(description);
        row->addLayout(texts, 1);
        row->addSpacing(4);
        QLabel* mark = ShellPageParts::selectionMark(18, card);
        row->addWidget(mark);
        connect(card, &QAbstractButton::clicked, this, [this, choice] {
            // Choosing the card already selected applies and stores again.
            writeSetting(m_model, &VaneSettings::appIcon, choice);
            // The call passes no choice along, so the setting has to be written before it.
            m_model.applyAppIcon();
        });
        m_icons << Icon{choice, card, mark};
        return card;
    };
    // The dynamic card takes a full row; the light and dark cards share the next one, with equal
    // stretch so that they get equal shares of the width.
    iconColumn->addWidget(makeIconCard(AppIconChoice::dynamic));
    auto* pair = new QHBoxLayout;
    pair->setSpacing(12);
    pair->addWidget(makeIconCard(AppIconChoice::light), 1);
    pair->addWidget(makeIconCard(AppIconChoice::dark), 1);
    iconColumn->addLayout(pair);
    icons->addRow(iconBody);

    auto* menuBar = new SettingsGroup({"Ikona w zasobniku", "Tray Icon"});
    m_labelPicker = new QComboBox;
    m_labelPicker->setFixedWidth(155);
    // Items are added without text but with the raw value of their mode as data. The data
    // identifies the mode in any language, and refresh() supplies the visible titles.
    for (MenuBarDisplayMode mode : allCases<MenuBarDisplayMode>()) m_labelPicker->addItem(QString(), rawValue(mode));
    // Qt emits activated when the user picks an item, not when code sets the index, so refresh()
    // selecting the stored mode does not write it back. Data that does not convert to a mode
    // stores nothing.
    connect(m_labelPicker, &QComboBox::activated, this, [this](int index) {
        if (auto mode = fromRawValue<MenuBarDisplayMode>(m_labelPicker->itemData(index).toString()))
            writeSetting(m_model, &VaneSettings::menuBarDisplayMode, *mode);
    });
    menuBar->addRow(ShellPageParts::controlRow(
        rowLabel({"Podpowiedź ikony", "Icon Tooltip"},
                 {"Wybierz, co podpowiedź ikony w zasobniku pokazuje obok nazwy Tolvane.",
                  "Choose what the tray icon's tooltip shows beside the name Tolvane."}),
        m_labelPicker, menuBar));
    // This row passes no control: it informs and changes no setting.
    menuBar->addRow(ShellPageParts::controlRow(
        rowLabel({"Kolor menu", "Menu Color"},
                 {"Neutralny materiał systemowy, zielone wskaźniki i kolor akcentu motywu pulpitu.",
                  "Neutral system material, green indicators, and the desktop theme's accent color."}),
        nullptr, menuBar));

    // The list order is the order handed to the page column. Without a glass view the page has
    // three blocks: modules, app icon and tray icon.
    QList<QWidget*> blocks{mini};
    if (glass) blocks << glass;
    blocks << icons << menuBar;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pageColumn(blocks));

    connect(&m_model, &PreferencesModel::changed, this, &AppearancePage::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, this, &AppearancePage::refresh);
    refresh();
}

// Returns null when no card was built for the choice.
ChoiceCard* AppearancePage::iconCard(AppIconChoice choice) const {
    for (const Icon& icon : m_icons)
        if (icon.choice == choice) return icon.card;
    return nullptr;
}

// Copies the state of the model into the widgets and stores nothing, so it can run at any time
// once the constructor has made them.
void AppearancePage::refresh() {
    const VaneSettings& settings = m_model.settings();
    for (const Module& module : m_modules) {
        const bool on = settings.miniMenu.*(module.flag);
        module.card->setSelected(on);
        ShellPageParts::setSelectionMark(module.mark, on, 0.55);
    }
    for (const Icon& icon : m_icons) {
        const bool selected = settings.appIcon == icon.choice;
        icon.card->setSelected(selected);
        ShellPageParts::setSelectionMark(icon.mark, selected, 0.4);
        // Found by the object names given in the constructor and used without a null test, so a
        // renamed label must be renamed here as well.
        icon.card->findChild<QLabel*>(QStringLiteral("iconTitle"))->setText(title(icon.choice));
        icon.card->findChild<QLabel*>(QStringLiteral("iconDescription"))->setText(subtitle(icon.choice));
        icon.card->setAccessibleName(title(icon.choice));
    }
    // Read afresh on each run, so the badge follows the system mode whenever the model reports a
    // change. In dark mode it gets the moon symbol and "Detected: Dark".
    const bool dark = m_model.isSystemDarkMode();
    const QString symbol = dark ? QStringLiteral("moon.stars.fill") : QStringLiteral("sun.max.fill");
    m_detected->setProperty("symbol", symbol);
    m_detected->setText((dark ? locDirect(QStringLiteral("Wykryto: Ciemny"), QStringLiteral("Detected: Dark"))
                              : locDirect(QStringLiteral("Wykryto: Jasny"), QStringLiteral("Detected: Light"))));
    // Holds back the picker's signals until the end of the function, so that new texts and a new
    // index are not announced as changes.
    const QSignalBlocker block(m_labelPicker);
    const QList<MenuBarDisplayMode> modes = allCases<MenuBarDisplayMode>();
    // Pairs by position: item i was added for modes[i], because the constructor walks the same
    // allCases list.
    for (int i = 0; i < modes.size(); ++i) m_labelPicker->setItemText(i, title(modes[i]));
    // Looks the mode up by its raw value, not by the translated text. If it is not found, findData
    // gives -1 and the picker shows no selection.
    m_labelPicker->setCurrentIndex(m_labelPicker->findData(rawValue(settings.menuBarDisplayMode)));
}
