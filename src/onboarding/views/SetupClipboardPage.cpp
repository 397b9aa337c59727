/*
 * Builds one setup page: a scene, then four switches for history, link cleaning, timed clearing
 * and plain-text paste. Row texts that name a shortcut or a delay are callbacks, so they read the
 * model's configured value when asked instead of freezing it at construction. The scene and the
 * clean-links row share one choice, and the model's changed signal keeps the scene in step.
 */
#include "onboarding/views/SetupClipboardPage.h"

#include "core/Localization.h"
#include "onboarding/views/FeatureScenes.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/views/OnboardingRows.h"

using namespace OnboardingRows;

namespace {


// Words a delay to follow "po" or "after": whole minutes from 60 seconds up, seconds otherwise. 60
// gives "a minute", 120 gives "2 minutes", 90 stays "90 seconds", and 0 stays in seconds because
// of the lower bound.
QString delayText(qint64 seconds, bool polish) {
    if (seconds % 60 == 0 && seconds >= 60) {
        const qint64 minutes = seconds / 60;
        if (minutes == 1) return polish ? QStringLiteral("minucie") : QStringLiteral("a minute");
        return polish ? QStringLiteral("%1 min").arg(minutes) : QStringLiteral("%1 minutes").arg(minutes);
    }
    return polish ? QStringLiteral("%1 s").arg(seconds) : QStringLiteral("%1 seconds").arg(seconds);
}

}  // namespace

SetupClipboardPage::SetupClipboardPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
    : QWidget(parent) {
    Clock* clock = actions.demoClock;
    QWidget* page = this;
    stack(page, 18);
    auto* scene = new ClipboardScene(model.choices().cleanLinks, clock);
    // The scene got its starting value in its constructor, so this carries later changes. Using
    // the scene as context ends the connection when it is destroyed, so the lambda cannot run on a
    // dead pointer.
    QObject::connect(&model, &OnboardingModel::changed, scene,
                     [scene, &model] { scene->setCleanLinks(model.choices().cleanLinks); });
    add(page, ClipboardScene::staged(scene, page));
    auto* group = new Group(page);
    group->addRow(choiceRow(
        model, "Historia schowka", "Clipboard history",
        [&model] {
            const QString keys = model.clipboardShortcut().label();
            return locDirect(QStringLiteral("Otwierasz ją skrótem %1. Hasła z menedżerów haseł są pomijane.").arg(keys),
                             QStringLiteral("Open it with %1. Password manager items are skipped.").arg(keys));
        },
        &OnboardingChoices::clipboard));
    group->addRow(choiceRow(model, "Czyste linki", "Clean links",
                            text("Usuwa parametry śledzące, np. utm_ i fbclid, z linków w historii.",
                                 "Removes tracking parameters such as utm_ and fbclid from links in history."),
                            &OnboardingChoices::cleanLinks));
    // The title names the delay and the shortcut that are configured, not the defaults.
    auto* clear = new OptionRow(
        model,
        [&model] {
            // Read once, so both language versions name the same delay.
            const qint64 s = model.autoClearSeconds();
            return locDirect(QStringLiteral("Czyść schowek po ") + delayText(s, true),
                             QStringLiteral("Clear clipboard after ") + delayText(s, false));
        },
        text("Schowek systemowy się czyści, historia zostaje.", "The system clipboard clears; history stays."),
        {[&model] { return model.choices().autoClear; },
         [&model](bool on) { model.edit([on](OnboardingChoices& c) { c.autoClear = on; }); }});
    group->addRow(clear);
    group->addRow(choiceRow(
        model, "Wklej jako czysty tekst", "Paste as plain text",
        [&model] {
            const QString keys = model.plainTextPasteShortcut().label();
            return locDirect(QStringLiteral("Skrót %1 wkleja bez formatowania.").arg(keys),
                             QStringLiteral("%1 pastes without formatting.").arg(keys));
        },
        &OnboardingChoices::plainTextShortcut));
    add(page, group);
}
