#pragma once

#include "projects/DevelopmentWindowController.h"
#include "support/CallLog.h"

class FakeDevelopmentWindowController : public DevelopmentWindowController {
public:
    CallLog log{QStringLiteral("DevelopmentWindowController")};
    AppState* shownFor = nullptr;

    AppState* state() const override { return m_state; }
    void setState(AppState* state) override {
        log.record(QStringLiteral("setState()"));
        m_state = state;
    }
    void showPanel(AppState* state) override {
        log.record(QStringLiteral("showPanel()"));
        shownFor = state;
    }

private:
    AppState* m_state = nullptr;
};
