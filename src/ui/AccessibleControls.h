#pragma once

// What assistive technology needs beyond Qt's own accessible interfaces, registered once:
// - a combo box is named by its accessible name, else by its label (Qt on Linux names it by
//   the value chosen, which then reads twice and never says what is chosen), and tells its value
//   as its text and as the selected item of its list, closed too; an item a reader selects (its
//   action) is chosen as a click chooses it;
// - a button that opens a menu opens it through a reader's press or menu action after the call
//   has returned;
// - the program's own top-level windows are windows (Qt reads a plain widget as a filler);
// - the application's shown popup windows are among its windows (Qt leaves popups out, so the
//   tray's panel was not in the tree at all).
#include <functional>

class QAbstractButton;
class QAbstractSlider;
class QString;
class QWidget;

namespace AccessibleControls {
void install();
// Makes the button a radio button to assistive technology: one choice of several, checked when
// it is the choice made (its checked state), also when an interface of Qt's was made for it before.
void markOneOfMany(QAbstractButton* button);
// Makes the button one that opens a menu to assistive technology (a tool button with a menu is
// one already): its press opens the menu after the reader's call returns, as its menu action does.
void markOpensMenu(QAbstractButton* button);
// Sets the widget's accessible name only when it differs: Qt tells a reader of every call as a
// change, and a view that words itself again at each move would flood the reader.
void rename(QWidget* widget, const QString& name);
// Makes the slider tell assistive technology the value the page shows instead of its own steps:
// `scale` turns a step into the shown number (a dimming slider in thousandths reads in percent
// with 0.1, the Ctrl+Q hold in 50 ms steps in milliseconds with 50) and `text` words a step
// ("35%", "800 ms").
// `unit`, when set, is what the shown number counts in: the number read is cut to whole units as the
// text cuts it ("1%" reads 1, not 1.9) and a reader's step is at least one unit.
void showValueAs(QAbstractSlider* slider, double scale, std::function<QString(int value)> text, double unit = 0);
}  // namespace AccessibleControls
