/*
 * Shows two checkable cards side by side and writes the picked profile to the model. The model
 * holds the selection and the buttons only mirror it: each card compares choices().profile with
 * its own profile when built, after its own click and on OnboardingModel::changed. That comparison
 * also keeps at most one card checked, with no button group involved.
 */
#include "onboarding/views/SetupProfilePage.h"

#include "core/Localization.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/views/OnboardingRows.h"
#include "ui/AccessibleControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace OnboardingRows;

namespace {

QWidget* profileCard(OnboardingModel& model, UserProfile profile, QWidget* parent) {
    const bool dev = profile == UserProfile::developer;
    auto* button = new QPushButton(parent);
    button->setObjectName(dev ? QStringLiteral("profileDeveloper") : QStringLiteral("profileStudent"));
    button->setCheckable(true);
    AccessibleControls::markOneOfMany(button);  // one profile of two
    // In a QDialog an auto-default button can be pressed by Enter, which here would apply a whole
    // set of defaults.
    button->setAutoDefault(false);
    button->setFlat(true);
    // QPushButton works out its size hint from its own text and icon, not from a layout placed
    // inside it, so the height needed by the labels has to be set by hand.
    button->setMinimumHeight(260);
    auto* box = new QVBoxLayout(button);
    box->setContentsMargins(18, 18, 18, 18);
    box->setSpacing(8);
    QLabel* title = heading(dev ? locDirect("Programista", "Developer") : QStringLiteral("Student"), 15, button);
    box->addWidget(title);
    box->addWidget(wrapped(dev ? locDirect("Wszystko ze Studenta oraz projekty i serwery lokalne",
                                           "Everything in Student, plus projects and local servers")
                               : locDirect("Okna, schowek i codzienne narzędzia pulpitu",
                                           "Windows, clipboard, and everyday desktop tools"),
                           9, true, button));
    const QStringList points =
        dev ? QStringList{locDirect("Wszystko ze Studenta", "Everything in Student"),
                          locDirect("Localhost i serwery SSH", "Localhost and SSH servers"),
                          locDirect("Monitor CPU, pamięci i dysku", "CPU, memory and disk monitor"),
                          locDirect("Sprzątanie po aplikacjach", "App leftover cleanup")}
            : QStringList{locDirect("Przełącznik i układanie okien", "Window switcher and layouts"),
                          locDirect("Historia schowka", "Clipboard history"),
                          locDirect("Ochrona przed Ctrl+Q", "Ctrl+Q protection"),
                          locDirect("Agenci AI i bez uśpienia", "AI agents and keep awake")};
    for (const QString& point : points) box->addWidget(wrapped(QStringLiteral("✓  ") + point, 9.5, false, button));
    box->addStretch(1);
    // The button has no text of its own, only child labels, so a screen reader needs the name set
    // here.
    button->setAccessibleName(title->text());
    auto sync = [button, &model, profile] {
        // setChecked() emits toggled() when the state changes; the blocker keeps a mere redraw
        // from looking like a user's choice.
        const QSignalBlocker block(button);
        button->setChecked(model.choices().profile == profile);
    };
    sync();
    QObject::connect(&model, &OnboardingModel::changed, button, sync);
    // Every click applies the profile's defaults, also on the card already chosen.
    QObject::connect(button, &QPushButton::clicked, button, [&model, profile, sync] {
        model.applyProfile(profile);
        // Qt flips a checkable button before it emits clicked(). A click on the chosen developer
        // card therefore unchecks it, and this call checks it again even if the model reports no
        // change.
        sync();
    });
    return button;
}

}  // namespace

SetupProfilePage::SetupProfilePage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
    : QWidget(parent) {
    QWidget* page = this;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(profileCard(model, UserProfile::student, page), 1, Qt::AlignTop);
    row->addWidget(profileCard(model, UserProfile::developer, page), 1, Qt::AlignTop);
}
