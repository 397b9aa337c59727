#pragma once

#include "tray/DevelopmentWindowController.h"

#include <QPointer>
#include <QWidget>

// The development panel's content: the tray panel's content, padded by 10.
class DevelopmentPanelView : public QWidget {
    Q_OBJECT
public:
    explicit DevelopmentPanelView(StatusPanelModel* state, QWidget* parent = nullptr);
};

// Shows the tray panel's content in an ordinary window, for the development preview (which has
// no tray item) and the preferences window's panel preview. One window for the whole process:
// closing it only hides it.
class DevelopmentPanelController : public DevelopmentWindowController {
    Q_OBJECT
public:
    using DevelopmentWindowController::DevelopmentWindowController;
    ~DevelopmentPanelController() override;

    StatusPanelModel* state() const override { return m_state; }
    void setState(StatusPanelModel* state) override { m_state = state; }
    void showPanel(StatusPanelModel* state) override;

    QWidget* panel() const { return m_panel; }

private:
    StatusPanelModel* m_state = nullptr;
    QPointer<QWidget> m_panel;
};
