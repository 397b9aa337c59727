#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// Why a found item is not chosen for the Trash by itself: it was tied to the removed application
// only through one short or generic word, which another program's folder may carry as well.
struct CleanupCaution {
    enum class Kind {
        identifierWord,  // a single word of the application's identifier
        appName,         // the application's name
    };
    Kind kind = Kind::identifierWord;
    QString word;  // the folder name it matched

    bool operator==(const CleanupCaution&) const = default;

    // Worded when shown, in the language of that moment.
    QString text() const;
};

// One item found by a scan; identified by its path.
struct CleanupCandidate {
    QString path;
    qint64 bytes = 0;          // allocated size, always above 0
    bool isEstimate = false;   // the size walk stopped early: the size is a lower bound
    std::optional<CleanupCaution> caution;  // set: never preselected, and the reason is shown

    bool operator==(const CleanupCandidate&) const = default;

    // "~/" and the rest for a path in the home folder, otherwise the last component.
    QString displayPath(const QString& home) const;
};
