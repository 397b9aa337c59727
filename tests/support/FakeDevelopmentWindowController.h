/*
 * Logs each setState() and showPanel() call and keeps the model passed in, so a test can check
 * both the order and the argument. The two keep separate pointers: showPanel() fills `shownFor`
 * and leaves state() as it was.
 */
#pragma once

#include "tray/DevelopmentWindowController.h"
#include "support/CallLog.h"

class FakeDevelopmentWindowController : public DevelopmentWindowController {
public:
    CallLog log{QStringLiteral("DevelopmentWindowController")};
    StatusPanelModel* shownFor = nullptr;

    StatusPanelModel* state() const override { return m_state; }
    void setState(StatusPanelModel* state) override {
        log.record(QStringLiteral("setState()"));
        m_state = state;
    }
    void showPanel(StatusPanelModel* state) override {
        log.record(QStringLiteral("showPanel()"));
        shownFor = state;
    }

private:
    StatusPanelModel* m_state = nullptr;
};
