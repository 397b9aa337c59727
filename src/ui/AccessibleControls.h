#pragma once

// What assistive technology needs beyond Qt's own accessible interfaces, registered once:
// - a combo box is named by its accessible name, else by its label (Qt on Linux names it by
//   the value chosen, which then reads twice and never says what is chosen);
// - the program's own top-level windows are windows (Qt reads a plain widget as a filler);
// - the application's shown popup windows are among its windows (Qt leaves popups out, so the
//   tray's panel was not in the tree at all).
class QAbstractButton;

namespace AccessibleControls {
void install();
// Makes the button a radio button to assistive technology: one choice of several, checked when
// it is the choice made (its checked state), also when an interface of Qt's was made for it before.
void markOneOfMany(QAbstractButton* button);
}  // namespace AccessibleControls
