/*
 * Words a found item for display: its path shortened for the reader, and the reason it was left
 * unselected, in Polish or English. A caution stores only a kind and a word, and the sentence is
 * built at each call.
 */
#include "cleanup/CleanupCandidate.h"

#include "core/Localization.h"

#include <QFileInfo>

QString CleanupCandidate::displayPath(const QString& home) const {
    // The separator is part of the prefix: with home /home/ann, /home/ann/.cache/x becomes
    // ~/.cache/x, while /home/anna/x is outside and shows as x.
    const QString prefix = home + QLatin1Char('/');
    if (path.startsWith(prefix)) return QStringLiteral("~/") + path.mid(prefix.size());
    return QFileInfo(path).fileName();
}

QString CleanupCaution::text() const {
    switch (kind) {
    case Kind::identifierWord:
        return locDirect(QStringLiteral("Dopasowano tylko po słowie „%1” z identyfikatora aplikacji. Ten folder może "
                                        "należeć do innego programu, więc nie został zaznaczony."),
                         QStringLiteral("Matched only by the word “%1” of the app's identifier. This folder may belong "
                                        "to another program, so it was not selected."))
            .arg(word);
    case Kind::appName:
        return locDirect(QStringLiteral("Dopasowano tylko po nazwie aplikacji „%1”. Ten folder może należeć do innego "
                                        "programu, więc nie został zaznaczony."),
                         QStringLiteral("Matched only by the app name “%1”. This folder may belong to another program, "
                                        "so it was not selected."))
            .arg(word);
    }
    // Reached only by a value outside the enum.
    return {};
}
