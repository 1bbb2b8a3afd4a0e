/*
 * Builds the message for a folder that files cannot be moved into, or an empty string when nothing
 * stands against the move. The text is put together in a fixed order: what is wrong, the folder's
 * path, the line on its owner, and advice picked by comparing that owner with the user running the
 * program. The form that takes only a path judges the folder at the moment of the call and then
 * goes the same way.
 */
#include "datafiles/data_file_words.h"
#include "datafiles/data_file_words_parts.h"

#include "shell/language_text.h"

#include <QDir>

#include <unistd.h>

// The words of a folder that is not fit to take the files moved into it.
namespace kalvix {

using namespace dataFileWords;

QString folderForMovesText(const fileModes::FolderForMoves& found, const QString& folder)
{
    using Verdict = fileModes::FolderForMoves::Verdict;
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(folder);
    QString words;
    switch (found.verdict) {
    // A folder that does not exist yet counts as no obstacle, so callers can test the result for
    // emptiness alone.
    case Verdict::Fit:
    case Verdict::Absent:
        return QString();
    // Leaves early, because the advice further down rests on the folder's owner and verdict, and
    // here the judgement itself did not come through.
    case Verdict::Unclear:
        return Language_Text_Or("DATA_FILE", "FOLDER_UNCLEAR",
                                "Nothing was moved into the folder below: who may write to it could not be read now (its "
                                "access list, or a disk or network error). The file stays where it was. Please try again:")
             + named;
    case Verdict::NotAFolder:
        words = Language_Text_Or("DATA_FILE", "FOLDER_NOT_A_FOLDER",
                                 "Nothing was moved: what stands at the folder's name below is not a folder (a link or a "
                                 "file). The file stays where it was, unchanged:");
        break;
    case Verdict::AnotherOwner:
        words = Language_Text_Or("DATA_FILE", "FOLDER_OF_ANOTHER_USER",
                                 "Nothing was moved into the folder below: it belongs to another user, who could delete "
                                 "what is put there. The file stays where it was, unchanged:");
        break;
    case Verdict::OthersMayWrite:
        words = Language_Text_Or("DATA_FILE", "FOLDER_OTHERS_MAY_WRITE",
                                 "Nothing was moved into the folder below: other users may write to it (it has no sticky "
                                 "bit), so they could delete what is put there. The file stays where it was, unchanged:");
        break;
    }
    // Only its owner (or an administrator) can change what stands there.
    QString advice;
    // The order of these tests matters: the unknown owner must come before the plain foreign one.
    // Run as user 1000, a folder of an unknown user 1001 leads to the administrator, one of a
    // known user 1001 to its owner, and one of user 1000 to advice the user can follow alone.
    if (found.owner != ::geteuid() && !userKnown(found.owner))
        advice = Language_Text_Or("DATA_FILE", "FOLDER_ASK_ADMIN",
                                  "Its owner is unknown to this computer: have an administrator remove or rename it, then try "
                                  "again.");
    else if (found.owner != ::geteuid())
        advice = Language_Text_Or("DATA_FILE", "FOLDER_ASK_OWNER",
                                  "Have its owner or an administrator remove or rename it, then try again.");
    else if (found.verdict == Verdict::NotAFolder)
        advice = Language_Text_Or("DATA_FILE", "FOLDER_RENAME_AWAY", "Rename or remove what stands there, then try again.");
    else
        advice = Language_Text_Or("DATA_FILE", "FOLDER_YOUR_OWN",
                                  "Rename that folder, or take away the write of other users to it, then try again.");
    return words + named + ownerLineOf(found.owner) + QStringLiteral("\n\n") + advice;
}

QString folderForMovesText(const QString& folder) { return folderForMovesText(fileModes::judgeFolderForMoves(folder), folder); }

} // namespace kalvix
