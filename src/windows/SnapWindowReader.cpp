/*
 * Turns the raw facts of one window into the metadata record the snap search filters on, with the
 * window kind expressed as a subrole string.
 */
#include "windows/SnapWindowReader.h"

namespace SnapWindowReader {

QString subroleOf(WindowKind kind, bool skipTaskbar) {
    if (skipTaskbar) return QString::fromLatin1(kUnknown);
    switch (kind) {
    case WindowKind::Standard: return QString::fromLatin1(kStandardWindow);
    case WindowKind::Dialog: return QString::fromLatin1(kDialog);
    case WindowKind::Floating: return QString::fromLatin1(kFloatingWindow);
    case WindowKind::Other: break;
    }
    return QString::fromLatin1(kUnknown);
}

SnapWindowMetadata decode(const WindowFacts& facts) {
    SnapWindowMetadata metadata;
    metadata.title = facts.title;
    metadata.subrole = subroleOf(facts.kind, facts.skipTaskbar);
    // Derived from the subrole, not from facts.kind: a standard window kept off the task bar has
    // the unknown subrole and so does not count as standard.
    metadata.standard = metadata.subrole == QLatin1String(kStandardWindow);
    metadata.minimized = facts.minimized;
    metadata.fullscreen = facts.fullscreen;
    metadata.frame = facts.frame;
    return metadata;
}

}  // namespace SnapWindowReader
