/*
 * Greets the user with a staged scene, three cards of fixed text and, when the caller supplies a
 * way to reveal the program, a note about its folder. Nothing here reads or changes the model. The
 * one part that changes later is the failure label, which the reveal button shows or hides
 * according to what the callback returns.
 */
#include "onboarding/views/SetupWelcomePage.h"

#include "core/Localization.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/views/OnboardingRows.h"
#include "onboarding/views/OnboardingScenes.h"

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
    // Each entry holds both languages as raw literals. They contain Polish letters, so they are
    // decoded with fromUtf8() before locDirect() picks one.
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
        // Equal stretch shares the spare width evenly among the three cards.
        row->addWidget(c, 1);
    }
    add(page, cards);
    // Only a program run from a folder of the user's own has a place to be kept in.
    if (!actions.revealProgram) return;
    auto* info = new QWidget(page);
    auto* line = new QHBoxLayout(info);
    line->setContentsMargins(4, 0, 4, 0);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->addWidget(wrapped(locDirect("Zostaw Tolvane w tym folderze: wpis autostartu uruchamia go stamtąd.",
                                       "Keep Tolvane in this folder: the autostart entry starts it from there."),
                             8.5, true, info));
    QLabel* failed = wrapped(QString(), 8.5, true, info);
    failed->setObjectName(QStringLiteral("revealFailed"));
    // The default format guesses, and a folder name that looks like a tag would be drawn as rich
    // text.
    failed->setTextFormat(Qt::PlainText);  // holds a path
    failed->setVisible(false);
    texts->addWidget(failed);
    line->addLayout(texts, 1);
    QPushButton* reveal = button(locDirect("Pokaż w menedżerze plików", "Show in File Manager"), false, info);
    const QString folder = actions.programFolder;
    // The callback and the folder are copied, so a click does not depend on the actions reference
    // after construction. A success also clears the message left by an earlier failure.
    QObject::connect(reveal, &QPushButton::clicked, info, [reveal = actions.revealProgram, failed, folder] {
        if (reveal()) {
            failed->setVisible(false);
            return;
        }
        // The folder is filled in after the language is picked, so both texts need the %1. As the
        // only substitution, it leaves a percent sign in the path untouched.
        failed->setText(locDirect(QStringLiteral("Nie udało się otworzyć menedżera plików. Tolvane jest w folderze %1"),
                                  QStringLiteral("No file manager opened the folder. Tolvane is in %1"))
                            .arg(folder));
        failed->setVisible(true);
    });
    line->addWidget(reveal, 0, Qt::AlignTop);
    add(page, info);
}
