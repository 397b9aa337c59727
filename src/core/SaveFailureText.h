#pragma once

#include "core/LocalizedText.h"
#include "platform/SafeFile.h"

// Why a save of a user's file did not happen, in the interface language, as a clause that fits
// after a colon or in brackets: the program's own refusals say what the file is and what the
// program will not do; any other failure is the system's wording.
QString saveFailureText(SafeFile::Failure::Refusal refusal, const QString& systemReason);
inline QString saveFailureText(const SafeFile::Failure& failure) {
    return saveFailureText(failure.refusal, failure.reason);
}

// What stands under a store's own file name (`SafeFile::obstacleAt`), naming the path and where a
// link leads, as the start of a sentence in both languages.
LocalizedText obstacleText(const SafeFile::Obstacle& obstacle, const QString& path);
