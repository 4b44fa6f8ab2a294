// Where the folder browser opens a path, which mounts make up its network root, and its
// settings section.

#include "TestSupport.h"
#include "dialogs/ShellDirLogic.h"
#include "foundation/IniFileUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestShellDirLogic : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void networkMounts();
  void networkPaths_data();
  void networkPaths();
  void networkRoot();
  void resolveTarget_data();
  void resolveTarget();
  void settings();
  void folderPlaces_data();
  void folderPlaces();

private:
  QTemporaryDir FDir;
  QString P(const QString& rel) const { return QDir::cleanPath(FDir.filePath(rel)); }
  QString Gvfs() const { return P("run/gvfs"); }
  QString SmbFolder() const { return Gvfs() + "/smb-share:server=fileserver,share=photos"; }
  // A mount table in the /proc/mounts layout: source, mount point, type, options. "\040" stands
  // for a blank in the mount point, and only the cifs, nfs4 and GVfs lines are network candidates.
  QByteArray Table() const
  {
    return "sysfs /sys sysfs rw,nosuid 0 0\n"
           "/dev/vda1 / ext4 rw,relatime 0 0\n"
           "//nas/Backup /mnt/nas\\040share cifs rw,vers=3.0 0 0\n"
           "server:/export " + QFile::encodeName(P("nfs")) + " nfs4 rw 0 0\n"
           "gvfsd-fuse " + QFile::encodeName(Gvfs()) + " fuse.gvfsd-fuse rw,nosuid 0 0\n"
           "tmpfs /run tmpfs rw 0 0\n";
  }
  // The places the resolver chooses among, with the network mounts parsed from Table().
  TShellPlaces Places() const
  {
    TShellPlaces p;
    p.Desktop = P("home/Desktop");
    p.Documents = P("home/Documents");
    p.CurrentDir = P("cwd");
    p.Network = ParseNetworkMounts(Table());
    return p;
  }
};

void TestShellDirLogic::initTestCase()
{
  // The phone folder sits under the GVfs mount to show that it is left out of the network mounts.
  for (const char* d : {"home/Desktop", "home/Documents", "cwd", "nfs/sub", "folder/inner", "run/gvfs/mtp:host=phone"})
    QVERIFY(QDir().mkpath(P(d)));
  QVERIFY(QDir().mkpath(SmbFolder() + "/2026"));
}

void TestShellDirLogic::networkMounts()
{
  // Expected in table order: the cifs share, the nfs export, then one entry for the smb folder
  // under the GVfs mount, spelled as //server/share.
  const QList<TNetworkMount> m = ParseNetworkMounts(Table());
  QStringList seen;
  for (const TNetworkMount& n : m)
    seen << n.Share + " -> " + n.MountPoint;
  // The phone that GVfs mounted is no network location; an empty GVfs folder gives nothing.
  QCOMPARE(seen, QStringList({"//nas/Backup -> /mnt/nas share", "server:/export -> " + P("nfs"),
                              "//fileserver/photos -> " + SmbFolder()}));
  // A GVfs mount on a folder with no share folders in it gives no entries at all.
  QVERIFY(ParseNetworkMounts("gvfsd-fuse " + QFile::encodeName(P("cwd")) + " fuse.gvfsd-fuse rw 0 0\n").isEmpty());
}

void TestShellDirLogic::networkPaths_data()
{
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("folder");
  // Backslashes are read as slashes, and the server and share match regardless of case:
  // "NAS\backup" finds //nas/Backup and "FileServer" finds fileserver.
  QTest::newRow("kernel share, Windows spelling") << "\\\\NAS\\backup\\2026" << "/mnt/nas share/2026";
  QTest::newRow("share itself") << "//nas/Backup" << "/mnt/nas share";
  QTest::newRow("GVfs share") << "//FileServer/photos/2026" << SmbFolder() + "/2026";
  QTest::newRow("share not mounted") << "//nas/other/x" << "";
  QTest::newRow("server only") << "//nas" << "";
  // A path whose ".." climbs out of the share maps to no folder.
  QTest::newRow("leaving the share") << "//nas/Backup/../../etc" << "";
  QTest::newRow("no network path") << "/mnt/nas share" << "";
}

void TestShellDirLogic::networkPaths()
{
  QFETCH(QString, path);
  QTEST(NetworkPathToFolder(path, ParseNetworkMounts(Table())), "folder");
}

void TestShellDirLogic::networkRoot()
{
  const QList<TNetworkMount> all = ParseNetworkMounts(Table());
  // The root is the folder common to all the mounts given: none gives an empty path, one gives its
  // own folder, and the nfs and GVfs folders meet at the temporary folder.
  QCOMPARE(NetworkRootFolder({}), QString());
  QCOMPARE(NetworkRootFolder({all.at(2)}), SmbFolder());
  QCOMPARE(NetworkRootFolder({all.at(1), all.at(2)}), P(""));
  // Adding /mnt/nas share leaves "/" as the only folder common to all three.
  QCOMPARE(NetworkRootFolder(all), QStringLiteral("/"));
}

void TestShellDirLogic::resolveTarget_data()
{
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("defaultDir");
  QTest::addColumn<bool>("withDocuments");
  QTest::addColumn<int>("root");
  QTest::addColumn<QString>("selected");
  // The trailing separator is dropped from the selected path.
  QTest::newRow("existing folder") << P("folder/inner") + "/" << "" << true << int(srComputer) << P("folder/inner");
  QTest::newRow("empty takes the default") << "" << P("folder") << true << int(srComputer) << P("folder");
  // With no path and no default the desktop root opens, with nothing selected.
  QTest::newRow("nothing at all: the desktop") << "" << "" << true << int(srDesktop) << "";
  QTest::newRow("missing folder: documents") << P("gone/away") << P("folder") << true << int(srComputer)
                                             << P("home/Documents");
  // Without Documents, a missing folder falls back to the current directory.
  QTest::newRow("missing folder, no documents: current") << P("gone") << "" << false << int(srComputer) << P("cwd");
  QTest::newRow("a file is no folder") << P("file.txt") << "" << true << int(srComputer) << P("home/Documents");
  // A relative path is treated like a missing folder.
  QTest::newRow("relative path") << "folder" << "" << true << int(srComputer) << P("home/Documents");
  // A local folder below a network mount point opens under the network root.
  QTest::newRow("folder on a network mount") << P("nfs/sub") << "" << true << int(srNetwork) << P("nfs/sub");
  QTest::newRow("network path") << "\\\\fileserver\\photos\\2026" << "" << true << int(srNetwork) << SmbFolder() + "/2026";
  QTest::newRow("network path not mounted") << "//nas/other" << "" << true << int(srComputer) << P("home/Documents");
}

void TestShellDirLogic::resolveTarget()
{
  QFETCH(QString, path);
  QFETCH(QString, defaultDir);
  QFETCH(bool, withDocuments);
  // file.txt is written for each row, so the file row finds a file and not a folder.
  WriteAll(P("file.txt"), "x");
  TShellPlaces places = Places();
  if (!withDocuments)
    places.Documents.clear();
  const TShellTarget t = ResolveShellTarget(path, defaultDir, places);
  QTEST(int(t.Root), "root");
  QTEST(t.Path, "selected");
}

// History0 to History14 are read, with empty values skipped, so the list is /a, /c and /h3 to
// /h14: 14 items.
void TestShellDirLogic::settings()
{
  TMemIniFile ini;
  QString text = "[Config]\r\nTop=5\r\n[DirDialog]\r\nHistory0=/a\r\nHistory1=\r\nHistory2=/c\r\nTop=120\r\nLeft=300\r\n"
                 "Height=480\r\nDirWidth=250\r\nFileWidth=200\r\nFileview=1\r\nOld=1\r\n";
  for (int i = 3; i < 17; ++i)
    text += QStringLiteral("History%1=/h%1\r\n").arg(i);
  ini.SetText(text);
  TShellDirSettings s;
  ReadShellDirSettings(ini, "DirDialog", s);
  QCOMPARE(s.History.Items().first(), QStringLiteral("/a"));
  QCOMPARE(s.History.Items().at(1), QStringLiteral("/c")); // the empty value is skipped
  // History15 and History16 are in the text but are never read.
  QCOMPARE(s.History.Items().last(), QStringLiteral("/h14")); // keys beyond History14 are not read
  QCOMPARE(s.Top, 120);
  QCOMPARE(s.Left, 300);
  QCOMPARE(s.Height, 480);
  QCOMPARE(s.DirWidth, 250);
  QCOMPARE(s.FileWidth, 200);
  QVERIFY(s.FileView);

  TShellDirSettings defaults;
  // An empty file gives the defaults: Top 0, Left -1, file view off.
  ReadShellDirSettings(TMemIniFile(), "DirDialog", defaults);
  QCOMPARE(defaults.Top, 0);
  QCOMPARE(defaults.Left, -1);
  QVERIFY(!defaults.FileView);

  // Adding /new makes 15 items, so writing gives History0 to History14 plus the six layout keys:
  // 21 keys.
  s.History.Add("/new");
  WriteShellDirSettings(ini, "DirDialog", s);
  QStringList keys = ini.ReadSection("DirDialog");
  // Keys like Old and History15 that are not written again vanish, so the section is rewritten as
  // a whole.
  QCOMPARE(keys.size(), 15 + 6); // the old keys are gone
  QCOMPARE(keys.first(), QStringLiteral("History0"));
  QCOMPARE(keys.mid(15), QStringList({"Top", "Left", "Height", "DirWidth", "FileWidth", "Fileview"}));
  QCOMPARE(ini.ReadString("DirDialog", "History0"), QStringLiteral("/new"));
  // The Config section, which has a Top key too, is left as it was.
  QCOMPARE(ini.ReadString("Config", "Top"), QStringLiteral("5"));
  TShellDirSettings back;
  ReadShellDirSettings(ini, "DirDialog", back);
  QCOMPARE(back.History.Items(), s.History.Items());
  QCOMPARE(back.FileWidth, 200);
}

void TestShellDirLogic::folderPlaces_data()
{
  QTest::addColumn<QByteArray>("mountinfo");
  QTest::addColumn<QString>("home");
  QTest::addColumn<QStringList>("roots"); // paths of the top rows
  QTest::addColumn<QStringList>("hidden");
  // Lines in the mountinfo layout: id, parent id, device, root, mount point, options, optional
  // fields, a "-" separator, then type, source and super options.
  const QByteArray system = "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
                            "23 28 0:22 / /sys rw,relatime shared:7 - sysfs sysfs rw\n"
                            "24 28 0:6 / /dev rw - devtmpfs devtmpfs rw\n"
                            "27 24 0:25 / /dev/pts rw - devpts devpts rw\n"
                            "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
                            "29 28 0:26 / /run rw - tmpfs tmpfs rw\n"
                            "32 23 0:29 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
                            "33 28 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
                            "34 28 7:1 / /snap/core/1 ro - squashfs /dev/loop1 ro\n";
  // /proc, /sys, /dev, /dev/pts and the cgroup mount are hidden, while /run, /boot/efi and the
  // snap mount are neither roots nor hidden.
  QTest::newRow("a plain system: home and the root")
    << system << "/home/anna" << QStringList{"/home/anna", "/"}
    << QStringList{"/proc", "/sys", "/dev", "/dev/pts", "/sys/fs/cgroup"};
  // After home and "/" come /data, /media/backup, /mnt/nas and the USB stick with its "\040" read
  // as a blank; the tmpfs scratch mount and /var/lib/docker do not become roots.
  QTest::newRow("drives mounted for people, a data disk, a share; a blank in a name")
    << system + "40 29 8:17 / /run/media/anna/USB\\040STICK rw,nosuid shared:9 - vfat /dev/sdb1 rw\n"
                "41 28 8:33 / /media/backup rw - ext4 /dev/sdc1 rw\n"
                "42 28 0:50 / /mnt/nas rw - cifs //nas/share rw\n"
                "43 28 8:49 / /data rw - xfs /dev/sdd1 rw\n"
                "44 28 0:51 / /mnt/scratch rw - tmpfs tmpfs rw\n"
                "45 28 8:65 / /var/lib/docker rw - ext4 /dev/sde1 rw\n"
    << "/home/anna" << QStringList{"/home/anna", "/", "/data", "/media/backup", "/mnt/nas", "/run/media/anna/USB STICK"}
    << QStringList{"/proc", "/sys", "/dev", "/dev/pts", "/sys/fs/cgroup"};
  // A separate /home mount does not add a row next to the home folder.
  QTest::newRow("a home partition is home, not a volume")
    << system + "50 28 8:2 / /home rw - ext4 /dev/sda2 rw\n"
    << "/home/anna" << QStringList{"/home/anna", "/"}
    << QStringList{"/proc", "/sys", "/dev", "/dev/pts", "/sys/fs/cgroup"};
  // With no home known, "/" is the only root.
  QTest::newRow("no home folder known") << QByteArray("28 1 254:0 / / rw - ext4 /dev/vda rw\n") << QString()
                                        << QStringList{"/"} << QStringList();
  // The /media/x line has no "-" separator and "rubbish" has no fields, so neither adds a root.
  QTest::newRow("incomplete lines are left out")
    << QByteArray("28 1 254:0 / / rw - ext4 /dev/vda rw\n41 28 8:33 / /media/x rw\nrubbish\n") << "/root"
    << QStringList{"/root", "/"} << QStringList();
}

void TestShellDirLogic::folderPlaces()
{
  QFETCH(QByteArray, mountinfo);
  QFETCH(QString, home);
  QFETCH(QStringList, roots);
  QFETCH(QStringList, hidden);
  const TFolderPlaces p = FolderPlaces(home, ParseMountInfo(mountinfo));
  QStringList paths;
  for (const TFolderRoot& r : p.Roots)
    paths << r.Path;
  QCOMPARE(paths, roots);
  QCOMPARE(p.Hidden, hidden);
  // When a home folder is known, the first root has the home kind.
  if (!home.isEmpty())
    QCOMPARE(p.Roots.first().Kind, frHome);
  // The last root is named "/" when it is the root itself, and otherwise by the last part of its
  // path, such as "USB STICK".
  QCOMPARE(p.Roots.last().Name, roots.last() == "/" ? QString("/") : QFileInfo(roots.last()).fileName());
}

QTEST_GUILESS_MAIN(TestShellDirLogic)
#include "tst_shelldirlogic.moc"
