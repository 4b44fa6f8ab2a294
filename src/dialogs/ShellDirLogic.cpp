/*
 * Decides where the folder dialog starts and which network shares it can reach, and reads and
 * writes the dialog's saved settings. ParseNetworkMounts maps shares to local mount points;
 * NetworkPathToFolder, NetworkRootFolder and IsOnNetworkMount answer questions from that list.
 * SystemShellPlaces gathers the user's folders, the network mounts and the computer's places once,
 * and ResolveShellTarget then picks the root and folder for a requested path from them.
 */
#include "dialogs/ShellDirLogic.h"

#include "dialogs/FolderRoots.h"

#include "engine/PathUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/SvUtils.h"
#include "foundation/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {
// Kernel and FUSE file systems whose files live on another computer.
const QStringList kNetworkTypes = {
  QStringLiteral("nfs"),       QStringLiteral("nfs4"),        QStringLiteral("cifs"),
  QStringLiteral("smb3"),      QStringLiteral("smbfs"),       QStringLiteral("ncpfs"),
  QStringLiteral("afs"),       QStringLiteral("ceph"),        QStringLiteral("glusterfs"),
  QStringLiteral("davfs"),     QStringLiteral("fuse.sshfs"),  QStringLiteral("fuse.rclone"),
  QStringLiteral("fuse.davfs2"),
};
// A single FUSE mount with one folder per GVfs location inside it, so its entries are listed
// rather than the mount itself.
const QString kGvfsType = QStringLiteral("fuse.gvfsd-fuse");
// GVfs mounts of network locations, by the scheme their folder name starts with.
const QStringList kGvfsNetworkSchemes = {
  QStringLiteral("smb-share:"), QStringLiteral("sftp:"), QStringLiteral("ftp:"),  QStringLiteral("ftps:"),
  QStringLiteral("dav:"),       QStringLiteral("davs:"), QStringLiteral("nfs:"), QStringLiteral("afp-volume:"),
};

// "//server/share" of a GVfs SMB folder name "smb-share:server=nas,share=backup,user=x".
QString GvfsSmbShare(const QString& name)
{
  // mid(10) skips "smb-share:"; keys may come in any order. Example:
  // "smb-share:server=nas,share=backup,user=x" gives "//nas/backup". Without a server or a share
  // the result is empty and the caller uses the folder name.
  if (!name.startsWith(QStringLiteral("smb-share:")))
    return QString();
  QString server, share;
  for (const QString& kv : name.mid(10).split(QLatin1Char(','))) {
    if (kv.startsWith(QStringLiteral("server=")))
      server = kv.mid(7);
    else if (kv.startsWith(QStringLiteral("share=")))
      share = kv.mid(6);
  }
  if (server.isEmpty() || share.isEmpty())
    return QString();
  return QStringLiteral("//") + server + QLatin1Char('/') + share;
}

QString Clean(const QString& path)
{
  return QDir::cleanPath(path);
}
} // namespace

// Reads lines of the /proc/self/mounts layout (source, mount point, type, …). The GVfs case lists
// that mount's folder on disk, so the result also depends on the file system at call time.
QList<TNetworkMount> ParseNetworkMounts(const QByteArray& mountTable)
{
  QList<TNetworkMount> mounts;
  for (const QByteArray& line : mountTable.split('\n')) {
    const QList<QByteArray> f = line.simplified().split(' ');
    if (f.size() < 3)
      continue;
    const QString source = MountField(f.at(0));
    const QString point = MountField(f.at(1));
    const QString type = QString::fromLatin1(f.at(2));
    if (type == kGvfsType) {
      // Hidden folders are included; an unreadable folder lists nothing and adds no mounts.
      const QStringList entries = QDir(point).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
      for (const QString& e : entries) {
        if (!std::any_of(kGvfsNetworkSchemes.begin(), kGvfsNetworkSchemes.end(),
                         [&](const QString& s) { return e.startsWith(s); }))
          continue;
        const QString smb = GvfsSmbShare(e);
        mounts.append(TNetworkMount{smb.isEmpty() ? e : smb, Clean(point + QLatin1Char('/') + e)});
      }
    } else if (kNetworkTypes.contains(type)) {
      // Backslashes become slashes so that a "\\server\share" source compares like
      // "//server/share". Only Share values in that form can match in NetworkPathToFolder, which
      // builds the share to look for that way.
      mounts.append(TNetworkMount{QString(source).replace(QLatin1Char('\\'), QLatin1Char('/')), Clean(point)});
    }
  }
  return mounts;
}

// Either slash style marks a network path; nothing else is checked here.
bool IsNetworkPath(const QString& path)
{
  return path.startsWith(QStringLiteral("//")) || path.startsWith(QStringLiteral("\\\\"));
}

// Example: "\\nas\backup\docs\x" gives share "//nas/backup" and rest "docs/x"; a mount with Share
// "//NAS/backup" at "/mnt/nas" matches regardless of case, giving "/mnt/nas/docs/x". Without a
// rest the mount point itself comes back. Empty when the path is not a network path, has no share,
// contains "..", or no mount matches; the first matching mount wins.
QString NetworkPathToFolder(const QString& networkPath, const QList<TNetworkMount>& mounts)
{
  if (!IsNetworkPath(networkPath))
    return QString();
  const QStringList parts = QString(networkPath).replace(QLatin1Char('\\'), QLatin1Char('/')).mid(2).split(QLatin1Char('/'));
  if (parts.size() < 2 || parts.at(0).isEmpty() || parts.at(1).isEmpty())
    return QString();
  const QString share = QStringLiteral("//") + parts.at(0) + QLatin1Char('/') + parts.at(1);
  const QStringList rest = parts.mid(2);
  // "." and ".." may not lead out of the share.
  for (const QString& p : rest)
    if (p == QStringLiteral(".."))
      return QString();
  for (const TNetworkMount& m : mounts)
    if (m.Share.compare(share, Qt::CaseInsensitive) == 0)
      return Clean(m.MountPoint + QLatin1Char('/') + rest.join(QLatin1Char('/')));
  return QString();
}

// One mount gives its own point. Several: the first point, with a trailing slash, is narrowed
// through CommonPath with every point; an empty result stands for "/".
QString NetworkRootFolder(const QList<TNetworkMount>& mounts)
{
  if (mounts.isEmpty())
    return QString();
  if (mounts.size() == 1)
    return mounts.first().MountPoint;
  QString common = mounts.first().MountPoint + QLatin1Char('/');
  for (const TNetworkMount& m : mounts)
    common = CommonPath(common, m.MountPoint + QLatin1Char('/'));
  const QString c = Clean(common);
  return c.isEmpty() ? QStringLiteral("/") : c;
}

// True at the first mount whose point holds `path`, as IsSubPath decides.
bool IsOnNetworkMount(const QString& path, const QList<TNetworkMount>& mounts)
{
  for (const TNetworkMount& m : mounts)
    if (IsSubPath(m.MountPoint, path))
      return true;
  return false;
}

QString TShellPlaces::RootPath(TShellRoot root) const
{
  // The computer and a plain folder both start at "/".
  switch (root) {
  case srDesktop: return Desktop;
  case srDocuments: return Documents;
  case srNetwork: return NetworkRoot();
  case srComputer:
  case srFolder: break;
  }
  return QStringLiteral("/");
}

TShellPlaces SystemShellPlaces()
{
  TShellPlaces p;
  const QString desktop = UserFolder(TUserFolder::ufDesktop);
  // A missing desktop folder falls back to home; missing documents leave Documents empty, and
  // ResolveShellTarget then uses CurrentDir instead.
  p.Desktop = QFileInfo(desktop).isDir() ? Clean(desktop) : HomeFolder();
  const QString docs = Clean(DocumentsFolder());
  p.Documents = QFileInfo(docs).isDir() ? docs : QString();
  p.CurrentDir = QDir::currentPath();
  QFile table(QStringLiteral("/proc/self/mounts"));
  // An unreadable mount table leaves Network empty, so no share resolves; the computer's places
  // come from a second table read by SystemFolderPlaces.
  if (table.open(QIODevice::ReadOnly))
    p.Network = ParseNetworkMounts(table.readAll());
  p.Computer = SystemFolderPlaces();
  return p;
}

// Tries `path`, then `defaultDir`, then gives the desktop root with an empty Path. A network path
// counts only when it maps to an existing folder; an absolute existing folder is cleaned and gets
// the network root when it lies on a network mount. Anything else, such as a relative path, a
// missing folder or an unmapped share like "//nas/x", ends at the computer root in Documents or
// the current folder.
TShellTarget ResolveShellTarget(const QString& path, const QString& defaultDir, const TShellPlaces& places)
{
  TShellTarget t;
  QString p = path.trimmed();
  if (p.isEmpty())
    p = defaultDir.trimmed();
  if (p.isEmpty()) {
    t.Root = srDesktop;
    return t;
  }
  if (IsNetworkPath(p)) {
    const QString folder = NetworkPathToFolder(p, places.Network);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
      t.Root = srNetwork;
      t.Path = folder;
      return t;
    }
  } else if (IsAbsolutePath(p) && QFileInfo(p).isDir()) {
    t.Path = Clean(p);
    t.Root = IsOnNetworkMount(t.Path, places.Network) ? srNetwork : srComputer;
    return t;
  }
  t.Root = srComputer;
  t.Path = !places.Documents.isEmpty() ? places.Documents : places.CurrentDir;
  return t;
}

void ReadShellDirSettings(const TMemIniFile& ini, const QString& section, TShellDirSettings& s)
{
  // Top falls back to 0 and FileView to false, while Left, Height and the widths keep the values
  // already in `s` when their keys are absent.
  s.History.Load(ini, section, kDirHistoryCount);
  s.Top = ini.ReadInteger(section, QStringLiteral("Top"), 0);
  s.Left = ini.ReadInteger(section, QStringLiteral("Left"), s.Left);
  s.Height = ini.ReadInteger(section, QStringLiteral("Height"), s.Height);
  s.DirWidth = ini.ReadInteger(section, QStringLiteral("DirWidth"), s.DirWidth);
  s.FileWidth = ini.ReadInteger(section, QStringLiteral("FileWidth"), s.FileWidth);
  s.FileView = ini.ReadBool(section, QStringLiteral("Fileview"), false);
}

void WriteShellDirSettings(TMemIniFile& ini, const QString& section, const TShellDirSettings& s)
{
  // The keys, "Fileview" with its spelling included, must stay the same as in
  // ReadShellDirSettings, or saved settings are no longer read back.
  s.History.Save(ini, section);
  ini.WriteInteger(section, QStringLiteral("Top"), s.Top);
  ini.WriteInteger(section, QStringLiteral("Left"), s.Left);
  ini.WriteInteger(section, QStringLiteral("Height"), s.Height);
  ini.WriteInteger(section, QStringLiteral("DirWidth"), s.DirWidth);
  ini.WriteInteger(section, QStringLiteral("FileWidth"), s.FileWidth);
  ini.WriteBool(section, QStringLiteral("Fileview"), s.FileView);
}
