#pragma once

// What assistive technology needs beyond Qt's own accessible interfaces, registered once:
// - a combo box is named by its accessible name, else by its label (Qt on Linux names it by
//   the value chosen, which then reads twice and never says what is chosen);
// - the application's shown popup windows are among its windows (Qt leaves popups out, so the
//   tray's panel was not in the tree at all).
namespace AccessibleControls {
void install();
}  // namespace AccessibleControls
