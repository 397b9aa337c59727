/*
 * Builds the wizard's first page in its constructor: an animated scene on top, three equally
 * weighted cards below it, and a line about the install folder with a button. Texts are picked in
 * the interface language while the widgets are created, and nothing here updates them afterwards.
 * The page reaches the rest of the program only through the actions passed in.
 */
#include "onboarding/SetupWelcomePage.h"

#include "core/Localization.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingRows.h"
#include "onboarding/OnboardingScenes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace OnboardingRows;

SetupWelcomePage::SetupWelcomePage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
    : QWidget(parent) {
    QWidget* page = this;
    stack(page, 16);
    add(page, WelcomeScene::staged(actions.demoClock));
    auto* cards = new QWidget(page);
    auto* row = new QHBoxLayout(cards);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Polish comes before English in each row, matching the argument order of locDirect.
    const struct {
        const char *titlePl, *titleEn, *detailPl, *detailEn;
    } values[] = {
        {"Szybciej", "Faster", "Okna, schowek i narzędzia pod skrótem.", "Windows, clipboard and tools on a shortcut."},
        {"Lokalnie", "Local", "Dane zostają na tym komputerze.", "Data stays on this computer."},
        {"Po Twojemu", "Your way", "Włączasz tylko to, czego używasz.", "Turn on only what you use."},
    };
    for (const auto& v : values) {
        QWidget* c = card(cards);
        auto* box = new QVBoxLayout(c);
        box->setContentsMargins(16, 16, 16, 16);
        box->setSpacing(8);
        QLabel* title = heading(locDirect(QString::fromUtf8(v.titlePl), QString::fromUtf8(v.titleEn)), 11.5, c);
        box->addWidget(title);
        box->addWidget(wrapped(locDirect(QString::fromUtf8(v.detailPl), QString::fromUtf8(v.detailEn)), 8.5, true, c));
        // The equal stretch of 1 lets the three cards share the row's width, whatever the length
        // of their texts.
        row->addWidget(c, 1);
    }
    add(page, cards);
    auto* info = new QWidget(page);
    auto* line = new QHBoxLayout(info);
    line->setContentsMargins(4, 0, 4, 0);
    line->addWidget(wrapped(locDirect("Najlepiej zostawić Tolvane w folderze instalacji: wpis autostartu uruchamia go stamtąd.",
                                      "Keep Tolvane in its installed folder: the autostart entry starts it from there."),
                            8.5, true, info),
                    1);
    QPushButton* reveal = button(locDirect("Pokaż w menedżerze plików", "Show in Files"), false, info);
    // The actions are captured by value because the click comes long after the constructor's
    // reference may have ended. Using info as the context drops the connection when that widget is
    // destroyed. An unset revealProgram makes the click do nothing.
    QObject::connect(reveal, &QPushButton::clicked, info, [actions] {
        if (actions.revealProgram) actions.revealProgram();
    });
    line->addWidget(reveal);
    add(page, info);
}
