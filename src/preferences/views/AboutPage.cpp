/*
 * Builds a settings page as one column of groups and keeps its changing texts current. The
 * constructor lays out the rows once; each machine fact leaves behind a label paired with the
 * function that reads its value, and refreshFacts runs those pairs when the page is built, when it
 * is shown and when the interface goes into or out of Polish. Copying the report is asynchronous:
 * copyReport writes the text, asks the clipboard for it again and passes the outcome to
 * setCopyState. A counter raised on each press makes the late answers and timers of earlier
 * presses count for nothing.
 */
#include "preferences/views/AboutPage.h"

#include "core/DisplayFormat.h"
#include "core/Localization.h"
#include "core/LocalizedText.h"
#include "platform/Pasteboard.h"
#include "preferences/SystemInfoProvider.h"
#include "preferences/views/HelpPage.h"
#include "preferences/views/PreferencesRows.h"
#include "ui/ElidedLabel.h"
#include "ui/PanelWidgets.h"
#include "ui/SettingsPageKit.h"
#include "ui/ShellPageParts.h"
#include "ui/VaneStyle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using namespace SettingsPageKit;
using PanelWidgets::Tone;

namespace {

// In milliseconds, so 2.5 seconds. The time runs from the clipboard's answer and not from the
// press, so a slow clipboard does not shorten the notice.
constexpr int kCopiedNoticeMs = 2500;

// QLabel guesses the format of its text by default and would render a string that looks like HTML
// as rich text. Fixing the format to plain text shows such a string as it is written.
QLabel* plain(const QString& text, qreal pointSize, QFont::Weight weight, Tone tone, QWidget* parent) {
    QLabel* label = PanelWidgets::label(text, pointSize, weight, tone, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// Creates every widget before the first refresh at the end, because the refresh methods use the
// label and button pointers without testing them for null.
AboutPage::AboutPage(Inputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs)) {
    // With this default in place copyReport can call the function without a test. The other inputs
    // may stay empty: osVersion is replaced when its row is added, openUrl is tested at the click
    // and pasteboard at the copy.
    if (!m_inputs.report) m_inputs.report = [] { return SystemInfoProvider::diagnosticReport(); };

    // The header.
    auto* application = new SettingsGroup({"Aplikacja", "Application"});
    {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(16);
        QLabel* mark = PanelWidgets::symbol(QStringLiteral("rectangle.on.rectangle"), 32, Tone::primary, row);
        mark->setFixedSize(52, 52);
        mark->setAlignment(Qt::AlignCenter);
        layout->addWidget(mark, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(6);
        auto* nameLine = new QHBoxLayout;
        nameLine->setSpacing(8);
        nameLine->addWidget(plain(QStringLiteral("Tolvane"), 18, QFont::Bold, Tone::primary, row));
        QLabel* badge = plain(QStringLiteral("v") + SystemInfoProvider::appVersion(), 12, QFont::Medium,
                              Tone::secondary, row);
        badge->setObjectName(QStringLiteral("versionBadge"));
        nameLine->addWidget(badge);
        nameLine->addStretch(1);
        column->addLayout(nameLine);
        QLabel* description = ShellPageParts::textLabel(
            {"Lokalne serwery, historia schowka, ochrona Ctrl+Q i narzędzia do codziennej pracy na pulpicie.",
             "Local servers, clipboard history, Ctrl+Q quit protection, and daily desktop productivity tools."},
            12, QFont::Normal, true, row);
        description->setWordWrap(true);
        column->addWidget(description);
        auto* link = new QPushButton(row);
        link->setObjectName(QStringLiteral("websiteLink"));
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        const QUrl site(SystemInfoProvider::productWebsite());
        // The button shows only the host part of the address, while the click passes on the whole
        // URL.
        link->setText(site.host());
        PanelWidgets::setButtonSymbol(link, QStringLiteral("globe"), 12);
        // The handler keeps its own copy of the URL, since the local variable is gone by the time
        // of a click. Without an openUrl function the click does nothing.
        connect(link, &QPushButton::clicked, this, [this, site] {
            if (m_inputs.openUrl) m_inputs.openUrl(site);
        });
        column->addWidget(link, 0, Qt::AlignLeft);
        layout->addLayout(column, 1);
        application->addRow(row);
    }

    // Languages.
    auto* languages = new SettingsGroup({"Język i lokalizacja", "Language & Localization"});
    // Created empty: refreshLanguage writes both language labels, so their text has a single
    // source at start and later.
    m_systemLanguage = plain(QString(), 12, QFont::Medium, Tone::primary, nullptr);
    m_systemLanguage->setObjectName(QStringLiteral("systemLanguage"));
    languages->addRow(ShellPageParts::controlRow(
        rowLabel({"Wykryty język systemu", "Detected System Language"},
                 {"Główny język z ustawień regionalnych sesji.", "Primary language of the session's locale settings."}),
        m_systemLanguage, languages));
    m_preferredLanguages = plain(QString(), 11, QFont::Normal, Tone::secondary, nullptr);
    m_preferredLanguages->setObjectName(QStringLiteral("preferredLanguages"));
    languages->addRow(ShellPageParts::controlRow(
        rowLabel({"Preferowane języki", "Preferred Languages"},
                 {"Kolejność języków w ustawieniach regionalnych sesji.", "Language priority order of the session's locale."}),
        m_preferredLanguages, languages));
    m_language = PreferencesRows::languagePicker(175);
    languages->addRow(ShellPageParts::controlRow(
        rowLabel({"Język interfejsu", "Interface Language"},
                 {"Dopasowuje się automatycznie do systemu lub pozwala wymusić wybrany.",
                  "Matches your system automatically or lets you choose."}),
        m_language, languages));

    // The machine.
    auto* specs = new SettingsGroup({"Specyfikacja systemu i komputera", "System & Computer Specifications"});
    // Adds one row to the group and registers its value label with the function that fills it.
    // Nothing is read here, so the label stays empty until refreshFacts runs. A new fact needs
    // only another call of this lambda before the end of the constructor; the refreshes then
    // include it. The lambda captures locals by reference and must not be kept beyond the
    // constructor.
    auto addFact = [&](const QString& symbol, const Text& title, const QString& name, std::function<QString()> read) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(14, 14, 14, 14);
        layout->setSpacing(12);
        QLabel* icon = PanelWidgets::symbol(symbol, 13, Tone::secondary, row);
        icon->setFixedWidth(20);
        icon->setAlignment(Qt::AlignCenter);
        layout->addWidget(icon);
        layout->addWidget(ShellPageParts::textLabel(title, 12, QFont::Medium, false, row));
        // A long value takes further lines, broken only at spaces (a kernel version such as
        // "6.1.0-18-amd64" stays whole), and is cut past its third with the whole in its tool tip.
        auto* value = new ElidedLabel(QString(), 3, Qt::ElideRight, row);
        value->setWholeWords(true);
        value->setFont(VaneStyle::sized(value->font(), 12));
        PanelWidgets::setTone(value, Tone::secondary);
        value->setObjectName(name);
        // Lets the user select a single value with the mouse and copy it without taking the whole
        // report.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(value, 1);
        specs->addRow(row);
        // The label belongs to its row, so the list holds a plain pointer to it, valid for as long
        // as the row exists.
        m_facts.append({value, std::move(read)});
    };
    // An osVersion function given in the inputs takes the place of the system's own reading; the
    // other facts have no such substitute.
    addFact(
        QStringLiteral("laptopcomputer"), {"System operacyjny", "Operating System"}, QStringLiteral("fact-os"),
        m_inputs.osVersion ? m_inputs.osVersion : [] { return SystemInfoProvider::shownOsVersion(); });
    addFact(QStringLiteral("macmini"), {"Model komputera", "Computer Model"}, QStringLiteral("fact-model"),
            [] { return SystemInfoProvider::machineModel(); });
    // The architecture is appended even when no processor name is found, which gives for example
    // "Unknown (x86_64)".
    addFact(QStringLiteral("cpu"), {"Procesor i architektura", "Processor & Architecture"},
            QStringLiteral("fact-processor"),
            [] { return SystemInfoProvider::cpuBrand() + " (" + SystemInfoProvider::architecture() + ")"; });
    addFact(QStringLiteral("memorychip"), {"Pamięć (RAM)", "Memory (RAM)"},
            QStringLiteral("fact-memory"), [] { return SystemInfoProvider::shownMemory(); });
    addFact(QStringLiteral("gauge.with.needle"), {"Rdzenie procesora", "CPU Cores"}, QStringLiteral("fact-cores"),
            [] {
                // Polish needs three forms where English has two: 1 rdzeń, 4 rdzenie, 8 rdzeni
                // against 1 core, 4 cores, 8 cores.
                return DisplayFormat::counted(SystemInfoProvider::activeCores(), {"rdzeń", "rdzenie", "rdzeni"},
                                              {"core", "cores"});
            });
    addFact(QStringLiteral("network"), {"Nazwa hosta", "Host Name"}, QStringLiteral("fact-host"),
            [] { return SystemInfoProvider::hostName(); });
    addFact(QStringLiteral("clock"), {"Czas pracy systemu", "System Uptime"}, QStringLiteral("fact-uptime"),
            [] { return SystemInfoProvider::shownUptime(); });

    // The report.
    auto* diagnostics = new SettingsGroup({"Diagnostyka", "Diagnostics"});
    // The button has no text or symbol yet; the setCopyState call at the end of the constructor
    // gives it both.
    m_copy = new QPushButton;
    m_copy->setObjectName(QStringLiteral("copyReportButton"));
    connect(m_copy, &QPushButton::clicked, this, &AboutPage::copyReport);
    diagnostics->addRow(ShellPageParts::controlRow(
        rowLabel({"Raport diagnostyczny", "Diagnostic Report"},
                 {"Kopiuje parametry wersji, systemu i sprzętu do schowka.",
                  "Copies summary of app version, operating system, and hardware to clipboard."}),
        m_copy, diagnostics));

    // The footer.
    auto* footer = new QWidget;
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 8, 0, 4);
    footerRow->setSpacing(4);
    footerRow->addStretch(1);
    footerRow->addWidget(ShellPageParts::textLabel({"Napędza Tolvane | Stworzone z", "Powered By Tolvane | Made with"}, 11,
                                                   QFont::Medium, true, footer));
    footerRow->addWidget(PanelWidgets::symbol(QStringLiteral("heart.fill"), 11, Tone::primary, footer));
    footerRow->addWidget(
        ShellPageParts::textLabel({"przez twórców Tolvane", "by the Tolvane developers"}, 11, QFont::Medium, true, footer));
    footerRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The order in this list is the order on the page, from top to bottom.
    layout->addWidget(pageColumn({application, languages, specs, diagnostics, HelpPage::helpGroup(), footer}));

    LocalizationManager& l10n = LocalizationManager::shared();
    connect(&l10n, &LocalizationManager::changed, this, &AboutPage::refreshLanguage);
    // Fact values hold words and number forms of the interface language, so they are read again
    // and not just redrawn. Passing the current copy state back in translates the button without
    // changing what it reports; the counter is untouched, so a running notice still ends on time.
    connect(&l10n, &LocalizationManager::isPolishChanged, this, [this] {
        refreshLanguage();
        refreshFacts();
        setCopyState(m_copyState);
    });
    refreshLanguage();
    refreshFacts();
    setCopyState(CopyState::idle);
}

// Values such as the uptime go stale while the page is hidden, so they are read again before the
// user sees them. No timer runs here: the uptime stands still while the page stays open.
void AboutPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshLanguage();
    refreshFacts();
}

// Runs each stored reader on the calling thread and puts its result in the label. std::as_const
// keeps the loop from detaching the list, which a loop over a non-const QList can do.
void AboutPage::refreshFacts() {
    for (const Fact& fact : std::as_const(m_facts)) {
        const QString value = fact.read();
        fact.value->setFullText(value);
        // The label may cut a long value, so the tool tip and the accessible name both carry it
        // whole. They are set together with the text, or they would go on giving the previous
        // value.
        PanelWidgets::setPlainToolTip(fact.value, value);
        fact.value->setAccessibleName(value);
    }
}

// Covers only the two labels that report the session's languages. The picker for the interface
// language is not touched.
void AboutPage::refreshLanguage() {
    LocalizationManager& l10n = LocalizationManager::shared();
    m_systemLanguage->setText(l10n.systemLanguageDisplayName());
    m_preferredLanguages->setText(SystemInfoProvider::preferredLanguagesText().current());
}

void AboutPage::copyReport() {
    // Numbers this press. If a second press comes before the first is answered, the counter stands
    // at 2, and the answer that carries 1 is dropped.
    const quint64 generation = ++m_copyGeneration;
    Pasteboard* pasteboard = m_inputs.pasteboard;
    const QString report = m_inputs.report();
    // A missing clipboard and a refused write end the same way. The counter is already raised, so
    // the timer of an earlier press cannot wipe this failure notice.
    if (!pasteboard || !pasteboard->write({{PasteboardTypes::plainText, report.toUtf8()}})) {
        setCopyState(CopyState::failed);
        return;
    }
    // The write was accepted; "Copied!" waits until the clipboard hands the same text back.
    QPointer<AboutPage> self(this);
    pasteboard->read({PasteboardTypes::plainText}, this, [self, generation, report](const PasteboardContent& content) {
        // The page may be gone when the answer comes, hence the guarded pointer, which must be
        // tested before the counter is read through it.
        if (!self || generation != self->m_copyGeneration) return;
        // Compares with the text built at the press and not with a new report, whose uptime could
        // already differ. If another program has replaced the clipboard's content in between, the
        // texts differ and the button shows the failure.
        const bool held = QString::fromUtf8(content.data.value(PasteboardTypes::plainText)) == report;
        self->setCopyState(held ? CopyState::copied : CopyState::failed);
        // Ends either outcome after the notice time. A newer press makes the numbers differ, so
        // this timer cannot cut short the notice that belongs to it.
        QTimer::singleShot(kCopiedNoticeMs, self, [self, generation] {
            if (self && generation == self->m_copyGeneration) self->setCopyState(CopyState::idle);
        });
    });
}

// The only place that changes the button's text and symbol. It stores the state as well, so that a
// language change can draw the same state again.
void AboutPage::setCopyState(CopyState state) {
    m_copyState = state;
    switch (state) {
    case CopyState::idle:
        m_copy->setText(locDirect("Kopiuj raport", "Copy Report"));
        PanelWidgets::setButtonSymbol(m_copy, QStringLiteral("doc.on.doc"), 12);
        break;
    case CopyState::copied:
        m_copy->setText(locDirect("Skopiowano!", "Copied!"));
        PanelWidgets::setButtonSymbol(m_copy, QStringLiteral("checkmark"), 12);
        break;
    case CopyState::failed:
        m_copy->setText(locDirect("Nie skopiowano raportu", "Report not copied"));
        PanelWidgets::setButtonSymbol(m_copy, QStringLiteral("exclamationmark.triangle"), 12);
        break;
    }
}
