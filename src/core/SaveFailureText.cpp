/*
 * Turns the reasons for a refused or blocked save into wording for the user. The first function
 * returns one string in the language current at the call, the second a text that holds both
 * languages. Each picks its wording by a switch and has a general answer after it for the values
 * that have no wording of their own.
 */
#include "core/SaveFailureText.h"

#include "core/Localization.h"

// The system's reason is used only when the program itself did not refuse; for the four refusals
// it is ignored.
QString saveFailureText(SafeFile::Failure::Refusal refusal, const QString& systemReason) {
    switch (refusal) {
    case SafeFile::Failure::Refusal::link:
        return locDirect("to dowiązanie symboliczne, a Tolvane nie zapisuje plików przez dowiązania",
                         "it is a symbolic link, and Tolvane does not write through links");
    // Differs from the case above: there links are not written through at all, here a link would
    // do if it led to a regular file of the user's own.
    case SafeFile::Failure::Refusal::linkTarget:
        return locDirect("to dowiązanie symboliczne do czegoś, co nie jest twoim zwykłym plikiem, a Tolvane zapisuje przez "
                         "dowiązanie tylko do takiego pliku",
                         "it is a symbolic link to something other than a regular file of yours, and Tolvane writes "
                         "through a link only to such a file");
    case SafeFile::Failure::Refusal::readOnly:
        return locDirect("plik jest tylko do odczytu, a Tolvane nie zastępuje pliku, którego nie wolno ci zmieniać",
                         "the file is read-only, and Tolvane does not replace a file you may not write");
    case SafeFile::Failure::Refusal::hardLinked:
        return locDirect("plik ma też inną nazwę (dowiązanie twarde, jak kopia w dotfiles), a zastąpienie go "
                         "rozdzieliłoby te nazwy na dwa różne pliki; zamień drugą nazwę na dowiązanie symboliczne, "
                         "aby Tolvane mógł go zapisać",
                         "the file has another name too (a hard link, as a dotfiles copy), and replacing it would split "
                         "the names into two different files; make the other name a symbolic link for Tolvane to "
                         "write it");
    // No refusal by the program means the system failed the save, so its reason is returned
    // unchanged.
    case SafeFile::Failure::Refusal::none: break;
    }
    return systemReason;
}

LocalizedText obstacleText(const SafeFile::Obstacle& obstacle, const QString& path) {
    using Kind = SafeFile::Obstacle::Kind;
    switch (obstacle.kind) {
        // The path fills %1 and the link's target %2: for a link a.json to b.json the English text
        // reads "a.json is a symbolic link to b.json, which is not there".
        case Kind::danglingLink:
            return LocalizedText{"%1 jest dowiązaniem symbolicznym do %2, którego nie ma",
                                 "%1 is a symbolic link to %2, which is not there"}
                .arg(path, obstacle.linkTarget);
        case Kind::linkToNonFile:
            return LocalizedText{"%1 jest dowiązaniem symbolicznym do %2, który nie jest zwykłym plikiem",
                                 "%1 is a symbolic link to %2, which is not a regular file"}
                .arg(path, obstacle.linkTarget);
        case Kind::linkToOthersFile:
            return LocalizedText{"%1 jest dowiązaniem symbolicznym do %2, pliku innego użytkownika",
                                 "%1 is a symbolic link to %2, a file of another user"}
                .arg(path, obstacle.linkTarget);
        case Kind::notAFile:
        // Shares the ending with notAFile, so call this only once an obstacle has been found: with
        // none the text would still say that the path is not a regular file.
        case Kind::none:
            break;
    }
    return LocalizedText{"%1 nie jest zwykłym plikiem", "%1 is not a regular file"}.arg(path);
}
