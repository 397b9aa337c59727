#pragma once

#include "platform/linux/FreedesktopNotifications.h"
#include "support/BusTestSupport.h"
#include "support/FakeNotificationServer.h"
#include "support/HubTest.h"

// The hub's fake services in English, except for notifications, which go over the private bus
// to a server the test runs.
class BusNotificationsHubTest : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        ASSERT_TRUE(service.isRegistered());
        defaults.setString(LocalizationManager::kLanguageKey, "en");
        Platform services = Platform::current();
        services.notifications = &busNotifications;
        Platform::install(services);
        LocalizationManager::resetShared();
    }

    FakeNotificationServer server;
    ScopedBusService service{FreedesktopNotifications::kService, FreedesktopNotifications::kPath, &server};
    FreedesktopNotifications busNotifications;
};
