// tolvane-test: display dbus
// The program's own hub, features and Linux services on a virtual display with a private session
// bus and empty XDG folders: open requests from a shell choose the page, the language choice of
// the General page changes the whole window at once and keeps the tab.
#include "app/AppState.h"
#include "app/FeatureFactory.h"
#include "core/LaunchAtLogin.h"
#include "core/LiquidGlassSettings.h"
#include "core/Localization.h"
#include "platform/Defaults.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"
#include "preferences/views/GeneralPreferencesPage.h"
#include "preferences/views/PreferencesView.h"
#include "support/ProgramDriver.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QThreadPool>
#include <memory>

namespace {

// The share of black pixels in what the X server holds for the window's client area, read from the
// root window: the framebuffer a user looks at, whatever the window itself would answer.
double blackOnScreen(QWidget* window) {
    const QPoint at = window->mapToGlobal(QPoint(0, 0));
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(0, at.x(), at.y(), window->width(), window->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    if (shown.isNull()) return 1.0;
    qint64 black = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) black += (shown.pixel(x, y) & 0xffffff) == 0;
    return double(black) / (qint64(shown.width()) * shown.height());
}

void askFromShell(const QString& tab) {
    runTool("/usr/bin/gdbus",
            {"emit", "--session", "--object-path", "/org/tolvane/Tolvane", "--signal",
             "org.tolvane.Tolvane.Notification", "tolvane.openPreferences", QString("{'tab': <'%1'>}").arg(tab)});
}

class PreferencesWindowReal : public ::testing::Test {
protected:
    ScopedTempHome home;
    std::unique_ptr<LinuxPlatform> platform;
    std::unique_ptr<FeatureFactory> factory;
    std::unique_ptr<AppState> hub;

    void SetUp() override {
        platform = std::make_unique<LinuxPlatform>();
        LocalizationManager::resetShared();
        LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
        factory = std::make_unique<FeatureFactory>();
        hub = std::make_unique<AppState>(*factory, Platform::current(), false);
    }
    void TearDown() override {
        if (QWidget* window = hub->preferencesWindow()) window->close();
        if (QWidget* window = hub->onboardingWindow()) window->close();
        // The closed window goes now, while the hub its pages read is still here: a page's late
        // result (the applications' listing) must find the page gone, not the hub.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        hub->handleWillTerminate();
        hub.reset();
        factory.reset();
        // Work the pages started on the pool (the process dashboard's readings) uses the platform.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        LocalizationManager::resetShared();
        // Made from this platform's services by the pages and the wizard: the next case has its own.
        LaunchAtLogin::resetShared();
        LiquidGlassSettings::resetShared();
        platform.reset();
    }
    PreferencesView* window() const {
        QWidget* w = hub->preferencesWindow();
        return w && w->isVisible() ? w->findChild<PreferencesView*>() : nullptr;
    }
    // Repeats the request until the hub has subscribed and the page is shown.
    bool openFromShell(const QString& tab, PreferencesTab expected) {
        return waitUntil(
            [&] {
                askFromShell(tab);
                for (int i = 0; i < 20 && !(window() && hub->selectedPreferencesTab() == expected); ++i)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                return window() && hub->selectedPreferencesTab() == expected;
            },
            15000);
    }
    void screenshot(const QString& name) {
        const QString dir = QCoreApplication::applicationDirPath() + "/artefacts";
        QDir().mkpath(dir);
        EXPECT_TRUE(hub->preferencesWindow()->grab().save(dir + "/" + name + ".png"));
    }
};

TEST_F(PreferencesWindowReal, ARequestChoosesThePageAndAnUnknownNameFallsBack) {
    hub->setSelectedPreferencesTab(PreferencesTab::general);
    ASSERT_TRUE(openFromShell("Process Dashboard", PreferencesTab::processes)) << "the window did not open";
    PreferencesView* view = window();
    EXPECT_EQ(view->pageTitle()->text(), "Processes");
    EXPECT_EQ(view->pageSubtitle()->text(), "Resource usage grouped by app and child processes.");
    EXPECT_EQ(view->currentPage()->objectName(), "Process Dashboard");
    EXPECT_TRUE(view->sidebar()->selectedItems().isEmpty()) << "no sidebar row stands for this page";
    EXPECT_EQ(hub->preferencesWindow()->windowTitle(), "Settings");
    screenshot("preferences-real-processes");

    // "Processes" is a title, not a raw value: the request falls back to System & Battery.
    ASSERT_TRUE(openFromShell("Processes", PreferencesTab::systemMonitoring));
    EXPECT_EQ(window()->pageTitle()->text(), "System & Battery");
    EXPECT_EQ(window()->sidebar()->selectedItems(),
              QList<QListWidgetItem*>{window()->sidebarRow(PreferencesTab::systemMonitoring)});
    screenshot("preferences-real-system");
}

// While the first-start wizard is open, the window a shell (a second start, the desktop entry's
// Settings action) opens on top of it paints at once on the screen, not a black client area.
TEST_F(PreferencesWindowReal, OpenedBesideTheWizardItPaintsOnTheScreen) {
    hub->showOnboardingWindow();
    QWidget* wizard = hub->onboardingWindow();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard, scaledWaitMs(5000)));
    ASSERT_TRUE(openFromShell("Window Switcher", PreferencesTab::windowSwitcher)) << "the window did not open";
    QWidget* preferences = hub->preferencesWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preferences, scaledWaitMs(5000)));
    EXPECT_TRUE(wizard->isVisible()) << "the wizard stays open beside it";
    double black = 1.0;
    EXPECT_TRUE(waitUntil(
        [&] {
            QCoreApplication::processEvents();
            black = blackOnScreen(preferences);
            return black < 0.5;
        },
        15000))
        << "black share of the client area on the screen: " << black;
    const QString dir = QCoreApplication::applicationDirPath() + "/artefacts";
    QDir().mkpath(dir);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/preferences-beside-wizard.png");
}

TEST_F(PreferencesWindowReal, TheLanguageChoiceChangesSidebarHeaderAndTitleAndKeepsTheTab) {
    ASSERT_TRUE(openFromShell("General", PreferencesTab::general));
    PreferencesView* view = window();
    auto* page = qobject_cast<GeneralPreferencesPage*>(view->currentPage());
    ASSERT_NE(page, nullptr);
    QComboBox* language = page->languagePicker();
    const int polish = language->findText("Polski");
    ASSERT_GE(polish, 0);
    language->setCurrentIndex(polish);
    emit language->activated(polish);
    QCoreApplication::processEvents();

    EXPECT_EQ(hub->selectedPreferencesTab(), PreferencesTab::general);
    EXPECT_EQ(view->currentPage(), page) << "the page is kept, not rebuilt";
    EXPECT_EQ(view->pageTitle()->text(), "Ogólne");
    EXPECT_EQ(view->pageSubtitle()->text(), "Najważniejsze preferencje i sposób otwierania projektów.");
    EXPECT_EQ(hub->preferencesWindow()->windowTitle(), "Ustawienia");
    QStringList rows;
    for (int i = 0; i < view->sidebar()->count(); ++i)
        rows << view->sidebar()->item(i)->data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(rows.contains("Ogólne"));
    EXPECT_TRUE(rows.contains("System i bateria"));
    // The chosen row is the selection; it is the current item only while the sidebar has the keyboard.
    EXPECT_EQ(view->sidebar()->selectedItems(), QList<QListWidgetItem*>{view->sidebarRow(PreferencesTab::general)});
    // Stored for the next start.
    EXPECT_EQ(Platform::current().defaults->string(LocalizationManager::kLanguageKey).value_or(QString()), "pl");
    screenshot("preferences-real-general-pl");
}

}  // namespace
