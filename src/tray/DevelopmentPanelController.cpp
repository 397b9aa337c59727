/*
 * Creates the panel window on the first showPanel call and brings that same window back on later
 * ones. The controller holds it through a QPointer, which turns null if the window is destroyed
 * elsewhere, so the next call builds a new one.
 */
#include "tray/DevelopmentPanelController.h"

#include "tray/ContentView.h"
#include "core/Localization.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

DevelopmentPanelView::DevelopmentPanelView(StatusPanelModel* state, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(new ContentView(state));
}

// The panel is created without a parent, so it is deleted here; deleting a null pointer does
// nothing.
DevelopmentPanelController::~DevelopmentPanelController() { delete m_panel.data(); }

void DevelopmentPanelController::showPanel(StatusPanelModel* state) {
    // An existing panel keeps the hub it was built with: state is not read here and changed() is
    // not emitted.
    if (m_panel) {
        // Kept as it was: content, size and place.
        if (m_panel->isMinimized()) m_panel->showNormal();
        m_panel->show();
        m_panel->raise();
        m_panel->activateWindow();
        return;
    }
    // ContentView reads its actions from the hub, so a null one must stop here.
    if (!state) return;  // no hub: nothing to show
    auto* panel = new DevelopmentPanelView(state);
    panel->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinimizeButtonHint);
    panel->resize(panel->sizeHint());
    panel->setWindowTitle(locDirect("Tolvane - Panel deweloperski", "Tolvane - Dev Panel"));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect visible = screen->availableGeometry();
        panel->move(visible.left() + 20, visible.top() + 80);
    }
    panel->show();
    panel->raise();
    m_panel = panel;
    emit changed();
}
