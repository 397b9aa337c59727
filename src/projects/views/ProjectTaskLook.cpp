/*
 * Maps task kinds and phases to symbol names and colours, keeping no state, so that the views
 * which show them agree.
 */
#include "projects/views/ProjectTaskLook.h"

QString ProjectTaskLook::kindSymbol(ProjectTaskKind kind) {
    switch (kind) {
    case ProjectTaskKind::build: return QStringLiteral("hammer");
    case ProjectTaskKind::test: return QStringLiteral("checkmark.seal");
    case ProjectTaskKind::lint: return QStringLiteral("checklist");
    }
    // Reached only by a value outside the listed cases. Without a default the compiler can warn
    // when a new kind is added.
    return {};
}

QString ProjectTaskLook::phaseSymbol(ProjectTaskPhase phase) {
    switch (phase) {
    case ProjectTaskPhase::launching:
    case ProjectTaskPhase::running: return QStringLiteral("hourglass");
    case ProjectTaskPhase::cancelling: return QStringLiteral("stop.circle");
    case ProjectTaskPhase::succeeded: return QStringLiteral("checkmark.circle");
    case ProjectTaskPhase::failed: return QStringLiteral("exclamationmark.circle");
    case ProjectTaskPhase::cancelled: return QStringLiteral("xmark.circle");
    }
    return {};
}

// The caller passes its own palette, so the neutral colours follow its theme; green and red are
// fixed.
QColor ProjectTaskLook::phaseColour(ProjectTaskPhase phase, const QPalette& palette) {
    switch (phase) {
    case ProjectTaskPhase::succeeded: return QColor(0x2e, 0xa0, 0x43);
    case ProjectTaskPhase::failed: return QColor(0xd7, 0x3a, 0x3a);
    case ProjectTaskPhase::cancelled: return palette.color(QPalette::PlaceholderText);
    // Covers launching, running and cancelling, which have no verdict to colour yet.
    default: return palette.color(QPalette::WindowText);
    }
}
