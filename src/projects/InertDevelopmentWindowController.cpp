/*
 * Stores and returns the state pointer it is given, while showing the panel does nothing.
 */
#include "projects/InertDevelopmentWindowController.h"

AppState* InertDevelopmentWindowController::state() const { return m_state; }
void InertDevelopmentWindowController::setState(AppState* state) { m_state = state; }
void InertDevelopmentWindowController::showPanel(AppState* state) {}
