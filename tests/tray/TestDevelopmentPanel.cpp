// The development panel: one window for the process, brought back however it was put away.
#include "tray/DevelopmentPanelController.h"
#include "support/HubTest.h"

#include <QGuiApplication>
#include <QScreen>

// Gives these tests a suite name of their own on top of the shared hub fixture.
class DevelopmentPanel : public HubTest {};

TEST_F(DevelopmentPanel, ShowsOneWindowAndBringsItBack) {
    AppState& state = makeHub(true);
    LocalizationManager::shared().setLanguage(AppLanguage::English);
    DevelopmentPanelController controller;
    // The window is created by the first showPanel, not by the controller's constructor.
    EXPECT_EQ(controller.panel(), nullptr);
    controller.showPanel(state.panelModel());
    QWidget* panel = controller.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), "Tolvane - Dev Panel");
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    // A new panel is placed 20 pixels in and 80 down from the corner of the work area, which
    // leaves out docked bars.
    EXPECT_EQ(panel->pos(), QPoint(visible.left() + 20, visible.top() + 80));

    LocalizationManager::shared().setLanguage(AppLanguage::Polish);
    // A position unlike the initial one, so the last check can show that reopening does not place
    // the window again.
    panel->move(300, 200);
    panel->showMinimized();
    controller.showPanel(state.panelModel());
    EXPECT_EQ(controller.panel(), panel);  // the same window, not a second one
    EXPECT_FALSE(panel->isMinimized());
    EXPECT_EQ(panel->windowTitle(), "Tolvane - Dev Panel");  // chosen once, at creation

    // Closing must only hide the window: the pointer taken at the start is used again below.
    panel->close();
    EXPECT_FALSE(panel->isVisible());
    controller.showPanel(state.panelModel());
    EXPECT_EQ(controller.panel(), panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->pos(), QPoint(300, 200));
}
