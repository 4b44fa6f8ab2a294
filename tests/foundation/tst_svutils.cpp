/*
 * Unit tests for the foundation helpers. They cover finding the suite configuration and settings
 * folder from command-line options, choosing the language, and probing a sysfs tree for USB block
 * devices. They also cover migrating settings files, finding user folders, the job folder and the
 * main program, formatting versions, comparing locale dates, and building and opening help pages.
 * Each test drives a helper with fixed inputs or with a QTemporaryDir it fills first. The real
 * environment matters only where a test changes it on purpose and restores it afterwards.
 * Data-driven slots pair a _data method that builds rows with a method that fetches each column
 * and checks one result.
 */
#include "TestSupport.h"
#include "foundation/HelpUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/RegistryStore.h"
#include "foundation/SvUtils.h"
#include "foundation/UsbProbe.h"
#include "foundation/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

class TestSvUtils : public QObject {
  Q_OBJECT
private slots:
  void suiteConfig_data();
  void suiteConfig();
  void languageChoice_data();
  void languageChoice();
  void usbProbe_data();
  void usbProbe();
  void settingsDir_data();
  void settingsDir();
  void iniName_data();
  void iniName();
  void migration_data();
  void migration();
  void settingsProblemsAreKnownAtStart();
  void settingsFileCheckedAtStart();
  void userFoldersWithoutHomeOrWithRelativeXdgPaths();
  void jobDir();
  void locateMainProgram();
  void versionText_data();
  void versionText();
  void compareDateStrings_data();
  void compareDateStrings();
  void helpUrl_data();
  void helpUrl();
  void helpShowsThePageAtItsTopicOrSaysWhyNot_data();
  void helpShowsThePageAtItsTopicOrSaysWhyNot();
};

void TestSvUtils::suiteConfig_data()
{
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("configName");
  QTest::addColumn<QString>("language");
  QTest::addColumn<bool>("portable");
  // Expected file when no option moves it: AppDataDir plus ConfigDir with its backslash turned
  // into a slash, plus ConfigName, as set in suiteConfig.
  const QString std = "/home/zoe/.config/Savorix6/Savorix.cfg";
  // Language defaults to empty and portable to false, so most rows give only the arguments and the
  // expected file.
  auto row = [](const char* n, QStringList a, QString c, QString l = {}, bool p = false) {
    QTest::newRow(n) << a << c << l << p;
  };
  row("no options", {}, std);
  row("lang", {"/lang:de"}, std, "de");
  // A shortened option name and a long value are both expected to work: "-l:french" gives the code
  // "fr".
  row("lang abbreviated, long value", {"-l:french"}, std, "fr");
  // %CFGROOT% is replaced by GetEnv's value "/data/cfg". A folder written with forward slashes or
  // with backslashes gets the configured file name appended.
  row("ini folder with variable", {"/ini:%CFGROOT%/suite/"}, "/data/cfg/suite/Savorix.cfg");
  row("ini Windows folder", {"/ini:%CFGROOT%\\suite\\"}, "/data/cfg/suite/Savorix.cfg");
  // A variable that GetEnv does not know stays as written, percent signs included.
  row("unknown variable stays", {"/ini:/x/%NOPE%/"}, "/x/%NOPE%/Savorix.cfg");
  row("ini absolute file keeps the name", {"/ini:/etc/other.ini"}, "/etc/Savorix.cfg");
  // A bare relative name has no folder, so the standard location is expected. A relative value
  // with a folder is resolved against CurrentDir: "sub/other.ini" gives /work/cwd/sub/ plus the
  // configured name.
  row("ini relative name keeps the folder", {"/ini:other.ini"}, std);
  row("ini relative with folder", {"/ini:sub/other.ini"}, "/work/cwd/sub/Savorix.cfg");
  row("ini relative folder with slash", {"/ini:rel/"}, "/work/cwd/rel/Savorix.cfg");
  // Portable mode puts the configuration in ProgramDir.
  row("portable alone", {"/portable"}, "/opt/sv/Savorix.cfg", {}, true);
  row("portable abbreviated", {"-p"}, "/opt/sv/Savorix.cfg", {}, true);
  // In portable mode the /ini value's base name is kept, with its extension replaced by .cfg. So
  // "my.ini" gives /opt/sv/my.cfg, and the order of the options does not matter. Outside portable
  // mode only the folder of the value is used.
  row("portable with ini name", {"/ini:my.ini", "/port"}, "/opt/sv/my.cfg", {}, true);
  row("portable with relative ini", {"/portable", "/ini:conf/my.ini"}, "/opt/sv/conf/my.cfg", {}, true);
  row("portable with absolute ini", {"/portable", "/ini:/mnt/usb/x.ini"}, "/mnt/usb/x.cfg", {}, true);
  // "/p:" with a value is not the portable switch, and "/portable.gz" is taken as a file argument.
  // Both leave the standard location.
  row("value is not the portable switch", {"/p:/some/path"}, std);
  row("absolute path argument is a file", {"/portable.gz"}, std);
}

void TestSvUtils::suiteConfig()
{
  QFETCH(QStringList, args);
  QFETCH(QString, configName);
  QFETCH(QString, language);
  QFETCH(bool, portable);
  TSuiteConfigInput in;
  in.ConfigDir = "Savorix6\\";
  in.ConfigName = "Savorix.cfg";
  in.Args = args;
  in.ProgramDir = "/opt/sv/";
  in.ProgramName = "SvRestore";
  in.AppDataDir = "/home/zoe/.config/";
  in.CurrentDir = "/work/cwd";
  // Only CFGROOT resolves, and any other name gives an empty string. This lets the rows test both
  // substitution and an unknown variable.
  in.GetEnv = [](const QString& n) { return n == "CFGROOT" ? QString("/data/cfg") : QString(); };
  const TSuiteConfig r = FindSuiteConfig(in);
  QCOMPARE(r.SuiteConfigName, configName);
  QCOMPARE(r.Language, language);
  QCOMPARE(r.Portable, portable);
}

void TestSvUtils::languageChoice_data()
{
  QTest::addColumn<QString>("fromCommandLine");
  QTest::addColumn<QByteArray>("config");
  QTest::addColumn<QString>("expected");
  const QString cfg = "[Config]\r\nDarkMode=1\r\n\r\n[Language]\r\nLangID=it-IT\r\n\r\n";
  // The settings text is stored as UTF-16: an FF FE byte-order mark, then the raw 16-bit code
  // units in host order, two bytes per character.
  QByteArray utf16("\xFF\xFE", 2);
  utf16.append(reinterpret_cast<const char*>(cfg.utf16()), cfg.size() * 2);
  // A language given on the command line beats the file. From the file, "it-IT" is expected to be
  // cut to "it" and "FR" lowercased to "fr".
  QTest::newRow("command line wins") << "de" << utf16 << "de";
  QTest::newRow("configuration file in UTF-16") << "" << utf16 << "it";
  QTest::newRow("configuration file in ANSI") << "" << QByteArray("[Language]\nLangID=FR\n") << "fr";
  // A missing file and an empty LangID both fall back to the default passed to ChooseLanguage,
  // "pt".
  QTest::newRow("no configuration file") << "" << QByteArray() << "pt";
  QTest::newRow("empty LangID") << "" << QByteArray("[Language]\nLangID=\n") << "pt";
}

void TestSvUtils::languageChoice()
{
  QFETCH(QString, fromCommandLine);
  QFETCH(QByteArray, config);
  QFETCH(QString, expected);
  QTemporaryDir dir;
  const QString path = dir.filePath("Savorix.cfg");
  // An empty row writes no file at all, so ChooseLanguage has to cope with a path that does not
  // exist.
  if (!config.isEmpty())
    QVERIFY(WriteAll(path, config));
  QCOMPARE(ChooseLanguage(fromCommandLine, path, "pt"), expected);
}

namespace {
// A fake sysfs with three disks, as the kernel lays them out.
void MakeSysfs(const QString& root)
{
  // QVERIFY inside a lambda only leaves the lambda, but the failure is still recorded for the
  // running test.
  auto dir = [&](const QString& p) { QVERIFY(QDir().mkpath(root + p)); };
  auto link = [&](const QString& target, const QString& at) {
    QVERIFY(QFile::link(target, root + at));
  };
  // The subsystem links below point at these bus and class folders. They mark which bus each level
  // of a device path sits on.
  dir("/bus/usb");
  dir("/bus/scsi");
  dir("/bus/pci");
  dir("/class/nvme");
  dir("/dev/block");
  // USB chain: the usb device 2-1, its interface 2-1:1.0 and a SCSI host below it, holding disk
  // sdb with partition sdb1.
  const QString usbDev = "/devices/pci0000:00/0000:00:14.0/usb2/2-1";
  const QString usbIf = usbDev + "/2-1:1.0";
  const QString usbDisk = usbIf + "/host6/target6:0:0/6:0:0:0/block/sdb";
  dir(usbDisk + "/sdb1");
  link(root + "/bus/usb", usbDev + "/subsystem");
  link(root + "/bus/usb", usbIf + "/subsystem");
  link(root + "/bus/scsi", usbIf + "/host6/target6:0:0/6:0:0:0/subsystem");
  // /dev/block/MAJOR:MINOR entries are relative links into devices, as in the kernel's tree. Here
  // 8:17 leads to sdb1 below the USB interface.
  link("../../devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1",
       "/dev/block/8:17");
  // The SATA disk sits under a PCI controller and a SCSI device, with no usb subsystem on its
  // path. Sharing SCSI with the stick must therefore not make it USB.
  const QString sata = "/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";
  dir(sata + "/sda2");
  link(root + "/bus/pci", "/devices/pci0000:00/0000:00:17.0/subsystem");
  link(root + "/bus/scsi", "/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/subsystem");
  link("../../devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda2", "/dev/block/8:2");
  // The NVMe namespace has only a class/nvme subsystem link on its controller.
  const QString nvme = "/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1";
  dir(nvme + "/nvme0n1p3");
  link(root + "/class/nvme", "/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/subsystem");
  link("../../devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1/nvme0n1p3", "/dev/block/259:3");
  // A link that leads out of sysfs must not be followed into a verdict.
  link("/tmp", "/dev/block/7:0");
}
} // namespace

void TestSvUtils::usbProbe_data()
{
  QTest::addColumn<unsigned>("major");
  QTest::addColumn<unsigned>("minor");
  QTest::addColumn<bool>("usb");
  QTest::newRow("USB stick partition") << 8u << 17u << true;
  QTest::newRow("SATA disk") << 8u << 2u << false;
  QTest::newRow("NVMe disk") << 259u << 3u << false;
  // Major 0, minor 42 has no /dev/block entry in the fake tree.
  QTest::newRow("unknown device") << 0u << 42u << false;
  QTest::newRow("link out of sysfs") << 7u << 0u << false;
}

void TestSvUtils::usbProbe()
{
  QFETCH(unsigned, major);
  QFETCH(unsigned, minor);
  QFETCH(bool, usb);
  QTemporaryDir sys;
  MakeSysfs(sys.path());
  // The probe is given the temporary tree as its sysfs root, so the real machine's devices never
  // affect the result.
  QCOMPARE(TUsbProbe(sys.path()).IsUsbBlockDevice(major, minor), usb);
  // A path on a device that the fake tree does not know is never USB.
  QVERIFY(!TUsbProbe(sys.path()).IsOnUsb(sys.path()));
}

void TestSvUtils::settingsDir_data()
{
  QTest::addColumn<bool>("onUsb");
  QTest::addColumn<bool>("portable");
  QTest::addColumn<bool>("planner");
  QTest::addColumn<QString>("registry");
  QTest::addColumn<QString>("appPath");
  QTest::addColumn<QString>("expected");
  // app is the default settings folder. The rows vary whether the program runs from USB, the
  // portable option, the planner rule, a registry path, and whether an application data folder
  // exists.
  const QString app = "/home/zoe/.config/Savorix6/";
  QTest::newRow("default") << false << false << false << "" << app << app;
  // An absolute registry path is used as is, with a trailing slash added.
  QTest::newRow("registry absolute") << false << false << false << "/srv/settings" << app << "/srv/settings/";
  // A relative registry path is placed below AppDataDir, and its backslashes become slashes:
  // "Team\Sv\" gives AppDataDir plus Team/Sv/.
  QTest::newRow("registry relative, Windows style") << false << false << false << "Team\\Sv\\" << app
                                                     << "/home/zoe/.config/Team/Sv/";
  // A program on a USB stick uses its own folder even when the registry names another one.
  QTest::newRow("USB stick ignores registry") << true << false << false << "/srv/settings" << app << "/media/stick/sv/";
  QTest::newRow("portable option") << false << true << false << "" << app << "/media/stick/sv/";
  // Without an application data folder, the program folder is the only place left.
  QTest::newRow("no application data folder") << false << false << false << "" << "" << "/media/stick/sv/";
  // The planner rule ignores USB: the registry path wins if set, otherwise the default folder is
  // used.
  QTest::newRow("planner always uses registry") << true << false << true << "/srv/settings" << app << "/srv/settings/";
  QTest::newRow("planner default") << true << false << true << "" << app << app;
}

void TestSvUtils::settingsDir()
{
  QFETCH(bool, onUsb);
  QFETCH(bool, portable);
  QFETCH(bool, planner);
  QFETCH(QString, registry);
  QFETCH(QString, appPath);
  QFETCH(QString, expected);
  TSettingsDirInput in;
  in.AppPath = appPath;
  in.AppDataDir = "/home/zoe/.config/";
  in.ProgramDir = "/media/stick/sv/";
  in.ProgramDirOnUsb = onUsb;
  in.Portable = portable;
  in.PlannerRule = planner;
  in.RegistryIniPath = registry;
  QCOMPARE(ChooseSettingsDir(in), expected);
}

void TestSvUtils::iniName_data()
{
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("expected");
  QTest::newRow("program name") << "SvRestore" << "/s/SvRestore.ini";
  // A name with its own extension keeps it, and an absolute name ignores the folder argument.
  QTest::newRow("own extension") << "SvRestore.conf" << "/s/SvRestore.conf";
  QTest::newRow("absolute") << "/etc/sv.ini" << "/etc/sv.ini";
  // The dot in "v1.2" belongs to a folder, not to the file name, so .ini is still appended.
  QTest::newRow("dot in folder only") << "v1.2/SvRestore" << "/s/v1.2/SvRestore.ini";
}

void TestSvUtils::iniName()
{
  QFETCH(QString, name);
  QFETCH(QString, expected);
  QCOMPARE(MakeIniName("/s", name), expected);
}

void TestSvUtils::migration_data()
{
  QTest::addColumn<bool>("iniExists");
  QTest::addColumn<bool>("standardExists");
  QTest::addColumn<bool>("previousExists");
  QTest::addColumn<QByteArray>("expected"); // content of the settings file afterwards
  // The rows set which of three files exist: the settings file in use, the same name in the
  // current settings folder, and one in the previous generation's folder. expected is what the
  // file in use holds afterwards.
  QTest::newRow("first start after upgrade") << false << false << true << QByteArray("previous");
  QTest::newRow("moved settings folder") << false << true << true << QByteArray("standard");
  // An existing file in use wins over both sources. With no source, the file is expected to read
  // back as empty.
  QTest::newRow("existing file never overwritten") << true << true << true << QByteArray("own");
  QTest::newRow("nothing to copy") << false << false << false << QByteArray();
}

void TestSvUtils::migration()
{
  QFETCH(bool, iniExists);
  QFETCH(bool, standardExists);
  QFETCH(bool, previousExists);
  QFETCH(QByteArray, expected);
  QTemporaryDir dir;
  const QString appData = dir.filePath("config/");
  const QString appPath = appData + "Savorix6/";
  // The file in use lies outside the settings folder. This separates copying into it from
  // migrating the standard file inside the settings folder.
  const QString ini = dir.filePath("elsewhere/SvRestore.ini");
  QVERIFY(QDir().mkpath(dir.filePath("elsewhere")));
  QVERIFY(QDir().mkpath(appPath)); // the settings folder is created before the migration
  if (iniExists)
    QVERIFY(WriteAll(ini, "own"));
  if (standardExists)
    QVERIFY(WriteAll(appPath + "SvRestore.ini", "standard"));
  if (previousExists)
    QVERIFY(WriteAll(appData + "Savorix5/SvRestore.ini", "previous"));
  // MigrateSettingsFile is expected to return false for this file outside the settings folder, and
  // true for the standard file below.
  QVERIFY(!MigrateSettingsFile(ini, appPath, appData));
  QCOMPARE(ReadAll(ini), expected);
  // The standard file (the default location) takes over the previous generation's settings
  // as well, but only when it does not exist yet.
  QVERIFY(MigrateSettingsFile(appPath + "SvRestore.ini", appPath, appData));
  // Expected content of the standard file: its own text if it existed, otherwise the previous
  // generation's text, otherwise empty.
  const QByteArray standard = standardExists ? "standard" : previousExists ? "previous" : "";
  QCOMPARE(ReadAll(appPath + "SvRestore.ini"), standard);
}

void TestSvUtils::settingsProblemsAreKnownAtStart()
{
  QTemporaryDir dir;
  TSuiteLocations loc;
  loc.ProgramDir = dir.filePath("prog/");
  loc.ProgramName = "SvRestore";
  loc.AppDataDir = dir.filePath("config/");
  loc.AppPath = loc.AppDataDir + "Savorix6/";
  const QString regFile = dir.filePath("registry.ini");
  // Both lists name one temporary file that does not exist yet, so the store has no values until
  // the test writes that file.
  const TRegistryStore reg({regFile}, {regFile});
  const TUsbProbe usb(dir.filePath("no-sysfs"));

  // With no registry value and a default folder that can be created, the default file is expected
  // with no problems.
  TProgramSettingsFiles f = LocateProgramSettings(loc, reg, usb, false);
  QCOMPARE(f.IniName, loc.AppPath + "SvRestore.ini");
  QCOMPARE(f.Problems, QStringList());

  // A settings folder below a file cannot be created: the default folder is used, and why is
  // known before anything is lost.
  QVERIFY(WriteAll(dir.filePath("a-file"), "x"));
  // IniPath names a folder below a plain file, which cannot be created.
  QVERIFY(WriteAll(regFile,
                   ("[HKEY_CURRENT_USER\\Software\\Savora6]\nIniPath=" + dir.filePath("a-file/sub") + "\n").toUtf8()));
  f = LocateProgramSettings(loc, reg, usb, true);
  QCOMPARE(f.IniName, loc.AppPath + "SvRestore.ini");
  QCOMPARE(f.Problems.size(), 1);
  // The single problem has to carry both the failing path and the system's "Not a directory"
  // reason.
  QVERIFY2(f.Problems.first().contains(dir.filePath("a-file/sub")) && f.Problems.first().contains("Not a directory"),
           qPrintable(f.Problems.first()));

  // Without a home folder the settings go beside the program, for the planner too, and the
  // user is told where.
  loc.AppDataDir.clear();
  loc.AppPath.clear();
  for (bool planner : {false, true}) {
    f = LocateProgramSettings(loc, reg, usb, planner);
    QCOMPARE(f.IniName, loc.ProgramDir + "SvRestore.ini");
    QCOMPARE(f.Problems.size(), 1);
    QVERIFY2(f.Problems.first().contains(loc.ProgramDir), qPrintable(f.Problems.first()));
  }
}

void TestSvUtils::settingsFileCheckedAtStart()
{
  QTemporaryDir dir;
  // The day is passed in, so the name of the backup copy is fixed: the path plus ".damaged-" and
  // the day in ISO form.
  const QDate day(2026, 12, 13);
  const QString path = dir.filePath("SvRestore.ini");
  QVERIFY(WriteAll(path, "[Config]\nTop=1\n"));
  // A well-formed file gives no warnings.
  QCOMPARE(CheckSettingsFile(*TUnicodeIniFile::CreateForRead(path), day), QStringList());

  // The explicit length keeps the embedded NUL byte, which building from a plain C string would
  // cut off. That byte is what makes this file damaged.
  const QByteArray damaged("[Config]\nTop=1\0\nLeft=2\n", 22);
  QVERIFY(WriteAll(path, damaged));
  QStringList warnings = CheckSettingsFile(*TUnicodeIniFile::CreateForRead(path), day);
  const QString copy = path + ".damaged-2026-12-13";
  QCOMPARE(warnings.size(), 1);
  QVERIFY2(warnings.first().contains(path) && warnings.first().contains(copy), qPrintable(warnings.first()));
  // The copy is expected to hold the damaged bytes unchanged.
  QCOMPARE(ReadAll(copy), damaged);

  // A folder in the file's place cannot be read.
  const QString unreadable = dir.filePath("Folder.ini");
  QVERIFY(QDir().mkpath(unreadable));
  warnings = CheckSettingsFile(*TUnicodeIniFile::CreateForRead(unreadable), day);
  QCOMPARE(warnings.size(), 1);
  QVERIFY2(warnings.first().contains(unreadable), qPrintable(warnings.first()));
}

void TestSvUtils::userFoldersWithoutHomeOrWithRelativeXdgPaths()
{
  // The environment and the working folder are saved first and restored at the end, so later tests
  // see the real values.
  const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME"), dirs = qgetenv("XDG_CONFIG_DIRS");
  const QString cwd = QDir::currentPath();
  QTemporaryDir dir;
  // A relative configuration folder would be read below wherever the program was started.
  QVERIFY(QDir::setCurrent(dir.path()));
  QVERIFY(
    WriteAll(dir.filePath("rel/Savora/registry.ini"), "[HKEY_CURRENT_USER\\Software\\Savora6]\nIniPath=/wrong/\n"));
  QVERIFY(WriteAll(dir.filePath("sys/Savora/registry.ini"),
                   "[HKEY_LOCAL_MACHINE\\Software\\Savora6]\nProgram=/opt/sv/Savorix\n"));
  qputenv("HOME", dir.filePath("home").toLocal8Bit());
  // The "rel" entries in XDG_CONFIG_HOME and XDG_CONFIG_DIRS are relative, so they are expected to
  // be ignored. The config folder then falls back to HOME/.config, and only the absolute sys
  // folder remains.
  qputenv("XDG_CONFIG_HOME", "rel");
  qputenv("XDG_CONFIG_DIRS", ("rel:" + dir.filePath("sys")).toLocal8Bit());
  QCOMPARE(UserFolder(TUserFolder::ufConfig), dir.filePath("home/.config"));
  QCOMPARE(AppDataFolder(), dir.filePath("home/.config/"));
  QCOMPARE(SystemConfigFolders(), QStringList{dir.filePath("sys")});
  // Because rel is ignored, the IniPath written under it must not be read, while Program from the
  // sys folder is found.
  const TRegistryStore reg = TRegistryStore::System();
  QCOMPARE(reg.ReadUser(kSuiteRegKey, "IniPath"), QString());
  QCOMPARE(reg.ReadMachine(kSuiteRegKey, "Program"), QString("/opt/sv/Savorix"));

  // Without HOME the password database knows the home folder; never "//.config".
  qunsetenv("HOME");
  qunsetenv("XDG_CONFIG_HOME");
  const passwd* pw = getpwuid(getuid());
  QVERIFY(pw);
  // cleanPath keeps the comparison independent of a trailing slash in the password entry.
  const QString accountHome = QDir::cleanPath(QFile::decodeName(pw->pw_dir));
  QCOMPARE(HomeFolder(), accountHome);
  // The application data folder is expected to end in exactly one slash.
  QCOMPARE(AppDataFolder(), QDir::cleanPath(accountHome + "/.config") + "/");

  // A null saved value means the variable was unset, which differs from set but empty. Such a
  // variable is unset again rather than set to an empty string.
  const auto restore = [](const char* name, const QByteArray& value) {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  };
  restore("HOME", home);
  restore("XDG_CONFIG_HOME", config);
  restore("XDG_CONFIG_DIRS", dirs);
  QVERIFY(QDir::setCurrent(cwd));
}

void TestSvUtils::jobDir()
{
  QTemporaryDir dir;
  const QString settings = dir.filePath("settings/");
  // Without a settings file, the job folder is the documents folder plus a fixed subfolder.
  QCOMPARE(MainProgramJobDir(settings, "/home/zoe/Documents/"), QString("/home/zoe/Documents/Savorix/"));
  QVERIFY(WriteAll(settings + "Savorix.ini", "[Config]\nJobDir=" + dir.filePath("missing").toUtf8() + "\n"));
  // A JobDir that does not exist is ignored in favour of that default.
  QCOMPARE(MainProgramJobDir(settings, "/u/"), QString("/u/Savorix/"));
  QVERIFY(QDir().mkpath(dir.filePath("jobs")));
  QVERIFY(WriteAll(settings + "Savorix.ini", "[Config]\nJobDir=" + dir.filePath("jobs").toUtf8() + "\n"));
  // An existing JobDir is used, with a trailing slash added.
  QCOMPARE(MainProgramJobDir(settings, "/u/"), dir.filePath("jobs/"));
}

void TestSvUtils::locateMainProgram()
{
  QTemporaryDir dir;
  const QString cwd = dir.filePath("cwd"), prog = dir.filePath("prog/");
  QVERIFY(QDir().mkpath(cwd));
  QVERIFY(QDir().mkpath(prog));
  const QString regFile = dir.filePath("registry.ini");
  const TRegistryStore reg({regFile}, {regFile});
  // With no registry file and no candidate files, nothing is found.
  QCOMPARE(LocateMainProgram(cwd, prog, reg), QString());

  // Each step adds a candidate with higher precedence, so the one added last wins every time. The
  // order is the registry's Program value, then the .exe in the program folder, then the file
  // without extension there, then an .exe in the current folder.
  const QString fromReg = dir.filePath("installed/Savorix.exe");
  QVERIFY(WriteAll(fromReg, "MZ"));
  QVERIFY(WriteAll(regFile, ("[HKEY_LOCAL_MACHINE\\Software\\Savora6]\nProgram=" + fromReg + "\n").toUtf8()));
  QCOMPARE(LocateMainProgram(cwd, prog, reg), fromReg);
  QVERIFY(WriteAll(prog + "Savorix.exe", "MZ"));
  QCOMPARE(LocateMainProgram(cwd, prog, reg), prog + "Savorix.exe");
  QVERIFY(WriteAll(prog + "Savorix", "ELF"));
  QCOMPARE(LocateMainProgram(cwd, prog, reg), prog + "Savorix");
  QVERIFY(WriteAll(cwd + "/Savorix.exe", "MZ"));
  QCOMPARE(LocateMainProgram(cwd, prog, reg), cwd + "/Savorix.exe");

  // A registry value naming a file that is gone gives nothing.
  QVERIFY(WriteAll(regFile, "[HKEY_LOCAL_MACHINE\\Software\\Savora6]\nProgram=/nowhere/Savorix.exe\n"));
  // A different current folder and program folder leave the stale registry value as the only
  // candidate.
  QCOMPARE(LocateMainProgram(dir.filePath("other"), dir.filePath("none/"), reg), QString());
}

void TestSvUtils::versionText_data()
{
  QTest::addColumn<QString>("version");
  QTest::addColumn<int>("parts");
  QTest::addColumn<QString>("expected");
  QTest::newRow("3 parts") << "5.10.3.123" << 3 << "Version 5.10.3";
  // Asking for four parts still gives three: the build number is dropped.
  QTest::newRow("4 parts drops the build") << "5.10.3.123" << 4 << "Version 5.10.3";
  QTest::newRow("2 parts") << "5.10.3.123" << 2 << "Version 5.10";
  QTest::newRow("1 part") << "5.10.3.123" << 1 << "Version 5";
  // Commas followed by spaces separate the parts just as dots do.
  QTest::newRow("comma separated") << "6, 2, 0, 14" << 3 << "Version 6.2.0";
  QTest::newRow("fallback") << "0.0.0.0" << 3 << "Version 0.0.0";
}

void TestSvUtils::versionText()
{
  QFETCH(QString, version);
  QFETCH(int, parts);
  QFETCH(QString, expected);
  QCOMPARE(VersionText(version, parts), expected);
}

void TestSvUtils::compareDateStrings_data()
{
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("a");
  QTest::addColumn<QString>("b");
  QTest::addColumn<int>("expected");
  // The locale decides the field order: in de_DE the first field is the day, in en_US the month.
  // The same digit pairs therefore order the opposite way.
  QTest::newRow("german dates") << "de_DE" << "02.01.26 10:00" << "01.02.26 09:00" << -1;
  QTest::newRow("us dates") << "en_US" << "2/1/26 10:00 AM" << "1/2/26 9:00 AM" << 1;
  QTest::newRow("time decides") << "de_DE" << "02.01.26 10:00" << "02.01.26 09:59" << 1;
  // A date without a time equals the same date at midnight.
  QTest::newRow("date only") << "de_DE" << "02.01.26" << "02.01.26 00:00" << 0;
  // Text that cannot be read counts as day zero, before any real date, and two such texts compare
  // equal.
  QTest::newRow("unreadable is day zero") << "de_DE" << "garbage" << "01.01.26 00:00" << -1;
  QTest::newRow("both unreadable") << "de_DE" << "" << "x" << 0;
}

void TestSvUtils::compareDateStrings()
{
  QFETCH(QString, locale);
  QFETCH(QString, a);
  QFETCH(QString, b);
  QFETCH(int, expected);
  QCOMPARE(CompareDateStrings(a, b, QLocale(locale)), expected);
  // Swapping the arguments must negate the result, which checks every row in both directions.
  QCOMPARE(CompareDateStrings(b, a, QLocale(locale)), -expected);
}

void TestSvUtils::helpUrl_data()
{
  QTest::addColumn<QString>("topic");
  QTest::addColumn<QString>("expected"); // relative to the help folder, empty for none
  QTest::newRow("page and anchor") << "sv-restore.html#zip" << "sv-restore.html#zip";
  QTest::newRow("page") << "sv-planer.html" << "sv-planer.html";
  QTest::newRow("no topic") << "" << "index.html";
  // A missing page, or a path that leaves the help folder through "..", gives an empty URL, even
  // though secret.html exists one level up.
  QTest::newRow("missing page") << "nothing.html#x" << "";
  QTest::newRow("path out of the folder") << "../secret.html" << "";
}

void TestSvUtils::helpUrl()
{
  QFETCH(QString, topic);
  QFETCH(QString, expected);
  QTemporaryDir dir;
  const QString help = dir.filePath("help");
  // secret.html is written outside help, so the ".." row would have a real file to reach.
  for (const char* f : {"help/index.html", "help/sv-restore.html", "help/sv-planer.html", "secret.html"})
    QVERIFY(WriteAll(dir.filePath(f), "<html></html>"));
  // The expected URL is the page's file URL with the anchor appended after "#":
  // "sv-restore.html#zip" gives the file URL of help/sv-restore.html followed by "#zip".
  const QUrl url = HelpUrl(help, topic);
  if (expected.isEmpty())
    QVERIFY(url.isEmpty());
  else
    QCOMPARE(url, QUrl::fromLocalFile(help + "/" + expected.section('#', 0, 0)).toString()
                      + (expected.contains('#') ? "#" + expected.section('#', 1) : QString()));
}

void TestSvUtils::helpShowsThePageAtItsTopicOrSaysWhyNot_data()
{
  // The opener stands for xdg-open: it records what it was given and ends with a code.
  QTest::addColumn<QString>("topic");
  QTest::addColumn<QString>("opener");  // shell script body; "missing" for no such program
  QTest::addColumn<QString>("failure"); // part of the reason given, empty when the page is shown
  QTest::addColumn<QString>("anchor");  // where the opened file leads, for a shown page
  QTest::newRow("page and anchor") << "sv-restore.html#zip"
                                   << "exit 0"
                                   << ""
                                   << "#zip";
  QTest::newRow("page without anchor") << "sv-planer.html"
                                       << "exit 0"
                                       << ""
                                       << "";
  QTest::newRow("opener fails") << "sv-restore.html#zip"
                                << "echo 'no method available' >&2; exit 3"
                                << "no method available"
                                << "";
  QTest::newRow("opener fails silently") << "sv-planer.html"
                                         << "exit 4"
                                         << "exit code 4"
                                         << "";
  QTest::newRow("no opener") << "sv-planer.html"
                             << "missing"
                             << "could not be started"
                             << "";
  // The reason for a missing page is expected to name the page.
  QTest::newRow("no page") << "nothing.html#x"
                           << "exit 0"
                           << "nothing.html"
                           << "";
}

void TestSvUtils::helpShowsThePageAtItsTopicOrSaysWhyNot()
{
  QFETCH(QString, topic);
  QFETCH(QString, opener);
  QFETCH(QString, failure);
  QFETCH(QString, anchor);
  QTemporaryDir dir;
  const QString programDir = dir.filePath("prog/");
  for (const char* f : {"prog/help/sv-restore.html", "prog/help/sv-planer.html"})
    QVERIFY(WriteAll(dir.filePath(f), "<html></html>"));
  const QString script = dir.filePath("opener");
  const QString record = dir.filePath("opened");
  // The script writes its first argument into the record file before running the row's body. The
  // record therefore exists whenever the opener was started, even if it then fails.
  if (opener != "missing") {
    QVERIFY(WriteAll(script, ("#!/bin/sh\nprintf %s \"$1\" > '" + record + "'\n" + opener + "\n").toUtf8()));
    // Owner read, write and execute are enough for the test process to run the script.
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }
  // context is the parent given to ShowHelp. The check below waits until it has no QProcess child
  // left.
  QObject context;
  bool done = false;
  QString reason;
  // The callback records a reason and sets done, so a page that is shown must leave done false.
  ShowHelp(
    programDir, topic, &context, [&](const QString& r) { reason = r, done = true; }, script);
  if (failure.isEmpty()) {
    // QTRY_VERIFY keeps the event loop running, so the asynchronous opener can finish and be
    // cleaned up.
    QTRY_VERIFY(QFile::exists(record) && !context.findChild<QProcess*>());
    QVERIFY2(!done, qPrintable(reason));
    // Openers lose an anchor: they are given a file, which leads to the page at its topic.
    const QString opened = QString::fromUtf8(ReadAll(record));
    QVERIFY(QFileInfo(opened).isFile());
    // For an anchored topic, the opened file is not the page but a file that leads to the page URL
    // with its anchor, found by "url=" in its content. Without an anchor, the page itself is
    // opened.
    const QString page = QUrl::fromLocalFile(programDir + "help/" + topic.section('#', 0, 0)).toString();
    if (anchor.isEmpty())
      QCOMPARE(QUrl::fromLocalFile(opened).toString(), page);
    else
      QVERIFY2(ReadAll(opened).contains("url=" + (page + anchor).toUtf8()), ReadAll(opened).constData());
  } else {
    QTRY_VERIFY(done);
    QVERIFY2(reason.contains(failure), qPrintable(reason));
  }
}

QTEST_GUILESS_MAIN(TestSvUtils)
#include "tst_svutils.moc"
