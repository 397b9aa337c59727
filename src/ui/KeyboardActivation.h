#pragma once

// Return and Enter press the focused push or tool button, as Space does, in every window of the
// program (Qt leaves them to a dialog's default button, or to nothing outside dialogs). Check
// boxes and radio buttons keep them: in a form Return is not a toggle. Installed once on the
// application; later calls do nothing.
namespace KeyboardActivation {
void install();
}  // namespace KeyboardActivation
