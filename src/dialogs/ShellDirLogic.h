#pragma once
// The rules of the folder browser that need no window: where a path opens (which root, which
// folder), the network mounts that make up the "Network" root, and the settings section.

#include "dialogs/FolderRoots.h"
#include "foundation/HistoryList.h"

#include <QByteArray>
#include <QList>
#include <QString>

class TMemIniFile;

// The roots of the folder tree. srFolder: the tree is rooted at a folder of the caller's.
enum TShellRoot { srDesktop, srDocuments, srComputer, srNetwork, srFolder };

struct TNetworkMount {
  QString Share;      // "//server/share" for SMB shares, else the source as the system names it
  QString MountPoint; // where its files are
};

// The network file systems in a mount table (the text of /proc/self/mounts): kernel mounts of
// network file systems, and the network locations the desktop's GVfs has mounted below its FUSE
// folder (only those; an empty GVfs folder is no network).
QList<TNetworkMount> ParseNetworkMounts(const QByteArray& mountTable);
// The folder of a network path "//server/share/rest" (or "\\server\share\rest"), when the share
// is mounted; empty otherwise. Server and share names compare without regard to case.
QString NetworkPathToFolder(const QString& networkPath, const QList<TNetworkMount>& mounts);
bool IsNetworkPath(const QString& path);
// The folder the "Network" root shows: the deepest folder that holds every mount; empty when
// there are none.
QString NetworkRootFolder(const QList<TNetworkMount>& mounts);
bool IsOnNetworkMount(const QString& path, const QList<TNetworkMount>& mounts);

// The folders behind the roots.
struct TShellPlaces {
  QString Desktop;
  QString Documents;
  QString CurrentDir;
  QList<TNetworkMount> Network;
  TFolderPlaces Computer; // the top rows of the "Computer" root
  QString NetworkRoot() const { return NetworkRootFolder(Network); }
  QString RootPath(TShellRoot root) const;
};
// The places of this user and system.
TShellPlaces SystemShellPlaces();

struct TShellTarget {
  TShellRoot Root = srComputer;
  QString Path; // the folder to select; empty selects nothing
};
// Where the browser opens for `path`: an empty path takes the default folder; still empty, the
// desktop with nothing selected. A folder that does not exist gives the documents folder (the
// current folder when there is none) on the computer root. A network path or a folder on a
// network mount gets the network root, any other folder the computer root.
TShellTarget ResolveShellTarget(const QString& path, const QString& defaultDir, const TShellPlaces& places);

// The folder browser's section of a program's settings file.
inline constexpr int kDirHistoryCount = 15;
struct TShellDirSettings {
  THistoryList History{kDirHistoryCount, hkPath};
  int Top = 0;       // 0 centres the window on the screen
  int Left = -1;     // -1: the current left position
  int Height = 0;    // 0: the design size
  int DirWidth = 0;
  int FileWidth = 0;
  bool FileView = false;
};
void ReadShellDirSettings(const TMemIniFile& ini, const QString& section, TShellDirSettings& s);
// Replaces the section's values: the history, then the window and panel sizes.
void WriteShellDirSettings(TMemIniFile& ini, const QString& section, const TShellDirSettings& s);
