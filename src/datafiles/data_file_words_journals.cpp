/*
 * Builds what a user reads when a rollback journal stops an open or a save, or was dealt with
 * during one. journalFailureText starts from an error kind and journalNoticeText from a notice;
 * each switches to fixed words and adds paths and owner lines. Cases of a journal that may not be
 * used go on to foreignJournalText or foreignJournalRefusalText, which share linkedJournalText for
 * a file with a second name. Several texts look at the disk again while they are made, so one
 * error can give different words at different times. No state is kept between calls.
 */
#include "datafiles/data_file_words.h"
#include "datafiles/data_file_words_parts.h"

#include "datafiles/data_folders.h"
#include "platform/jet/jet_journal_format.h"
#include "shell/language_text.h"

#include <QDir>

// The words of a journal beside a data file: one that stopped an open or a save, one that decides
// nothing, and what the user is told of a journal rolled back or set aside.
namespace kalvix {

using namespace dataFileWords;

namespace {

// A file with a second name at a journal's name: the user's own journal (a backup made with hard
// links leaves such names), a second name of another file of the user's, or a file of another
// user, which is not called a journal. context says what became of the logger file; the words
// end with what the user can do.
QString linkedJournalText(const QString& journal, const QString& context)
{
    // The path and what ownerOf adds to it, shown by all three messages below between the context
    // and the advice.
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(journal) + ownerOf(journal);
    // Looked up once and kept, so that both tests below judge the same answer. The narrower case,
    // the user's own file that is also a journal, has to be tested first, or the next test would
    // catch it and call it no journal.
    const SecondName found = secondNameAt(journal);
    if (found.own && found.journal)
        return Language_Text_Or("DATA_FILE", "JOURNAL_LINKED_OWN",
                                "The rollback journal beside this logger file is yours, but a second name of it stands "
                                "elsewhere on the disk (as a backup made with hard links leaves), so it was not used.")
             + QLatin1Char(' ') + context + named + QStringLiteral("\n\n")
             + Language_Text_Or("DATA_FILE", "JOURNAL_LINKED_OWN_ADVICE",
                                "Remove that second name (not the journal beside the file), then open the file again: a save "
                                "cut short is then undone.");
    // The user's own file, but not a journal. The advice is the reverse of the case above: there
    // the name beside the logger file must stay and the other one go, here this name goes, and the
    // content stays reachable through the other.
    if (found.own)
        return Language_Text_Or("DATA_FILE", "JOURNAL_LINKED_OWN_FILE",
                                "A second name of another file of yours stands at the name of this logger file's rollback "
                                "journal: it is no journal, and it was not used.")
             + QLatin1Char(' ') + context + named + QStringLiteral("\n\n")
             + Language_Text_Or("DATA_FILE", "JOURNAL_LINKED_OWN_FILE_ADVICE",
                                "Remove this name (the file keeps its other name), then save again.");
    // What is left is not known to be the user's own, so the user is not simply told to delete a
    // name; blockedNameAdvice chooses what can be done.
    return Language_Text_Or("DATA_FILE", "JOURNAL_LINKED_OTHER",
                            "A file of another user, which has a second name elsewhere on the disk, stands at the name of "
                            "this logger file's rollback journal, so it was not used.")
         + QLatin1Char(' ') + context + named + QStringLiteral("\n\n")
         + blockedNameAdvice(journal, dataFileOfJournal(journal), true);
}

// A save cut short beside something that is no journal at the journal's name, from what stands
// there now.
QString journalNameBlockedText(const QString& journal)
{
    // The logger file's path is worked out from the journal's, since the caller passes only the
    // latter. Both messages show it, so that the user sees which file does not read whole.
    const QString dataFile = dataFileOfJournal(journal);
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(journal);
    const Standing now = standingAt(journal);
    // The obstacle has gone since the error was raised: either nothing stands there or a file
    // does, which may be the journal brought back. Opening again is the right step for both, as
    // what stands there now has not been judged by this text.
    if (now == Standing::File || now == Standing::Nothing)
        return Language_Text_Or("DATA_FILE", "JOURNAL_NAME_FREED",
                                "The logger file does not read whole as it lies, and what stood at its rollback journal's name a "
                                "moment ago was no journal. Nothing was changed: open the file again:")
             + named + loggerFileLine(dataFile);
    // The obstacle still stands. The advice puts bringing the journal back first and the backup
    // second, because a journal moved elsewhere could still undo the save, while a backup may lack
    // the latest downloads.
    return Language_Text_Or("DATA_FILE", "JOURNAL_NAME_BLOCKED",
                            "The logger file does not read whole as it lies, and what stands at its rollback journal's name is "
                            "no journal that could undo a save cut short. Both were left as they are:")
         + named + standingLineOf(journal) + ownerOf(journal) + loggerFileLine(dataFile) + QStringLiteral("\n\n")
         + Language_Text_Or("DATA_FILE", "JOURNAL_NAME_BLOCKED_ADVICE",
                            "If the save's journal was put elsewhere, bring it back to that name once what stands there is "
                            "gone, and open the file again; otherwise restore the logger file from a backup.");
}

} // namespace

// The error says only that the journal could not be moved, so the cause is looked for here, from
// the most particular to the most general: something other than a folder at the Bad Files name, a
// folder that folderForMovesText refuses, then the rest. The earlier two carry advice of their
// own, which the last text would hide.
QString journalInTheWayText(const QString& journal)
{
    // The folder beside the journal's file, as for any file of that folder.
    const QString badFiles = badFilesFolderOf(journal);
    // Both tests are needed. A Bad Files folder that is simply missing is not a real folder
    // either, and without the first test the user would be told to rename away something that does
    // not exist.
    if (jet::sidePathAt(badFiles) != jet::SidePath::Absent && !isRealFolder(badFiles))
        return Language_Text_Or("DATA_FILE", "JOURNAL_IN_THE_WAY_NOT_A_FOLDER",
                                "A rollback journal beside the logger file is not from its last save and could not be put into "
                                "the Bad Files folder: what stands at that name is not a folder. The file was left as it was. "
                                "Rename that away and try again:")
             + QStringLiteral("\n\n") + QDir::toNativeSeparators(badFiles);
    // A folder whose owner or writers could take the journal away: whose it is, and what to do.
    if (const QString refused = folderForMovesText(badFiles); !refused.isEmpty())
        return Language_Text_Or("DATA_FILE", "SET_ASIDE_JOURNAL",
                                "A rollback journal beside the logger file is not from its last save, and it must be set aside "
                                "in the Bad Files folder before the file can be opened or saved:")
             + QStringLiteral("\n\n") + QDir::toNativeSeparators(journal) + QStringLiteral("\n\n") + refused;
    // Reached when the folder is missing or judged fit and the move failed all the same. The path
    // shown is the journal's, while the words speak of the folder.
    return Language_Text_Or("DATA_FILE", "JOURNAL_IN_THE_WAY",
                            "A rollback journal beside the logger file is not from its last save, and it could not be put "
                                "into the Bad Files folder, so the file was left as it was. Make that folder writable for you "
                                "and try again:")
         + QStringLiteral("\n\n") + QDir::toNativeSeparators(journal);
}


// The maker, found by the caller, picks the words; the journal's content is not judged here. These
// texts tell how the file opens, so they suit an open. A refused save goes through
// foreignJournalRefusalText.
QString foreignJournalText(const QString& journal, jet::SideFileMaker maker)
{
    const QString dataFile = dataFileOfJournal(journal);
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(journal) + ownerOf(journal);
    switch (maker) {
    case jet::SideFileMaker::OwnerUnknown:
        // It may be a crash journal of a user who could write the file: nothing may send it away.
        return Language_Text_Or("DATA_FILE", "JOURNAL_OWNER_UNKNOWN",
                                "The rollback journal beside this logger file belongs to a user unknown to this computer, so it "
                                "cannot be told if it is the file's own. The file opens read-only. Ask an administrator:")
             + named;
    // The maker was settled earlier, while secondNameAt looks now. If it still finds the file
    // linked, the fuller text can tell the user's own journal from another file; the context
    // sentence passed along says what that means for this open.
    case jet::SideFileMaker::MoreLinks:
        if (secondNameAt(journal).linked)
            return linkedJournalText(journal, Language_Text_Or("DATA_FILE", "OPENS_READ_ONLY",
                                                               "The logger file opens read-only, as it lies."));
        // No link is reported at this moment, so it cannot be said which name to remove. The text
        // stays general and leaves the matter to an administrator.
        return Language_Text_Or("DATA_FILE", "JOURNAL_LINKED",
                                "The rollback journal beside this logger file has a second name elsewhere, through which it may have "
                                "been changed, so it was not used. The file opens read-only. Ask an administrator:")
             + named;
    // These two have no words of their own here and share the text after the switch. Listing them
    // instead of writing a default lets a compiler with the usual warnings point out a maker added
    // later.
    case jet::SideFileMaker::Writer:
    case jet::SideFileMaker::OtherUser:
        break;
    }
    return Language_Text_Or("DATA_FILE", "JOURNAL_FOREIGN",
                            "A user who may not write this logger file put a file at the name of its rollback "
                            "journal: it was not used, and the logger file is untouched and opens read-only. Nothing "
                            "can be saved while it stands there:")
         + named + QStringLiteral("\n\n") + blockedNameAdvice(journal, dataFile, true);
}

// Takes the same path as foreignJournalText for an unknown owner and for a second name, but each
// of those texts opens with, or is given, the statement that nothing was saved. A change to the
// cases of one function most likely belongs in the other too.
QString foreignJournalRefusalText(const QString& journal, jet::SideFileMaker maker)
{
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(journal) + ownerOf(journal);
    switch (maker) {
    case jet::SideFileMaker::OwnerUnknown:
        return Language_Text_Or("DATA_FILE", "JOURNAL_OWNER_UNKNOWN_REFUSED",
                                "Nothing was saved: the rollback journal beside this logger file belongs to a user unknown to "
                                "this computer, so it cannot be told if it is the file's own. It was left as it is. Ask an "
                                "administrator:")
             + named;
    case jet::SideFileMaker::MoreLinks:
        // The same fresh look as for an open. Only the context differs, so the advice about which
        // name to remove is written once, in linkedJournalText.
        if (secondNameAt(journal).linked)
            return linkedJournalText(journal, Language_Text_Or("DATA_FILE", "NOTHING_SAVED", "Nothing was saved, and nothing was changed."));
        return Language_Text_Or("DATA_FILE", "JOURNAL_LINKED_REFUSED",
                                "Nothing was saved: the rollback journal beside this logger file has a second name elsewhere, "
                                "through which it may have been changed, so it was not used. Ask an administrator:")
             + named;
    case jet::SideFileMaker::Writer:
    case jet::SideFileMaker::OtherUser:
        break;
    }
    return foreignJournalText(journal, maker);
}

namespace {

// Why a journal, beside a file that does not read without it, cannot be used.
QString unusableJournalReason(jet::SideFileMaker maker)
{
    // Gives a short reason to be set inside the longer message for JournalForeignFileDamaged,
    // which adds the path, the owner and the logger file itself. All three reasons send the user
    // to an administrator and none suggests removing the journal, as it may be what the file needs
    // to be read again.
    switch (maker) {
    case jet::SideFileMaker::MoreLinks:
        return Language_Text_Or("DATA_FILE", "JOURNAL_LINKED_REASON",
                                "The journal has a second name elsewhere on the disk, through which it may be changed. Ask an "
                                "administrator for help.");
    case jet::SideFileMaker::OwnerUnknown:
        return Language_Text_Or("DATA_FILE", "JOURNAL_OWNER_UNKNOWN_REASON",
                                "The journal belongs to a user unknown to this computer, so it cannot be told whether it is the "
                                "file's own. Ask an administrator for help.");
    case jet::SideFileMaker::Writer:
    case jet::SideFileMaker::OtherUser:
        break;
    }
    return Language_Text_Or("DATA_FILE", "JOURNAL_FOREIGN_REASON",
                            "The journal was made by a user who may not write the file. Ask an administrator for help.");
}

} // namespace

// The path is not a journal's for every kind: JournalReadOnly names whatever could not be written,
// and SideFileTaken a side path. An empty result means that the error is not one of these, so a
// caller can look for other words.
QString journalFailureText(const jet::Error& error, const QString& path)
{
    // Most texts below end with a colon and are followed by this. Cases that hand over to another
    // function pass the bare path instead, because those functions lay out the path themselves.
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(path);
    switch (error.kind) {
    case jet::ErrorKind::JournalInTheWay:
        return journalInTheWayText(path);
    // The journal was not judged at all, so nothing is said about whose it is or whether it fits.
    // Trying again is the only advice, as a disk or network error may pass.
    case jet::ErrorKind::JournalUnreadable:
        return Language_Text_Or("DATA_FILE", "JOURNAL_UNREADABLE",
                                "A rollback journal beside the logger file could not be read or judged now (a disk or network "
                                "error). Nothing was changed: please try again; a save cut short is then undone:")
             + named;
    case jet::ErrorKind::JournalReadOnly:
        // Only its owner can make a path of another writable for this user; a user the system
        // does not know cannot be asked.
        if (ownedByAnother(path) && ownerUnknown(path))
            return Language_Text_Or("DATA_FILE", "JOURNAL_READ_ONLY_ADMIN",
                                    "A save cut short in this logger file cannot be undone yet: you may not write to the path "
                                    "named below, whose owner is unknown to this computer. Nothing was changed. Ask an "
                                    "administrator to make it writable for you:")
                 + named + ownerOf(path);
        // An owner seen here is known to the system, since the test above has taken out the
        // unknown ones. A path of another user with an account gets this text; a path whose owner
        // is only a number without an account gets the administrator's.
        if (ownedByAnother(path))
            return Language_Text_Or("DATA_FILE", "JOURNAL_READ_ONLY_OWNER",
                                    "A save cut short in this logger file cannot be undone yet: you may not write to the path "
                                    "named below, and only its owner can change that. Nothing was changed. Ask its owner to make "
                                    "it writable for you, or to open the logger file once:")
                 + named + ownerOf(path);
        // The path is not another user's, so the user can be told to change its access without
        // asking anyone.
        return Language_Text_Or("DATA_FILE", "JOURNAL_READ_ONLY",
                                "A save cut short in this logger file cannot be undone yet: you may not write to the path named "
                                "below. Nothing was changed. Make it writable for you and open the file again:")
             + named + ownerOf(path);
    // The undo needs a copy of the journal first, and the words name three places for it. Only the
    // data folder's disk is named in the advice, as the place where the user can usually make
    // room.
    case jet::ErrorKind::JournalNoRoom:
        return Language_Text_Or("DATA_FILE", "JOURNAL_NO_ROOM",
                                "A save cut short in this logger file cannot be undone now: there is no room for a copy of its "
                                "journal in the data folder, the temporary folder or memory. Nothing was changed. Free space on the "
                                "data folder's disk and open the file again:")
             + named;
    // What was checked is no longer what lies at the name, so the earlier check says nothing about
    // the new file. Opening again starts the check from the beginning.
    case jet::ErrorKind::JournalChanged:
        return Language_Text_Or("DATA_FILE", "JOURNAL_CHANGED",
                                "The rollback journal beside the logger file was replaced by another program while the file was being "
                                "opened, so it was not played back. Nothing was changed: open the file again, and the journal is "
                                "checked anew:")
             + named;
    // A journal that cannot be read cannot be judged, so no words here call it foreign or damaged.
    // Whoever can read it may still undo the save by opening the file, which is why a known owner
    // is asked to do that; an unknown one cannot be asked.
    case jet::ErrorKind::JournalNoAccess:
        if (ownerUnknown(path))
            return Language_Text_Or("DATA_FILE", "JOURNAL_NO_ACCESS_ADMIN",
                                    "A save cut short left a rollback journal beside the logger file that you may not read, and "
                                    "its owner is unknown to this computer, so it cannot be undone now. Nothing was changed. Ask "
                                    "an administrator for help:")
                 + named + ownerOf(path);
        return Language_Text_Or("DATA_FILE", "JOURNAL_NO_ACCESS",
                                "A save cut short left a rollback journal beside the logger file that you may not read, so it "
                                "cannot be undone now. Nothing was changed. Ask its owner to open the logger file once, or to "
                                "make the journal readable for you:")
             + named + ownerOf(path);
    // Without a seal nothing ties the journal to the save that was cut short. It is therefore
    // neither played back nor moved away: the first could spoil the file, the second could take
    // its way back.
    case jet::ErrorKind::JournalUndecided:
        return Language_Text_Or("DATA_FILE", "JOURNAL_UNDECIDED",
                                "A save into this file was cut short; the journal beside it has no seal (an earlier "
                                "release's, or the seal was lost), so it may not be that save's. Both were left as "
                                "they are: open the file with the release that saved last, or ask for help:")
             + named;
    // The journal and the logger file are both shown, each with its label, because the advice is
    // to keep the two together.
    case jet::ErrorKind::JournalDamaged:
        // Only what the user can do: a copy of the file alone reads no better than the file.
        return Language_Text_Or("DATA_FILE", "JOURNAL_DAMAGED",
                                "A save into this logger file was cut short and its rollback journal is damaged: the save cannot be "
                                "undone, and the file's downloads cannot be read. Both were left as they are.")
             + QLatin1Char(' ')
             + Language_Text_Or("DATA_FILE", "JOURNAL_DAMAGED_ADVICE", "Keep both, and restore the logger file from a backup if you have one.")
             + QStringLiteral("\n\n") + Language_Text_Or("DATA_FILE", "JOURNAL_PATH", "Journal:") + QLatin1Char(' ')
             + QDir::toNativeSeparators(path) + loggerFileLine(dataFileOfJournal(path));
    // Running out of time is no verdict on the journal. The advice is to copy the whole folder,
    // not the file alone, so that the journal travels with the file and can be judged there.
    case jet::ErrorKind::JournalCheckUnfinished:
        return Language_Text_Or("DATA_FILE", "JOURNAL_CHECK_UNFINISHED",
                                "The logger file could not be checked in the time allowed (a slow disk or network), "
                                "so its rollback journal was not judged. Nothing was changed: try again, or copy the "
                                "logger folder to a local disk:")
             + named;
    // The kind itself tells the maker for this case and the two after it, so each passes a
    // constant and error.maker is not read. This one uses the words of an open, the next two those
    // of a refusal.
    case jet::ErrorKind::JournalForeign:
        return foreignJournalText(path, jet::SideFileMaker::OtherUser);
    case jet::ErrorKind::JournalOwnerUnknown:
        return foreignJournalRefusalText(path, jet::SideFileMaker::OwnerUnknown);
    case jet::ErrorKind::JournalLinked:
        return foreignJournalRefusalText(path, jet::SideFileMaker::MoreLinks);
    // The logger file does not read without the journal, so unlike the foreign cases above it
    // cannot be opened read-only as it lies. The kind does not say why the journal is barred, so
    // here error.maker is read to give the reason.
    case jet::ErrorKind::JournalForeignFileDamaged:
        // The user's own journal kept from the file only by a second name: that name's removal
        // lets it be judged.
        if (const SecondName found = secondNameAt(path); found.own && found.journal)
            return linkedJournalText(path, Language_Text_Or("DATA_FILE", "STAYS_CLOSED",
                                                            "The logger file does not read without it, so it stays closed; "
                                                            "nothing was changed."));
        // Nothing tells whether that journal is the file's way back: no advice sends it away.
        return Language_Text_Or("DATA_FILE", "JOURNAL_FOREIGN_FILE_DAMAGED",
                                "A save into this logger file was cut short: the file does not read whole as it lies, and its "
                                "rollback journal may not be used to undo it. Both were kept; nothing of the file is shown.")
             + QLatin1Char(' ') + unusableJournalReason(error.maker) + named + ownerOf(path) + loggerFileLine(dataFileOfJournal(path));
    // The error carries only the name; what stands there is looked at again when the words are
    // made.
    case jet::ErrorKind::JournalNameBlocked:
        return journalNameBlockedText(path);
    // The journal is usable, but not by this user. Naming its owner matters here, as that person
    // can finish the undo by opening the file. The notice OthersSaveCutShort is the counterpart
    // for a file that can still be opened.
    case jet::ErrorKind::JournalOthersSave:
        return Language_Text_Or("DATA_FILE", "JOURNAL_OTHERS_SAVE",
                                "A save into this logger file by the user below was cut short, and you may not undo it: that user or "
                                "an administrator can, by opening the file once. Until then nothing can be saved into it:")
             + named + ownerOf(path) + loggerFileLine(dataFileOfJournal(path));
    // The path may be that of some other side file, not a journal, so the logger file is found
    // with dataFileOfSidePath and not with dataFileOfJournal.
    case jet::ErrorKind::SideFileTaken:
        return sideFileTakenText(path, dataFileOfSidePath(path));
    // This concerns the logger file itself, so the error is handed on whole to the words for a
    // failed open, together with the file's own path.
    case jet::ErrorKind::FileReplaced:
        return dataFileOpenFailureText(error, dataFileOfSidePath(path));
    // Differs from JournalUndecided: there the seal is absent and another release may settle the
    // matter, here the journal is damaged. The user is therefore told to copy the folder and ask
    // for help, not to try another release.
    case jet::ErrorKind::JournalSealFails:
        return Language_Text_Or("DATA_FILE", "JOURNAL_SEAL_FAILS",
                                "A save into this logger file was cut short, and the rollback journal beside it is damaged: it "
                                "cannot be told if it is that save's. Both were left as they are and the file stays closed. "
                                "Keep a copy of the logger folder and ask for help:")
             + named;
    // Unlike the switches over the maker, this one has a default, since most errors of other kinds
    // have their words elsewhere. A new journal error added without a case here gives an empty
    // text, with no compiler warning to tell of it.
    default:
        return QString();
    }
}

// What movedTo holds depends on the notice. For OtherFile or EarlierSave it is the place the
// journal was moved to; for the foreign notices, OthersSaveCutShort and SideNameBlocked it is the
// path of something still standing beside the file; the RolledBack notices do not use it.
QString journalNoticeText(jet::JournalNotice notice, const QString& dataFile, const QString& movedTo)
{
    const QString file = QDir::toNativeSeparators(dataFile);
    // The shared ending of the notices about a moved file: its new place first, then the logger
    // file it lay beside.
    const QString moved = QStringLiteral("\n\n") + QDir::toNativeSeparators(movedTo) + QStringLiteral("\n") + loggerFileLine(dataFile);
    switch (notice) {
    case jet::JournalNotice::RolledBack:
        return Language_Text_Or("DATA_FILE", "JOURNAL_ROLLED_BACK",
                                "A save into this logger file was cut short (the program or the computer stopped during "
                                "it). The unfinished save was undone, so the file holds what it held before that save:")
             + QStringLiteral("\n\n") + file;
    // The undo was carried out and still did not leave a whole file, so the words must not promise
    // the state before the save, as the plain RolledBack text does.
    case jet::JournalNotice::RolledBackDamaged:
        return Language_Text_Or("DATA_FILE", "JOURNAL_ROLLED_BACK_DAMAGED",
                                "A save into this logger file was cut short (the program or the computer stopped during it). It "
                                "was undone, but the file is still damaged:")
             + QStringLiteral("\n\n") + file;
    // The check after the undo could not be made. The text says neither that the file is whole nor
    // that it is damaged, only that this is not known.
    case jet::JournalNotice::RolledBackUnchecked:
        return Language_Text_Or("DATA_FILE", "JOURNAL_ROLLED_BACK_UNCHECKED",
                                "A save into this logger file was cut short (the program or the computer stopped during it). It "
                                "was undone, but the file could not be read back to check it (a disk error):")
             + QStringLiteral("\n\n") + file;
    case jet::JournalNotice::OtherFile:
        return Language_Text_Or("DATA_FILE", "JOURNAL_OTHER_FILE",
                                "A rollback journal beside the logger file belongs to another file, so it was not applied "
                                "(the file was left as it was). It was moved to:")
             + moved;
    // The logger file's name is still shown, though the file is gone, because it tells the user
    // which file the journal once lay beside.
    case jet::JournalNotice::WithoutFile:
        return Language_Text_Or("DATA_FILE", "JOURNAL_WITHOUT_FILE",
                                "A rollback journal lay beside a logger file that is no longer there, so it had nothing to be "
                                "applied to. It was moved to:")
             + moved;
    // The file reads whole, so it is opened without the journal. Reading whole does not prove that
    // the last save was finished, hence the warning that part of one may be in it.
    case jet::JournalNotice::Unvouched:
        return Language_Text_Or("DATA_FILE", "JOURNAL_UNVOUCHED",
                                "A rollback journal beside the logger file is damaged or not shown to be its own: it "
                                "was not applied. The file reads whole without it and opens as it lies, perhaps with "
                                "part of a save cut short (a download or comments). Moved to:")
             + moved;
    // The undo did take place, from the copy kept since the check, so what happens to the journal
    // on disk after that point does not stop it. The next two notices rest on the same copy.
    case jet::JournalNotice::RemovedAfterJudgement:
        return Language_Text_Or("DATA_FILE", "JOURNAL_REMOVED_AFTER_CHECK",
                                "Another program removed the rollback journal of a save cut short in this logger file "
                                "after it was checked. The copy this program had kept was played back instead:")
             + QStringLiteral("\n\n") + file;
    case jet::JournalNotice::CutAfterJudgement:
        return Language_Text_Or("DATA_FILE", "JOURNAL_CUT_AFTER_CHECK",
                                "Another program cut off the rollback journal of a save cut short in this logger file "
                                "after it was checked. The copy this program had kept was played back instead:")
             + QStringLiteral("\n\n") + file;
    // The only one of these three that shows movedTo: a replacement is a file in its own right,
    // which the words say is checked next, while a removed or cut journal leaves nothing more to
    // judge.
    case jet::JournalNotice::ReplacedAfterJudgement:
        return Language_Text_Or("DATA_FILE", "JOURNAL_REPLACED_AFTER_CHECK",
                                "Another program replaced the rollback journal of a save cut short in this logger "
                                "file after it was checked. The copy this program had kept was played back; the file "
                                "below is checked next:")
             + moved;
    // Nothing was moved in this case or the two after it, so movedTo goes in as the journal's
    // present path. The words of an open are used, since these notices tell of a file that opens
    // read-only.
    case jet::JournalNotice::Foreign:
        return foreignJournalText(movedTo, jet::SideFileMaker::OtherUser);
    case jet::JournalNotice::ForeignOwnerUnknown:
        return foreignJournalText(movedTo, jet::SideFileMaker::OwnerUnknown);
    case jet::JournalNotice::ForeignLinked:
        return foreignJournalText(movedTo, jet::SideFileMaker::MoreLinks);
    case jet::JournalNotice::OthersSaveCutShort:
        return Language_Text_Or("DATA_FILE", "JOURNAL_OTHERS_SAVE_AS_IT_LIES",
                                "A save into this logger file by the user below was cut short, and you may not undo it: that user or "
                                "an administrator can, by opening the file once. Until then it opens read-only, without that save:")
             + QStringLiteral("\n\n") + QDir::toNativeSeparators(movedTo) + ownerOf(movedTo) + loggerFileLine(dataFile);
    // The obstacle may stand at any name the saves use, not just the journal's. The file can be
    // read, but the notice must say that saving is blocked, or the user would learn it only at the
    // next download.
    case jet::JournalNotice::SideNameBlocked:
        return Language_Text_Or("DATA_FILE", "SIDE_NAME_BLOCKED",
                                "A link, folder or device that this program did not make stands at a name this logger file's saves "
                                "use. The file opens read-only as it lies; nothing can be saved while that stands there:")
             + QStringLiteral("\n\n") + QDir::toNativeSeparators(movedTo) + ownerOf(movedTo) + loggerFileLine(dataFile)
             + QStringLiteral("\n\n") + blockedNameAdvice(movedTo, dataFile, true);
    // Playing the same journal back a second time could put old content over what was saved since
    // the first undo, so it is only set aside.
    case jet::JournalNotice::AlreadyUndone:
        return Language_Text_Or("DATA_FILE", "JOURNAL_ALREADY_UNDONE",
                                "A save cut short in this logger file had been undone already. Its rollback journal, found beside the "
                                "file again, was not applied. It was moved to:")
             + moved;
    // Leaves the switch so that the function ends in a return on every path. With no default, a
    // notice added later without a case can be pointed out by the compiler; until it has one, it
    // would get the words for an earlier save.
    case jet::JournalNotice::EarlierSave:
        break;
    }
    return Language_Text_Or("DATA_FILE", "JOURNAL_EARLIER_SAVE",
                            "A rollback journal beside the logger file is left from an earlier save of this file, so "
                            "it was not applied (the file was left as it was). It was moved to:")
         + moved;
}

} // namespace kalvix
