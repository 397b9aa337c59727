#include "ui/DestructiveQuestion.h"

#include <QMessageBox>
#include <QPushButton>

namespace DestructiveQuestion {

QPushButton* addButtons(QMessageBox& box, const QString& destroyText, const QString& cancelText) {
    QPushButton* destroy = box.addButton(destroyText, QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(cancelText, QMessageBox::RejectRole);
    // Without a default of its own the box makes the first button it finds the default.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    return destroy;
}

}  // namespace DestructiveQuestion
