// tolvane-test: display
// The Servers & SSH page at the preferences window's default size, in both languages, holding
// servers and keys with long names: every row keeps inside the page's visible width, every button
// is as wide as it asks, and nothing is cut off without its whole text in the tool tip.
#include "preferences/views/PreferencesView.h"
#include "support/FakeSSHManager.h"
#include "support/HubOnFakes.h"
#include "support/LayoutFaults.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Handling one event can queue others, such as a layout request after a text change, so several
// passes are made before sizes are measured. A measurement taken too early would read the geometry
// of the previous language.
void settlePage() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Shown widgets under `root` whose right edge lies past the viewport's.
QStringList pastTheEdge(QWidget* root, QWidget* viewport) {
    // Gives one line for each fault, and an empty list when everything fits. `viewport` must be an
    // ancestor of `root`, because mapTo climbs the parent chain to reach it.
    QStringList faults;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // A hidden widget may keep geometry from an earlier layout, and one with no width shows
        // nothing, so neither can stick out.
        if (!LayoutFaults::shown(widget) || widget->width() <= 0) continue;
        // This maps the point just past the widget's last pixel, so a right edge equal to the
        // viewport's width still fits. A widget 600 wide at x 20 gives 620, which is a fault in a
        // viewport of 619 but not in one of 620.
        const int right = widget->mapTo(viewport, QPoint(widget->width(), 0)).x();
        if (right > viewport->width())
            faults << QStringLiteral("%1: right edge at %2, visible width %3")
                          .arg(LayoutFaults::describe(widget))
                          .arg(right)
                          .arg(viewport->width());
    }
    return faults;
}

// Shown buttons narrower than their size hint.
QStringList narrowButtons(QWidget* root) {
    QStringList faults;
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!LayoutFaults::shown(button)) continue;
        // The size hint follows the caption and font, so a longer translation raises the width
        // asked for while the layout may still give the old one.
        if (button->width() < button->sizeHint().width())
            faults << QStringLiteral("%1: %2 px wide, asks for %3")
                          .arg(LayoutFaults::describe(button))
                          .arg(button->width())
                          .arg(button->sizeHint().width());
    }
    return faults;
}

class ServersPageWidth : public ::testing::Test {
protected:
    // The fakes are filled before the view is built, so the page finds its rows at once. The three
    // servers cover long texts in every field, an ordinary short entry, and one without a key or a
    // note.
    void SetUp() override {
        FakeSSHManager* ssh = fakes.factory->sshManager;
        const QString keys = fakes.home.path() + "/.ssh/";
        const SSHServer longHost(QUuid::createUuid(), "ci-runner-eu-central-production-primary-replica",
                                 "build-runner-eu-central-1.internal.staging.example-company.com", "deployment-bot",
                                 2222, keys + "id_ed25519_company_deploy_eu_central_production", "production",
                                 "Runs the nightly builds for the whole company and keeps their caches warm", true);
        const SSHServer shortOne(QUuid::createUuid(), "staging", "staging.example.net", "deploy", 22,
                                 "~/.ssh/id_ed25519", "staging", "Deploys from CI", false);
        const SSHServer noKey(QUuid::createUuid(), "raspberrypi-living-room-media-center-kodi",
                              "raspberrypi-living-room-media-center.local", "pi", 22, "", "home", "", false);
        ssh->setServers({longHost, shortOne, noKey});
        // Statuses are keyed by the random server ids, so they are taken from the objects above.
        // Each server gets a different state, because the texts for online, offline and checking
        // differ in width.
        ssh->setStatuses({{longHost.id, ServerHealthStatus::online(138)},
                          {shortOne.id, ServerHealthStatus::offline("Connection timed out")},
                          {noKey.id, ServerHealthStatus::checking()}});
        const QString longKey = "id_ed25519_company_deploy_eu_central_production";
        ssh->setKeys({SSHKeyInfo{longKey, keys + longKey, keys + longKey + ".pub", "ED25519",
                                 "deployment-bot@build-runner-eu-central-1.internal.example-company.com",
                                 "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIG0x deployment-bot", true},
                      SSHKeyInfo{"id_rsa_work", keys + "id_rsa_work", keys + "id_rsa_work.pub", "RSA",
                                 "ana@company.example", "ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQC ana", false}});
        // The entry is keyed by the key's name. The second key is left without one, so rows with
        // and without an account name are both measured.
        ssh->setGitHubStatuses({{longKey, {GitHubKeyCheck::Kind::signedIn, "deployment-bot-of-the-example-company"}}});
        view = std::make_unique<PreferencesView>(fakes.preferences(), false);
        view->show();
    }

    // Members are built in this order and destroyed in reverse. The font scope is in place before
    // any widget exists, and the view goes before the fakes whose preferences it was given.
    const ScopedDesktopFont desktopFont;
    HubOnFakes fakes;
    std::unique_ptr<PreferencesView> view;
};

TEST_F(ServersPageWidth, RowsKeepInsideTheWindowAtItsDefaultSize) {
    for (AppLanguage language : {AppLanguage::English, AppLanguage::Polish}) {
        LocalizationManager::shared().setSelectedLanguage(language);
        fakes.state().setSelectedPreferencesTab(PreferencesTab::servers);
        // The size is set again in each round, so both languages are measured in the same window
        // even if a longer text made it grow.
        view->resize(780, 620);
        settlePage();
        QWidget* page = view->currentPage();
        auto* scroll = view->findChild<QScrollArea*>("preferencesDetail");
        ASSERT_NE(page, nullptr);
        ASSERT_NE(scroll, nullptr);
        // The rows are there to be measured.
        ASSERT_EQ(page->findChildren<QWidget*>("serverRow").size(), 3);
        ASSERT_EQ(page->findChildren<QWidget*>("keyRow").size(), 2);

        // The page is measured against the viewport and not against itself: a page wider than the
        // viewport would hold its rows and still leave part of them out of sight.
        QStringList faults = pastTheEdge(page, scroll->viewport());
        faults << narrowButtons(page) << LayoutFaults::cutTexts(page) << LayoutFaults::squeezed(page);
        EXPECT_TRUE(faults.isEmpty()) << (language == AppLanguage::Polish ? "pl" : "en") << ":\n  "
                                      << faults.join("\n  ").toStdString();
    }
}

}  // namespace
