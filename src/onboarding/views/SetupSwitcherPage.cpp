/*
 * Puts a demonstration of the window switcher above the controls that shape it. The controls never
 * touch the scene: they write to the model, and the scene picks up the layout and shortcut from
 * OnboardingModel::changed. It is created with the current choices, so it is right before the
 * first change arrives.
 */
#include "onboarding/views/SetupSwitcherPage.h"

#include "core/Localization.h"
#include "onboarding/OnboardingDesign.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/views/OnboardingRows.h"
#include "onboarding/views/OnboardingScenes.h"
#include "ui/AccessibleControls.h"
#include "windows/switcher/SwitcherSettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace OnboardingRows;

namespace {


// Used both when the scene is created and when it is updated, so the two always agree. The
// commandTab choice wins over the shortcut in force.
QString demoShortcut(const OnboardingModel& model) {
    return model.choices().commandTab ? SwitcherSettings::kCommandTab.label() : model.switcherShortcutInForce().label();
}

}  // namespace

SetupSwitcherPage::SetupSwitcherPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
    : QWidget(parent) {
    QWidget* page = this;
    stack(page, 18);
    auto* scene = new SwitcherScene(model.choices().layout, demoShortcut(model), OnboardingDesign::switcherItems(),
                                    actions.demoClock);
    scene->setObjectName(QStringLiteral("switcherScene"));
    // The scene follows the layout and the shortcut choices as they change.
    QObject::connect(&model, &OnboardingModel::changed, scene, [scene, &model] {
        scene->setLayout(model.choices().layout);
        scene->setShortcut(demoShortcut(model));
    });
    // The scene was created without a parent and is handed over here together with the page.
    add(page, SwitcherScene::staged(scene, page));

    auto* group = new Group(page);
    auto* layoutRow = new QWidget(group);
    auto* lr = new QHBoxLayout(layoutRow);
    lr->setContentsMargins(14, 12, 14, 12);
    auto* texts = new QVBoxLayout();
    QLabel* title = wrapped(locDirect("Układ", "Layout"), 10.5, false, layoutRow);
    texts->addWidget(title);
    texts->addWidget(wrapped(locDirect("Poziomy pasek kart albo pionowa lista z podglądem agentów AI.",
                                       "A horizontal strip of cards or a vertical list with AI agent status."),
                             8.5, true, layoutRow));
    lr->addLayout(texts, 1);
    // The two segments act as one choice without a button group. Each checks itself only when the
    // model's layout equals its own, so choosing vertical clears horizontal through changed().
    for (WindowSwitcherLayout layout : {WindowSwitcherLayout::horizontal, WindowSwitcherLayout::vertical}) {
        QPushButton* segment = button(layout == WindowSwitcherLayout::horizontal ? locDirect("Poziomy", "Horizontal")
                                                                                 : locDirect("Pionowy", "Vertical"),
                                      false, layoutRow);
        segment->setObjectName(layout == WindowSwitcherLayout::horizontal ? QStringLiteral("layout-horizontal")
                                                                          : QStringLiteral("layout-vertical"));
        segment->setCheckable(true);
        AccessibleControls::markOneOfMany(segment);
        auto sync = [segment, &model, layout] {
            // Keeps setChecked() from emitting toggled() while the segment only follows the model.
            const QSignalBlocker block(segment);
            segment->setChecked(model.choices().layout == layout);
        };
        sync();
        QObject::connect(&model, &OnboardingModel::changed, segment, sync);
        // layout is captured by value because the loop variable is gone by the time of a click.
        // The sync() after the edit is needed because Qt has already flipped the button: clicking
        // the selected segment would otherwise leave it unchecked.
        QObject::connect(segment, &QPushButton::clicked, segment, [&model, layout, sync] {
            model.edit([layout](OnboardingChoices& c) { c.layout = layout; });
            sync();
        });
        lr->addWidget(segment);
    }
    group->addRow(layoutRow);
    // The pointer to member tells the row which field of the choices it stands for, so a new
    // option needs only another row like this.
    group->addRow(choiceRow(model, "Pisz, aby wyszukać", "Type to search",
                            text("Litery od razu filtrują okna i karty.", "Letters filter windows and tabs right away."),
                            &OnboardingChoices::typeToSearch));
    // Made once and captured by value below, because the row may ask for its detail text after
    // this constructor has ended. Both languages get the same label through %1.
    const QString optionTab = VaneShortcut{48, 0x800}.label();
    group->addRow(choiceRow(
        model, "Zastąp systemowy Super+Tab", "Replace system Super+Tab",
        [optionTab] {
            return locDirect(QStringLiteral("Wymaga sesji X11. Do tego czasu działa %1.").arg(optionTab),
                             QStringLiteral("Needs an X11 session. Until then %1 works.").arg(optionTab));
        },
        &OnboardingChoices::commandTab));
    add(page, group);
}
