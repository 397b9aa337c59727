/*
 * Builds the onboarding step that shows what the desktop lets the program do, as a column of cards
 * with live state. Each card creates its labels once, then a local sync function fills them from
 * the model, first directly and again on OnboardingModel::changed. A click only calls into the
 * model or the login item, so a new state reaches the card when changed() is emitted. The
 * callbacks hold the model by reference, so it has to outlive the page.
 */
#include "onboarding/views/SetupPermissionsPage.h"

#include "core/LaunchAtLogin.h"
#include "core/Localization.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/views/OnboardingRows.h"
#include "ui/SettingsPageKit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace OnboardingRows;

namespace {

// One permission: granted shows a badge; otherwise what stands in the way, said under the reason
// and with the button that asks again.
QWidget* permissionCard(OnboardingModel& model, const QString& title, const QString& why, std::function<bool()> granted,
                        std::function<QString()> missing, std::function<void()> run, QWidget* parent) {
    // The card is also the context object of both connections below. Qt drops them when the card
    // is destroyed, so no callback runs with pointers to deleted labels.
    QWidget* c = card(parent);
    auto* row = new QHBoxLayout(c);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    QLabel* t = heading(title, 11, c);
    texts->addWidget(t);
    texts->addWidget(wrapped(why, 8.5, true, c));
    // Starts empty; sync() below sets the text and decides whether the label shows.
    QLabel* status = wrapped(QString(), 8.5, false, c);
    status->setObjectName(QStringLiteral("permissionStatus"));
    texts->addWidget(status);
    row->addLayout(texts, 1);
    QLabel* badge = wrapped(locDirect("✓ Działa", "✓ Available"), 9, true, c);
    // Every card asks again the same way: the state may have changed since the page was built.
    const QString action = locDirect("Sprawdź ponownie", "Check again");
    QPushButton* ask = button(action, false, c);
    // The visible label is the same on every permission card, so the title is put in front for
    // screen readers, as in "Notifications: Check again".
    ask->setAccessibleName(title + QStringLiteral(": ") + action);
    // run is copied into the handler, and the test matters because calling an empty std::function
    // throws.
    QObject::connect(ask, &QPushButton::clicked, c, [run] {
        if (run) run();
    });
    row->addWidget(badge);
    row->addWidget(ask);
    // Everything is captured by value because the connection keeps its copy of sync long after
    // this function has returned. Badge and button exclude each other: granted shows the badge
    // alone, otherwise the button and the status appear.
    auto sync = [granted, missing, badge, ask, status] {
        const bool on = granted();
        badge->setVisible(on);
        ask->setVisible(!on);
        // missing() is called only when the permission is not granted, so its text can take the
        // refusal for granted.
        status->setText(on ? QString() : missing());
        status->setVisible(!on);
        // Tab reaches the button alone: it carries the status to a reader.
        ask->setAccessibleDescription(status->text());
    };
    sync();
    QObject::connect(&model, &OnboardingModel::changed, c, sync);
    return c;
}

// Differs from the other cards in having a switch that acts both ways. The model may give no
// LaunchAtLogin object; the switch then reads off and is disabled, and no error is shown.
QWidget* loginItemCard(OnboardingModel& model, QWidget* parent) {
    QWidget* c = card(parent);
    auto* row = new QHBoxLayout(c);
    row->setContentsMargins(16, 16, 16, 16);
    auto* texts = new QVBoxLayout();
    QLabel* t = heading(locDirect("Uruchamiaj przy logowaniu", "Open at login"), 11, c);
    texts->addWidget(t);
    QLabel* status = wrapped(QString(), 8.5, true, c);
    QLabel* error = wrapped(QString(), 8.5, true, c);
    texts->addWidget(status);
    texts->addWidget(error);
    row->addLayout(texts, 1);
    auto* toggle = new QCheckBox(c);
    toggle->setObjectName(QStringLiteral("loginItemSwitch"));
    toggle->setAccessibleName(t->text());
    row->addWidget(toggle);
    LaunchAtLogin* launch = model.launchAtLogin();
    auto sync = [launch, status, error, toggle] {
        status->setText(locDirect("Tolvane startuje w zasobniku razem z sesją pulpitu.", "Tolvane starts in the tray with your desktop session."));
        // A missing object and an object without an error both end as nullopt, which hides the
        // error label.
        const std::optional<QString> last = launch ? launch->lastError() : std::nullopt;
        error->setText(last.value_or(QString()));
        error->setVisible(last.has_value());
        SettingsPageKit::showChecked(toggle, launch && launch->isOn());
        toggle->setEnabled(launch != nullptr);
    };
    sync();
    QObject::connect(&model, &OnboardingModel::changed, c, sync);
    SettingsPageKit::onUserToggle(toggle, c, [launch](bool on) {
        if (launch) launch->setEnabled(on);  // acts at once; the status comes back through changed()
    });
    return c;
}

}  // namespace

SetupPermissionsPage::SetupPermissionsPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
    : QWidget(parent) {
    QWidget* page = this;
    stack(page, 12);
    add(page,
        permissionCard(
            model, locDirect("Dostęp do okien", "Window access"),
            locDirect("Przełączanie i układanie okien, Super+Tab oraz wklejanie Enterem. Dostępne w sesji X11.",
                      "Switching and arranging windows, Super+Tab and paste on Enter. Available in an X11 session."),
            [&model] { return model.windowAccessGranted(); },
            [] { return locDirect("Niedostępny: wymaga sesji X11.", "Not available: it needs an X11 session."); },
            [&model] { model.requestWindowAccess(); }, page));
    add(page, permissionCard(
                  model, locDirect("Powiadomienia", "Notifications"),
                  locDirect("Koniec pracy agenta AI, pozostałości po aplikacjach i ostrzeżenia o baterii.",
                            "AI agent completion, app leftovers and battery warnings."),
                  [&model] { return model.notificationsAllowed().value_or(false); },
                  [&model] {
                      // notificationsAllowed() has three outcomes. A true value gives the badge,
                      // false means no service is running, and no value means the check itself
                      // gave no answer. The granted test folds the last two together with
                      // value_or(false); this condition tells them apart, as it tests whether the
                      // optional holds a value, not what the value is.
                      return model.notificationsAllowed()
                                 ? locDirect("Niedostępne: nie działa żadna usługa powiadomień.",
                                             "Not available: no notification service is running.")
                                 : locDirect("Nie udało się sprawdzić, czy działa usługa powiadomień.",
                                             "Could not tell whether a notification service is running.");
                  },
                  [&model] { model.requestNotifications(); }, page));
    add(page, loginItemCard(model, page));
    // The profile is read once, while the page is built, so a later change of profile neither adds
    // nor removes this card on an existing page. Its button only refreshes the permission state,
    // where the two cards above send a request.
    if (model.choices().profile == UserProfile::developer)
        add(page, permissionCard(
                      model, locDirect("Dostęp do plików", "File access"),
                      locDirect("Pozostałości w Twoich folderach są czytelne bez osobnej zgody.",
                                "Leftovers in your own folders are readable without a separate permission."),
                      [&model] { return model.hasFullDiskAccess(); },
                      [] { return locDirect("Niedostępny.", "Not available."); },
                      [&model] { model.refreshPermissions(); }, page));
    QLabel* privacy = hint(locDirect("Nie zapisujemy wpisywanych klawiszy i niczego nie wysyłamy. W X11 nic tu nie wymaga osobnej zgody.",
                                     "We never record keystrokes or send data anywhere. On X11 nothing here needs a separate permission."),
                           page);
    privacy->setContentsMargins(4, 4, 4, 0);
    add(page, privacy);
}
