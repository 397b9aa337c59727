// Every window a user with projects, servers, keys and a clipboard history opens speaks the
// interface language only and says what is true on this desktop: every page of the preferences
// window, the tray panel with its localhost page, the zone editor and the server sheet, in both
// languages. The user's own names, hosts, commands and notes are shown as they are and are left
// out of the check.
#include "preferences/PreferencesTab.h"
#include "preferences/views/PreferencesView.h"
#include "ssh/ServerHealthStatus.h"
#include "ssh/views/ServerEditSheet.h"
#include "support/FakeSSHManager.h"
#include "support/ForeignWords.h"
#include "support/HubOnFakes.h"
#include "support/PageDataFixture.h"
#include "tray/MenuPresentation.h"
#include "tray/StatusMenuContent.h"
#include "windows/layouts/WindowZone.h"
#include "windows/layouts/views/ZoneEditor.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

void settleWindows() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class OneLanguage : public HubWithPageData {
protected:
    void SetUp() override {
        HubWithPageData::SetUp();
        // Every module of the panel on, and one server being checked, so each of their texts shows.
        VaneSettings s = hub->settings();
        s.miniMenu = MiniMenuConfiguration{};
        s.showSystemStats = true;
        s.collectSystemMetrics = true;
        hub->setSettings(s);
        const QList<SSHServer> servers = factory.sshManager->servers();
        ASSERT_EQ(servers.size(), 3);
        factory.sshManager->setStatuses({{servers[0].id, ServerHealthStatus::online(12)},
                                         {servers[1].id, ServerHealthStatus::checking()},
                                         {servers[2].id, ServerHealthStatus::offline("refused")}});
        settleWindows();
    }

    // The user's own texts the fixture put in.
    QStringList data() { return PageData::shownData(*hub, factory, home.home()); }

    // Runs the check in both languages on the window `open` shows after each switch: a window that
    // stays open across the switch, or one made anew where the user cannot switch while it is open.
    void inBothLanguages(const QString& where, const std::function<QWidget*()>& open) {
        for (AppLanguage language : {AppLanguage::Polish, AppLanguage::English}) {
            LocalizationManager::shared().setSelectedLanguage(language);
            settleWindows();
            QWidget* window = open();
            ASSERT_NE(window, nullptr);
            window->show();
            settleWindows();
            const bool polish = language == AppLanguage::Polish;
            const QStringList faults = ForeignWords::check(window, polish, {}, data());
            EXPECT_TRUE(faults.isEmpty()) << where.toStdString() << (polish ? " pl" : " en") << ":\n  "
                                          << faults.join("\n  ").toStdString();
        }
    }
};

TEST_F(OneLanguage, EveryPreferencesPageWithDataSpeaksOneLanguage) {
    PreferencesView view(hub->preferencesModel(), false);
    view.resize(780, 620);
    for (PreferencesTab tab : allPreferencesTabs())
        inBothLanguages(preferencesTabRawValue(tab), [&] {
            hub->setSelectedPreferencesTab(tab);
            return &view;
        });
}

// The panel's content stays open across a switch where there is no tray (its own window).
TEST_F(OneLanguage, TheTrayPanelAndItsLocalhostPageWithDataSpeakOneLanguage) {
    RecordingProjectActions actions;
    MenuPresentation presentation;
    StatusMenuContent content(hub->panelModel(), 2000, {}, &presentation, {}, &actions);
    for (bool localhost : {false, true})
        inBothLanguages(localhost ? "localhost page" : "panel", [&] {
            presentation.setShowingLocalhost(localhost);
            return &content;
        });
}

// Both are modal: each is opened in the language of the moment.
TEST_F(OneLanguage, TheZoneEditorAndTheServerSheetSpeakOneLanguage) {
    std::unique_ptr<QWidget> window;
    for (const WindowZone& zone : WindowZone::defaults())
        inBothLanguages("zone editor " + zone.name, [&] {
            window = std::make_unique<ZoneEditor>(zone, nullptr, nullptr, nullptr);
            return window.get();
        });
    QList<std::optional<SSHServer>> servers{std::nullopt};
    for (const SSHServer& server : factory.sshManager->servers()) servers << server;
    for (const std::optional<SSHServer>& server : servers)
        inBothLanguages("server sheet " + (server ? server->name : QStringLiteral("(new)")), [&] {
            window = std::make_unique<ServerEditSheet>(factory.sshManager, server);
            return window.get();
        });
}

}  // namespace
