#pragma once

#include "projects/DevelopmentWindowController.h"

// Inert stand-in: keeps the hub it is given but shows no panel until the development panel
// is built.
class InertDevelopmentWindowController : public DevelopmentWindowController {
public:
    using DevelopmentWindowController::DevelopmentWindowController;
    AppState* state() const override;
    void setState(AppState* state) override;
    void showPanel(AppState* state) override;

private:
    AppState* m_state = nullptr;
};
