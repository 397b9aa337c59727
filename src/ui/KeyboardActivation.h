#pragma once

class QKeyEvent;

// Return and Enter press the focused push or tool button, as Space does, in every window of the
// program (Qt leaves them to a dialog's default button, or to nothing outside dialogs). Check
// boxes and radio buttons keep them: in a form Return is not a toggle.
//
// A held Return presses once: its repeats press no button, no dialog's default button and no
// window's main action (a wizard's next page, the quick panel's choice), which would otherwise
// take the choices of windows and pages the user never saw. Only a text that takes lines keeps
// them. A held Space acts once on anything but a field typed into, a held Escape closes or goes
// back once. Which press is a repeat the display says itself (DisplayKeyWatch): each window marks
// the repeats Qt left unmarked before a widget gets them, also in the copies of key events the
// accessibility bridge hands back without their time when a screen reader listens. Installed once
// on the application; later calls do nothing.
namespace KeyboardActivation {
void install();
// Whether the press is the key held down rather than pressed again: Qt's own auto-repeat, or, on
// X, the display's mark (DisplayKeyWatch: a press at the very server time of the same key's
// release, which Qt marks only when the press is already queued behind the release). Presses are
// marked once install() has run.
bool isRepeat(const QKeyEvent* press);
}  // namespace KeyboardActivation
