// The Servers & SSH page with servers and keys: Tab goes through it in the order it is seen, top to
// bottom and, within a line, left to right, after every rebuild of its parts, as the workspace
// page keeps its order (rows built later once joined the window's order at its end).
#include "preferences/views/PreferencesView.h"
#include "support/FakeSSHManager.h"
#include "support/HubOnFakes.h"
#include "support/PageDataFixture.h"

#include <QAbstractButton>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

void settleTabPage() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

QString tabStopName(const QWidget* w) {
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    return w->objectName() + (button && !button->text().isEmpty() ? " \"" + button->text() + "\"" : QString());
}

// The page's stops in the order Tab visits them, each that comes before the stop ahead of it on
// screen named as a fault: one above it, or one beside it on its line to the left.
QStringList backwardSteps(QWidget* page) {
    QList<QWidget*> stops;
    QWidget* w = page;
    do {
        w = w->nextInFocusChain();
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(page->window()) &&
            w->isEnabled())
            stops << w;
    } while (w != page);
    QStringList faults;
    if (stops.size() < 2) faults << "fewer than two stops";
    for (qsizetype i = 1; i < stops.size(); ++i) {
        const QRect a(stops[i - 1]->mapTo(page, QPoint(0, 0)), stops[i - 1]->size());
        const QRect b(stops[i]->mapTo(page, QPoint(0, 0)), stops[i]->size());
        const bool above = b.bottom() < a.top();
        const bool sameLine = b.top() <= a.bottom() && a.top() <= b.bottom();
        if (above || (sameLine && b.right() < a.left()))
            faults << tabStopName(stops[i - 1]) + " -> " + tabStopName(stops[i]);
    }
    return faults;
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
        const QStringList faults = backwardSteps(view->currentPage());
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
