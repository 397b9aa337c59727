#pragma once

#include <QString>

// Picks the Polish or the English text at the moment the text is produced.
QString locDirect(const QString& pl, const QString& en);
