#pragma once
// The places a person starts from when choosing a folder on this computer: the home folder, the
// root of the file system and the volumes mounted for people (USB drives, other disks, shares
// mounted below /media, /run/media or /mnt). Pseudo file systems (/proc, /sys, /dev, …) are
// interfaces of the kernel, not places for files: they are neither offered nor shown inside the
// root. One list for every folder tree of the suite, from the system's mount table.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One line of the mount table (/proc/self/mountinfo).
struct TMountEntry {
  QString MountPoint;
  QString Type;   // "ext4", "vfat", "fuse.sshfs", "proc", …
  QString Source; // "/dev/sdb1", "//nas/share", "proc", …
};

// The mounts of a mountinfo table; lines that are not complete are left out. Fields keep the
// blanks, tabs and backslashes the table writes as octal escapes.
QList<TMountEntry> ParseMountInfo(const QByteArray& mountInfo);
// A mount table field with its octal escapes ("\040" for a blank) resolved.
QString MountField(const QByteArray& field);
// Kernel interfaces mounted like file systems (proc, sysfs, devtmpfs, cgroup, …).
bool IsPseudoFileSystem(const QString& type);

enum TFolderRootKind { frHome, frRoot, frVolume };
struct TFolderRoot {
  TFolderRootKind Kind = frVolume;
  QString Path;
  QString Name; // what the tree shows
};

struct TFolderPlaces {
  QList<TFolderRoot> Roots; // home, the root, then the volumes by their path
  QStringList Hidden;       // mount points of pseudo file systems, not shown in the tree
};

// The places of `home` and the mounts. Volumes are the mounts below /media, /run/media and /mnt,
// and disks mounted elsewhere outside the system's own folders (a "/data" disk); not the memory
// file systems (tmpfs) nor the pseudo ones.
TFolderPlaces FolderPlaces(const QString& home, const QList<TMountEntry>& mounts);
// The places of this user and system.
TFolderPlaces SystemFolderPlaces();
