#pragma once

class QWidget;

// The mouse wheel scrolls the page under the pointer and changes no value by the way: over a
// combo box, slider, spin box or any other value control without the keyboard focus it scrolls
// the nearest scrolling area around the control (or does nothing where nothing scrolls); once the
// user has clicked the control or reached it with Tab, the wheel changes it as usual. Installed
// once on the application, for every window of the program; later calls do nothing.
namespace WheelGuard {
void install();
// Whether the wheel would change a value of `widget` (a slider that is no scroll bar, a spin
// box, a combo box, a tab bar).
bool isValueControl(const QWidget* widget);
}  // namespace WheelGuard
