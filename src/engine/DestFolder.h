#pragma once
// The destination of many files: its folders kept open, and known to exist, while a restore run,
// an archive's extraction or a command-line tool writes into them. Each file then costs the calls
// for the file itself (create, write, times, rename relative to its open folder); its folder
// chain is not created, checked and walked again for every file.
//
// Adopting it is one line for a caller that writes many files into one destination; the object
// must outlive every worker or call that is given it, and may be shared by workers that run at
// the same time:
//   TDestFolder dest(root);
//   worker.SetDestFolder(&dest);          // copy engine workers, TZipReadThread too (ExtFileTools.h)
//   zip.ExtractUnder(index, dest);        // members below the folder (ZipRead.h)
//   zip.ExtractFile(index, path, stamps, attr, detail, &dest);
// Callers that pass none find each file's folder by its path, as a one-off.
//
// What stays known is trusted only as far as it is cheap to notice that it is wrong: a folder
// removed since it was opened makes the next file's creation fail, and the folder is then looked
// up (and, below the root, created) again. A folder moved elsewhere meanwhile keeps receiving the
// files of its old name; the destination belongs to the user for the length of a run.

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// An open folder that files are created in by name. Closed when its last holder lets go, so that
// a file being written keeps its folder even when the folder object has forgotten it.
class TFolderHandle {
public:
  // Takes `fd` (AT_FDCWD for the handle of whole paths); `path` is the folder's real path.
  TFolderHandle(int fd, const QString& path, long nameMax = 0);
  ~TFolderHandle();
  TFolderHandle(const TFolderHandle&) = delete;
  TFolderHandle& operator=(const TFolderHandle&) = delete;

  // The handle that names every file by its whole path (the current folder's descriptor).
  static const std::shared_ptr<const TFolderHandle>& WholePaths();

  int Fd() const { return FFd; }
  // Empty for WholePaths.
  const QString& Path() const { return FPath; }
  // What to give with Fd() for the file `path` in this folder: its last component, or for
  // WholePaths the path itself.
  QByteArray NameOf(const QString& path) const;
  // The longest name the folder's file system takes, in bytes; asked once (NAME_MAX for
  // WholePaths).
  long NameMax() const;

private:
  friend class TDestFolder;
  int FFd;
  QString FPath;
  mutable std::atomic<long> FNameMax;
  // How TDestFolder found it, to find it again: the path below the root (Walked) or the
  // folder path as the caller gave it.
  QString FKey;
  bool FWalked = false;
};
using TFolderRef = std::shared_ptr<const TFolderHandle>;

class TDestFolder {
public:
  // `root` must exist when the first file is written; it is opened then.
  explicit TDestFolder(const QString& root);
  ~TDestFolder();
  TDestFolder(const TDestFolder&) = delete;
  TDestFolder& operator=(const TDestFolder&) = delete;

  const QString& Root() const { return FRoot; }

  // The folder `folders` below the root, created where missing. Each folder is opened relative
  // to the one above it without following a symbolic link; a link is followed only when its
  // target lies inside the root. With `leaf`, the name a file is to get in the folder is held
  // against what the folder's file system takes. Returns 0, ceCreateDir (a folder could not be
  // created or opened), ceExtract (a link leading out of the root, or a file in the way of a
  // folder) or cePathTooLong, with `detail` telling why; folders this call made are removed
  // again on failure.
  int Reach(const QStringList& folders, TFolderRef& dir, QString& detail, const QString& leaf = QString());
  // The folder of the file `path`, a path the caller chose, found as opening the path would
  // find it (links are followed; nothing is created). 0 or errno.
  int FolderOf(const QString& path, TFolderRef& dir);
  // After a file could not be created in `dir` because the folder has gone: forgets it and finds
  // the folder again the way `dir` was found. 0, or the failure as Reach or FolderOf report it
  // (an errno from FolderOf comes as ceCreate with the system's text).
  int Refresh(const TFolderRef& dir, TFolderRef& fresh, QString& detail);

  // The file-creation mask, read once.
  uint32_t Umask() const;

private:
  struct TEntry {
    TFolderRef Ref;
    uint64_t Used = 0;
  };
  int OpenRoot(QString& detail);
  int ReachLocked(const QStringList& folders, TFolderRef& dir, QString& detail, const QString& leaf);
  int Walk(const QStringList& folders, TFolderRef& dir, QString& detail, const QString& leaf, bool& cached);
  int FolderOfLocked(const QString& folder, TFolderRef& dir);
  TFolderRef Find(QHash<QString, TEntry>& map, const QString& key);
  void Keep(QHash<QString, TEntry>& map, const TFolderRef& ref);
  void ForgetAll();

  QString FRoot;
  mutable std::mutex FLock;
  TFolderRef FRootRef;
  QHash<QString, TEntry> FWalked; // by path below the root, reached by Reach
  QHash<QString, TEntry> FOpened; // by folder path as callers gave it, opened by FolderOf
  uint64_t FUse = 0;
  mutable std::atomic<int64_t> FUmask{-1};
};
