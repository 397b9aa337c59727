// The Servers & SSH page with servers and keys: Tab goes through it in the order it is seen, top to
// bottom and, within a line, left to right, after every rebuild of its parts, as the workspace
// page keeps its order (rows built later once joined the window's order at its end).
#include "preferences/views/PreferencesView.h"
#include "support/FakeSSHManager.h"
#include "support/HubOnFakes.h"
#include "support/PageDataFixture.h"
#include "support/TabStops.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace {

void settleTabPage() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class ServersPageTabOrder : public ::testing::Test {
protected:
    void SetUp() override {
        PageData::fill(fakes.state(), *fakes.factory, fakes.home.home());
        view = std::make_unique<PreferencesView>(fakes.preferences(), false);
        view->resize(780, 620);
        view->show();
        fakes.state().setSelectedPreferencesTab(PreferencesTab::servers);
        settleTabPage();
    }

    HubOnFakes fakes;
    std::unique_ptr<PreferencesView> view;
};

TEST_F(ServersPageTabOrder, TabFollowsWhatIsSeenAfterEveryRebuild) {
    FakeSSHManager& ssh = *fakes.factory->sshManager;
    QWidget* page = view->currentPage();
    ASSERT_EQ(page->findChildren<QWidget*>("serverRow").size(), 3);
    ASSERT_EQ(page->findChildren<QWidget*>("keyRow").size(), 2);
    const auto check = [&](const char* after) {
        settleTabPage();
        const QStringList faults = TabStops::backwardSteps(view->currentPage());
        EXPECT_TRUE(faults.isEmpty()) << after << ":\n  " << faults.join("\n  ").toStdString();
    };
    check("the first show");
    QList<SSHServer> servers = ssh.servers();
    servers[1].name = QStringLiteral("build-box-2");
    ssh.setServers(servers);
    check("a server changed");
    ssh.setKeys(ssh.keys().mid(0, 1));
    check("a key gone");
    ssh.setServers({});
    check("no servers");
    ssh.setServers(PageData::servers());
    check("servers again");
    page->findChild<QPushButton*>("newKeyButton")->click();
    check("the key generator opened");
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    check("a switch to Polish");
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
}

}  // namespace
