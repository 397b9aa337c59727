#pragma once

#include <QString>

class QMessageBox;
class QPushButton;

// A question whose yes destroys something (removes an entry, moves files to the trash): it opens
// with the focus and Return on Cancel, and Escape answers Cancel too, so a Return pressed in haste,
// or meant for the window below, destroys nothing.
namespace DestructiveQuestion {

// Adds the destroying button and Cancel to the box; returns the destroying one.
QPushButton* addButtons(QMessageBox& box, const QString& destroyText, const QString& cancelText);

}  // namespace DestructiveQuestion
