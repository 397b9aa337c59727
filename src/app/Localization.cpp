/*
 * Returns its first argument unchanged; the second is not read.
 */
#include "app/Localization.h"

QString locDirect(const QString& pl, const QString& en) {
    Q_UNUSED(en);
    return pl;
}
