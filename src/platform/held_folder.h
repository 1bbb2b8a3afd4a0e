#pragma once

#include <QString>

#include <sys/stat.h>

// A folder the program moves a user's files into (Bad Files, Archive), held by its descriptor
// from its judgement (fileModes::judgeFolderForMoves, which opens it without following a link) to
// the last move into it (folder_moves.h): another user who moves it away meanwhile, or puts a link
// to a folder elsewhere or a folder of his own at its name, is seen by standsAtItsName(). It asks
// nothing of the database layer, so that the rules of file modes, which judge it, stand below
// that layer and the moves, which use the layer's renames, above it.
namespace kalvix::folderMoves {

class HeldFolder {
public:
    // Takes both descriptors: the folder's, and that of the folder it was opened in.
    HeldFolder(QString path, int parent, int folder);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    const QString& path() const { return m_path; }
    // The path an entry of it has while the folder stands at its name.
    QString pathOf(const QString& name) const;
    int fd() const { return m_folder; }
    int parentFd() const { return m_parent; }
    // The folder held is still the one at its name in the folder it was opened in: not moved
    // away, nor replaced by a link or another folder.
    bool standsAtItsName() const;
    // Where the folder held lies now: its path while it stands at its name, else the path the
    // system gives its descriptor (moved within this computer's folders); "" where that cannot be
    // told (removed, or moved where this process sees no path to it).
    QString whereNow() const;
    // What stands at name in it, not following a link: 0 (st filled, where given), or the errno
    // (ENOENT where nothing does).
    int look(const QString& name, struct stat* st = nullptr) const;

private:
    QString m_path;
    QString m_name;   // in the folder it was opened in
    int m_parent;
    int m_folder;
};

} // namespace kalvix::folderMoves
