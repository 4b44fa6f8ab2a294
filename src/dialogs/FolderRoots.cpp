/*
 * Reads the system's mount table and turns it into the places a folder tree starts from: the home
 * folder, "/", and the volumes mounted for people, plus the mount points of pseudo file systems
 * that the tree hides. SystemFolderPlaces reads /proc/self/mountinfo, ParseMountInfo splits it
 * into entries with MountField undoing the octal escapes, and FolderPlaces sorts the entries into
 * roots and hidden points. FolderPlaces reads no files itself, so it gives the same result for the
 * same table. The type and folder lists below decide which mounts are hidden, skipped or offered.
 */
#include "dialogs/FolderRoots.h"

#include "engine/PathUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/UserFolders.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {
// Compared exactly and case-sensitively with a mount's type; mounts of these types go to Hidden
// and are never offered.
const QStringList kPseudoTypes = {
  QStringLiteral("proc"),       QStringLiteral("sysfs"),       QStringLiteral("devtmpfs"),
  QStringLiteral("devpts"),     QStringLiteral("securityfs"),  QStringLiteral("cgroup"),
  QStringLiteral("cgroup2"),    QStringLiteral("pstore"),      QStringLiteral("efivarfs"),
  QStringLiteral("bpf"),        QStringLiteral("debugfs"),     QStringLiteral("tracefs"),
  QStringLiteral("configfs"),   QStringLiteral("fusectl"),     QStringLiteral("mqueue"),
  QStringLiteral("hugetlbfs"),  QStringLiteral("binfmt_misc"), QStringLiteral("autofs"),
  QStringLiteral("nsfs"),       QStringLiteral("rpc_pipefs"),  QStringLiteral("selinuxfs"),
  QStringLiteral("fuse.lxcfs"), QStringLiteral("fuse.portal"),
};
// File systems in memory or of the system's own making: places of files, but no volumes.
const QStringList kNoVolumeTypes = {
  QStringLiteral("tmpfs"),    QStringLiteral("ramfs"),           QStringLiteral("overlay"),
  QStringLiteral("squashfs"), QStringLiteral("fuse.gvfsd-fuse"),
};
// Where people's drives are mounted.
const QStringList kVolumeFolders = {QStringLiteral("/media"), QStringLiteral("/run/media"), QStringLiteral("/mnt")};
// Folders of the system: a disk mounted there is the system's, not a person's.
const QStringList kSystemFolders = {
  QStringLiteral("/boot"), QStringLiteral("/efi"),  QStringLiteral("/usr"), QStringLiteral("/var"),
  QStringLiteral("/opt"),  QStringLiteral("/srv"),  QStringLiteral("/tmp"), QStringLiteral("/home"),
  QStringLiteral("/root"), QStringLiteral("/snap"), QStringLiteral("/etc"), QStringLiteral("/nix"),
  QStringLiteral("/proc"), QStringLiteral("/sys"),  QStringLiteral("/dev"), QStringLiteral("/run"),
};

// True when IsSubPath(folder, path) holds for any of `folders`, e.g. "/media/usb" against
// kVolumeFolders.
bool Below(const QStringList& folders, const QString& path)
{
  return std::any_of(folders.begin(), folders.end(), [&](const QString& f) { return IsSubPath(f, path); });
}
} // namespace

// Walks the bytes: a backslash with three characters after it that read as an octal number below
// 256 becomes that one byte, and all four are consumed; anything else, such as "\777" or a
// backslash near the end, is copied as it is. Example: "a\040b" gives "a b". The bytes are
// gathered first and decoded once with the local file name encoding, so a name whose multi-byte
// characters were escaped byte by byte decodes whole.
QString MountField(const QByteArray& field)
{
  QByteArray out;
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field.at(i) == '\\' && i + 3 < field.size()) {
      const QByteArray oct = field.mid(i + 1, 3);
      bool ok = false;
      const int v = oct.toInt(&ok, 8);
      if (ok && oct.size() == 3 && v < 256) {
        out.append(char(v));
        i += 3;
        continue;
      }
    }
    out.append(field.at(i));
  }
  return QFile::decodeName(out);
}

QList<TMountEntry> ParseMountInfo(const QByteArray& mountInfo)
{
  QList<TMountEntry> mounts;
  for (const QByteArray& line : mountInfo.split('\n')) {
    // "36 35 98:0 /root /mount/point options [optional fields] - type source super-options"
    const QList<QByteArray> f = line.simplified().split(' ');
    // The optional fields vary in number, so the type and source are found after the first "-".
    // Requiring it at index 6 or later (the six fixed fields come first) also drops lines without
    // one, where indexOf gives -1, and the last check demands the type and source after it. Empty
    // lines fail `f.size() < 5`.
    const qsizetype dash = f.indexOf("-");
    if (f.size() < 5 || dash < 6 || dash + 2 >= f.size())
      continue;
    mounts.append(TMountEntry{MountField(f.at(4)), QString::fromLatin1(f.at(dash + 1)), MountField(f.at(dash + 2))});
  }
  return mounts;
}

bool IsPseudoFileSystem(const QString& type)
{
  return kPseudoTypes.contains(type);
}

TFolderPlaces FolderPlaces(const QString& home, const QList<TMountEntry>& mounts)
{
  TFolderPlaces p;
  // Home is offered only when it is set and not "/", because "/" is always the next root.
  const QString cleanHome = home.isEmpty() ? QString() : QDir::cleanPath(home);
  if (!cleanHome.isEmpty() && cleanHome != QStringLiteral("/"))
    p.Roots.append(TFolderRoot{frHome, cleanHome, svTr("Home folder")});
  p.Roots.append(TFolderRoot{frRoot, QStringLiteral("/"), QStringLiteral("/")});
  QList<TFolderRoot> volumes;
  for (const TMountEntry& m : mounts) {
    const QString point = QDir::cleanPath(m.MountPoint);
    if (IsPseudoFileSystem(m.Type)) {
      // A point mounted twice is hidden once.
      if (!p.Hidden.contains(point))
        p.Hidden.append(point);
      continue;
    }
    // A mount whose point holds the home folder (a separate /home disk, say) is skipped, as the
    // home root already leads there.
    if (point == QStringLiteral("/") || kNoVolumeTypes.contains(m.Type) || IsSubPath(point, cleanHome))
      continue;
    // Example: "/media/usb" of type vfat is a volume because it lies below /media; "/data" from
    // /dev/sda3 counts as an own disk; "/boot" from /dev/sda1 is neither and is skipped.
    const bool forPeople = Below(kVolumeFolders, point);
    const bool ownDisk = m.Source.startsWith(QStringLiteral("/dev/")) && !Below(kSystemFolders, point);
    if (!forPeople && !ownDisk)
      continue;
    // Stacked mounts on one point give one volume, the first seen.
    if (std::any_of(volumes.begin(), volumes.end(), [&](const TFolderRoot& v) { return v.Path == point; }))
      continue;
    volumes.append(TFolderRoot{frVolume, point, point.mid(point.lastIndexOf(QLatin1Char('/')) + 1)});
  }
  // Only the volumes are sorted, by plain string comparison of their paths; home and "/" stay
  // first.
  std::sort(volumes.begin(), volumes.end(), [](const TFolderRoot& a, const TFolderRoot& b) { return a.Path < b.Path; });
  p.Roots += volumes;
  return p;
}

TFolderPlaces SystemFolderPlaces()
{
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  // An unreadable table gives no mounts, leaving only home and "/".
  const QByteArray text = table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
  return FolderPlaces(HomeFolder(), ParseMountInfo(text));
}
