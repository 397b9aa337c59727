#pragma once

#include "projects/ProjectTask.h"

#include <QColor>
#include <QPalette>
#include <QString>

// How task kinds and phases look wherever they are shown: their symbol names and colours.
namespace ProjectTaskLook {
QString kindSymbol(ProjectTaskKind kind);
QString phaseSymbol(ProjectTaskPhase phase);
// Green for succeeded, red for failed, secondary for cancelled, else the text colour.
QColor phaseColour(ProjectTaskPhase phase, const QPalette& palette);
}  // namespace ProjectTaskLook
