/*
 * Works out where the suite's program, data, settings and main program live, which language to
 * use, and texts for the about box and date sorting. StartSuite fills the process-wide
 * TSuiteLocations once, reading the user's IniPath and the command line through FindSuiteConfig.
 * LocateProgramSettings later takes those locations to pick, create and check the settings folder
 * and file. Most path helpers expect folders to end in '/' and return them that way, keeping an
 * empty folder empty.
 */
#include "foundation/SvUtils.h"

#include "foundation/BuildInfo.h"
#include "foundation/CommandLine.h"
#include "foundation/IniFileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/RegistryStore.h"
#include "foundation/UsbProbe.h"
#include "foundation/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <filesystem>

TSuiteLocations& Suite()
{
  // A function-local static, so there is one instance per process, created on first use; its
  // fields stay empty until StartSuite fills them.
  static TSuiteLocations locations;
  return locations;
}

void StartSuite(const TFileVersionInfo& self, const QString& programFile, const QStringList& args,
                const QString& programDomain, const QStringList& extraDomains)
{
  TSuiteLocations& loc = Suite();
  const QFileInfo exe(programFile);
  loc.ProgramFile = exe.absoluteFilePath();
  loc.ProgramDir = WithSlash(exe.absolutePath());
  // DataDir must be set before InitTextDomains below, which loads translations from its locale
  // folder.
  loc.DataDir = ProgramDataDir(loc.ProgramDir);
  // "backup.exe" gives "backup" and "my.tool.bin" gives "my.tool"; a name with no dot is kept
  // whole.
  loc.ProgramName = exe.fileName().contains(QLatin1Char('.')) ? exe.completeBaseName() : exe.fileName();
  loc.AppDataDir = AppDataFolder();
  // AppPath stays empty when no configuration folder is known, rather than becoming the bare
  // relative settings folder name.
  loc.AppPath = loc.AppDataDir.isEmpty() ? QString() : loc.AppDataDir + kSettingsFolder;
  loc.UserPath = DocumentsFolder();
  loc.ProgramFilesDir = ProgramFilesFolder();
  loc.Info = self;

  const TRegistryStore reg = TRegistryStore::System();
  TSuiteConfigInput in;
  in.ConfigDir = reg.ReadUser(kSuiteRegKey, QStringLiteral("IniPath"));
  in.ConfigName = kSuiteConfigFile;
  in.Args = args;
  in.ProgramDir = loc.ProgramDir;
  in.ProgramName = loc.ProgramName;
  in.AppDataDir = loc.AppDataDir;
  in.CurrentDir = QDir::currentPath();
  // An unset variable yields a null string, which ExpandEnvironment uses to keep the "%NAME%" text
  // as written.
  in.GetEnv = [](const QString& name) {
    const QByteArray v = qgetenv(name.toLocal8Bit().constData());
    return v.isNull() ? QString() : QString::fromLocal8Bit(v);
  };
  const TSuiteConfig cfg = FindSuiteConfig(in);
  loc.SuiteConfigName = cfg.SuiteConfigName;
  loc.Portable = cfg.Portable;

  InitTextDomains(loc.DataDir + QStringLiteral("locale"), programDomain);
  for (const QString& d : extraDomains)
    AddTextDomain(d);
  // The command line wins over the suite configuration file, which wins over the environment's
  // language.
  loc.Language = ChooseLanguage(cfg.Language, loc.SuiteConfigName, UserInterfaceLanguage());
  UseLanguage(loc.Language);
}

QString ProgramDataDir(const QString& programDir, const QString& dataFromBin)
{
  // A locale folder beside the program means the data sits there; programDir must already end in
  // '/'. Otherwise, for example, "/usr/bin/" with "../share/x" gives "/usr/share/x/".
  if (QFileInfo(programDir + QStringLiteral("locale")).isDir())
    return WithSlash(programDir);
  return WithSlash(QDir::cleanPath(WithSlash(programDir) + dataFromBin));
}

QString ProgramDataDir(const QString& programDir)
{
  return ProgramDataDir(programDir, QStringLiteral(SV_DATA_FROM_BIN));
}

QString WithSlash(const QString& dir)
{
  // Empty stays empty so that an unknown folder never turns into the root "/".
  if (dir.isEmpty() || dir.endsWith(QLatin1Char('/')))
    return dir;
  return dir + QLatin1Char('/');
}

QString FromWindowsPath(const QString& path)
{
  QString p = path;
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return p;
}

// Replaces each %NAME% with getenv(NAME): with HOME=/home/u, "%HOME%/cfg" becomes "/home/u/cfg". A
// name getenv returns null for is left as "%NAME%", and "%%" is never matched because the name
// needs at least one character.
QString ExpandEnvironment(const QString& text, const std::function<QString(const QString&)>& getenv)
{
  static const QRegularExpression var(QStringLiteral("%([^%]+)%"));
  QString out;
  qsizetype last = 0;
  auto it = var.globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    const QString value = getenv(m.captured(1));
    out += value.isNull() ? m.captured(0) : value;
    last = m.capturedEnd();
  }
  out += QStringView(text).mid(last);
  return out;
}

QString AppDataFolder()
{
  return WithSlash(UserFolder(TUserFolder::ufConfig));
}

QString DocumentsFolder()
{
  return WithSlash(UserFolder(TUserFolder::ufDocuments));
}

QString ProgramFilesFolder()
{
  // Programs outside the package manager's tree go to /opt on Linux.
  return QFileInfo(QStringLiteral("/opt")).isDir() ? QStringLiteral("/opt/") : QString();
}

namespace {
QString BelowAppData(const QString& raw, const QString& appDataDir)
{
  const QString p = FromWindowsPath(raw);
  // A relative path is appended to appDataDir, which must end in '/'.
  return QDir::isAbsolutePath(p) ? p : appDataDir + p;
}

QString DirPart(const QString& path)
{
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  // Keeps the trailing slash: "a/b/c.ini" gives "a/b/", and a path without a slash gives an empty
  // string.
  return slash < 0 ? QString() : path.left(slash + 1);
}

QString NamePart(const QString& path)
{
  // Without a slash lastIndexOf gives -1, so the whole path is the name.
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ChangeExt(const QString& name, const QString& ext)
{
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  // "tool.exe" gives "tool.cfg"; because the dot must come after the first character, ".x" gives
  // ".x.cfg".
  return (dot > 0 ? name.left(dot) : name) + ext;
}
} // namespace

QString SettingsDirFromRegistry(const TRegistryStore& reg, const QString& appDataDir, const QString& def)
{
  const QString v = reg.ReadUser(kSuiteRegKey, QStringLiteral("IniPath"));
  return WithSlash(v.isEmpty() ? def : BelowAppData(v, appDataDir));
}

TSuiteConfig FindSuiteConfig(const TSuiteConfigInput& in)
{
  TSuiteConfig r;
  // The default comes from the registry's IniPath, or else the settings folder, resolved below the
  // application data folder.
  const QString dir = WithSlash(BelowAppData(in.ConfigDir.isEmpty() ? kSettingsFolder : in.ConfigDir, in.AppDataDir));
  const QString name = in.ConfigName.isEmpty() ? in.ProgramName + QStringLiteral(".cfg") : in.ConfigName;
  r.SuiteConfigName = dir + name;

  QString p;
  const TCommandLine cl(in.Args, OptionKeywords(SharedOptions()));
  // Options are handled in order: /portable uses the program folder only when no /ini came before
  // it, and a later /ini replaces it.
  for (const TCmdOption& o : cl.Options()) {
    // A switch never takes a value: "/p:…" is another program option ("path"), not "portable".
    if (o.Keyword == QLatin1String("lang") && o.HasValue)
      r.Language = o.Value.left(2).toLower();
    else if (o.Keyword == QLatin1String("ini") && o.HasValue)
      p = ExpandEnvironment(o.Value, in.GetEnv);
    else if (o.Keyword == QLatin1String("portable") && !o.HasValue) {
      r.Portable = true;
      if (p.isEmpty())
        p = in.ProgramDir;
    }
  }
  // Without /ini or /portable the default name is returned without cleanPath.
  if (p.isEmpty())
    return r;

  p = FromWindowsPath(p);
  const QString cwd = WithSlash(in.CurrentDir);
  if (p.endsWith(QLatin1Char('/'))) {
    // A folder given with a trailing slash keeps the default file name: "/portable" with
    // ProgramDir "/opt/x/" gives "/opt/x/" plus that name.
    r.SuiteConfigName = (QDir::isAbsolutePath(p) ? p : cwd + p) + NamePart(r.SuiteConfigName);
  } else {
    // Only a portable start takes the file name from the option, with its extension changed:
    // "/portable /ini:x.ini" gives ProgramDir plus "x.cfg". Otherwise "/ini:cfg/my.ini" run from
    // "/home/u" gives "/home/u/cfg/" plus the default file name.
    const QString file = r.Portable ? ChangeExt(NamePart(p), QStringLiteral(".cfg")) : NamePart(r.SuiteConfigName);
    const bool hasDir = p.contains(QLatin1Char('/'));
    QString d;
    if (QDir::isAbsolutePath(p))
      d = DirPart(p);
    else if (r.Portable)
      d = hasDir ? in.ProgramDir + DirPart(p) : in.ProgramDir;
    else
      d = hasDir ? cwd + DirPart(p) : DirPart(r.SuiteConfigName);
    r.SuiteConfigName = d + file;
  }
  // Removes ".", ".." and doubled slashes that come from joining relative parts.
  r.SuiteConfigName = QDir::cleanPath(r.SuiteConfigName);
  return r;
}

QString ChooseLanguage(const QString& fromCommandLine, const QString& suiteConfigName, const QString& uiLanguage)
{
  if (!fromCommandLine.isEmpty())
    return fromCommandLine.left(2).toLower();
  const QString fromFile = TUnicodeIniFile::CreateForRead(suiteConfigName)
                               ->ReadString(QStringLiteral("Language"), QStringLiteral("LangID"))
                               .left(2)
                               .toLower();
  return fromFile.isEmpty() ? uiLanguage : fromFile;
}

QString UserInterfaceLanguage()
{
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    // LANGUAGE may list several languages separated by colons, and only the first is taken. "C" is
    // too short and "POSIX" is refused, so "de_DE.UTF-8" gives "de" and an all-C environment gives
    // "en".
    const QString v = env.value(QString::fromLatin1(var)).section(QLatin1Char(':'), 0, 0);
    if (v.size() >= 2 && v.at(0).isLetter() && v.at(1).isLetter() && v != QLatin1String("POSIX"))
      return v.left(2).toLower();
  }
  return QStringLiteral("en");
}

QString ChooseSettingsDir(const TSettingsDirInput& in)
{
  // Without a configuration folder the planner's registry file cannot be found either.
  if (in.AppPath.isEmpty() || (!in.PlannerRule && (in.ProgramDirOnUsb || in.Portable)))
    return in.ProgramDir;
  // An IniPath from the registry is used only when neither of the rules above applies, relative
  // paths being resolved below the application data folder.
  if (in.RegistryIniPath.isEmpty())
    return WithSlash(in.AppPath);
  return WithSlash(BelowAppData(in.RegistryIniPath, in.AppDataDir));
}

namespace {
bool MakeFolderPath(const QString& dir, QStringList* problems)
{
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(dir).toStdString()), ec);
  // The error_code overload does not throw, and a folder that already exists counts as success
  // even when ec is set.
  if (!ec || QFileInfo(dir).isDir())
    return true;
  if (problems)
    *problems << SvFormat("The settings folder \"%s\" could not be created (%s).",
                          {dir, QString::fromLocal8Bit(ec.message())});
  return false;
}
} // namespace

QString EnsureSettingsDir(const QString& dir, const QString& appPath, QStringList* problems)
{
  if (!dir.isEmpty() && MakeFolderPath(dir, problems))
    return WithSlash(dir);
  // AppPath is tried only when it differs from the failed folder, so one failure is not reported
  // twice; its result is returned even if it could not be created.
  if (!appPath.isEmpty() && WithSlash(appPath) != WithSlash(dir))
    MakeFolderPath(appPath, problems);
  return WithSlash(appPath);
}

QString MakeIniName(const QString& dir, const QString& name)
{
  const QString n = FromWindowsPath(name);
  if (QDir::isAbsolutePath(n))
    return n;
  // Only the file part is checked for a dot, so "v1.2/planner" still becomes "v1.2/planner.ini".
  if (NamePart(n).contains(QLatin1Char('.')))
    return WithSlash(dir) + n;
  return WithSlash(dir) + n + QStringLiteral(".ini");
}

// Returns whether iniName is the standard file in appPath. A missing file is seeded from the
// standard file when another location is used, and otherwise from the previous generation's
// folder.
bool MigrateSettingsFile(const QString& iniName, const QString& appPath, const QString& appDataDir)
{
  const QString file = NamePart(iniName);
  const QString standard = WithSlash(appPath) + file;
  const bool isStandard =
    QDir::cleanPath(QFileInfo(standard).absoluteFilePath()) == QDir::cleanPath(QFileInfo(iniName).absoluteFilePath());
  if (QFileInfo::exists(iniName))
    return isStandard;
  // QFile::copy never replaces an existing file, so a file that appeared meanwhile is safe.
  // The standard file itself still takes over the previous generation's settings: that is
  // the usual first start after an upgrade.
  const QString previous = WithSlash(appDataDir) + kPrevSettingsFolder + file;
  if (!isStandard && QFileInfo::exists(standard))
    QFile::copy(standard, iniName);
  else if (QFileInfo::exists(previous))
    QFile::copy(previous, iniName);
  return isStandard;
}

QString LogFileName(const QString& iniName, const QString& programName)
{
  return DirPart(iniName) + programName + QStringLiteral(".log");
}

TProgramSettingsFiles LocateProgramSettings(const TSuiteLocations& loc, const TRegistryStore& reg,
                                            const TUsbProbe& usb, bool plannerRule)
{
  TSettingsDirInput in;
  in.AppPath = loc.AppPath;
  in.AppDataDir = loc.AppDataDir;
  in.ProgramDir = loc.ProgramDir;
  // The USB probe is skipped under the planner rule, since ChooseSettingsDir ignores it then.
  in.ProgramDirOnUsb = !plannerRule && usb.IsOnUsb(loc.ProgramDir);
  in.Portable = loc.Portable;
  in.PlannerRule = plannerRule;
  in.RegistryIniPath = reg.ReadUser(kSuiteRegKey, QStringLiteral("IniPath"));
  TProgramSettingsFiles r;
  const QString chosen = ChooseSettingsDir(in);
  if (loc.AppDataDir.isEmpty())
    r.Problems << SvFormat("No home folder is known for this user, so the settings are kept in \"%s\".", {chosen});
  r.SettingsDir = EnsureSettingsDir(chosen, loc.AppPath, &r.Problems);
  r.IniName = MakeIniName(r.SettingsDir, loc.ProgramName);
  // Migration runs before the writable check, so a file that has just been copied is the one that
  // gets judged.
  MigrateSettingsFile(r.IniName, loc.AppPath, loc.AppDataDir);
  r.LogName = LogFileName(r.IniName, loc.ProgramName);
  const QFileInfo ini(r.IniName);
  // An existing file must be writable; for a new file its folder must be writable when it exists,
  // since a missing folder was already reported by EnsureSettingsDir.
  if (ini.exists() ? !ini.isWritable()
                   : QFileInfo(ini.absolutePath()).isDir() && !QFileInfo(ini.absolutePath()).isWritable())
    r.Problems << SvFormat("The settings file \"%s\" cannot be written, so changes to the settings will not be kept.",
                           {r.IniName});
  return r;
}

QStringList CheckSettingsFile(const TUnicodeIniFile& ini, const QDate& today)
{
  // A load error is reported alone, before any damage check; otherwise at most one damage message
  // follows.
  if (!ini.LoadError().isEmpty())
    return {SvFormat("The settings file \"%s\" could not be read (%s). The program starts with its default settings "
                     "and will not change the file.",
                     {ini.FileName(), ini.LoadError()})};
  if (ini.Damage().isEmpty())
    return {};
  QString error;
  // An empty result means no copy was kept, and error then holds the cause.
  const QString copy = KeepDamagedCopy(ini.FileName(), today, &error);
  if (copy.isEmpty())
    return {SvFormat("The settings file \"%s\" is damaged (%s), and no copy of it could be kept (%s). The program "
                     "uses what could be read and will not change the file.",
                     {ini.FileName(), ini.Damage(), error})};
  return {SvFormat("The settings file \"%s\" is damaged (%s). The program uses what could be read; the file as it "
                   "was is kept in \"%s\".",
                   {ini.FileName(), ini.Damage(), copy})};
}

QString DefaultJobDir(const QString& userPath)
{
  // userPath must end in '/', as DocumentsFolder returns it.
  return userPath + QStringLiteral("Savorix/");
}

QString MainProgramJobDir(const QString& settingsDir, const QString& userPath)
{
  const QString ini = WithSlash(settingsDir) + kMainProgramIni;
  if (QFileInfo::exists(ini)) {
    const QString dir = FromWindowsPath(
        TUnicodeIniFile::CreateForRead(ini)->ReadString(QStringLiteral("Config"), QStringLiteral("JobDir")));
    // JobDir is used only when it names an existing folder; otherwise the default under the user's
    // documents is used.
    if (!dir.isEmpty() && QFileInfo(dir).isDir())
      return WithSlash(dir);
  }
  return DefaultJobDir(userPath);
}

QString LocateMainProgram(const QString& currentDir, const QString& programDir, const TRegistryStore& reg)
{
  // The current folder is tried before the program folder, each in the order of kMainProgramFiles,
  // and only then the machine-wide Program value.
  for (const QString& dir : {WithSlash(currentDir), programDir})
    for (const QString& f : kMainProgramFiles) {
      const QFileInfo fi(dir + f);
      if (fi.isFile())
        return fi.absoluteFilePath();
    }
  const QString fromRegistry = FromWindowsPath(reg.ReadMachine(kSuiteRegKey, QStringLiteral("Program")));
  if (!fromRegistry.isEmpty() && QFileInfo(fromRegistry).isFile())
    return fromRegistry;
  return QString();
}

QString VersionText(const QString& fullVersion, int parts)
{
  // Version resources written by hand often separate the parts with ", ".
  QString v = fullVersion.trimmed();
  v.replace(QRegularExpression(QStringLiteral("\\s*,\\s*")), QStringLiteral("."));
  if (v.count(QLatin1Char('.')) >= 1)
    v.truncate(v.lastIndexOf(QLatin1Char('.')));
  while (v.count(QLatin1Char('.')) >= parts && v.contains(QLatin1Char('.')))
    v.truncate(v.lastIndexOf(QLatin1Char('.')));
  return svTr("Version") + QLatin1Char(' ') + v;
}

QString BitnessText()
{
  // Reports the pointer size of this build, not of the system it runs on.
  return sizeof(void*) == 8 ? svTr(" - 64-bit") : svTr(" - 32-bit");
}

QString AboutText(const TFileVersionInfo& self, const QDate& fileDate, const QString& mainProgramPath,
                  const QLocale& locale)
{
  QStringList lines;
  lines << self.InternalName + BitnessText() + QStringLiteral(" (") + svTr("Version") + QLatin1Char(' ')
               + self.Version + QStringLiteral(") - ") + locale.toString(fileDate, QLocale::ShortFormat);
  lines << self.Copyright;
  lines << svTr("Savora Software - backup tools for your desktop");
  TFileVersionInfo main;
  // When the main program's version cannot be read, its lines are left out and the reason is
  // dropped.
  if (!mainProgramPath.isEmpty() && ReadPeVersionInfo(mainProgramPath, main)) {
    lines << svTr("Part of program package:");
    lines << main.InternalName + BitnessText() + QStringLiteral(" (") + VersionText(main.Version, 3) + QLatin1Char(')');
  }
  return lines.join(QLatin1Char('\n'));
}

namespace {
// Milliseconds since the date-time scale's day 0 (30 Dec 1899), where unreadable texts sit.
qint64 DateKey(const QString& s, const QLocale& locale)
{
  // Tries short and then long date-time formats, then dates alone taken at midnight.
  QDateTime dt = locale.toDateTime(s, QLocale::ShortFormat);
  if (!dt.isValid())
    dt = locale.toDateTime(s, QLocale::LongFormat);
  if (!dt.isValid()) {
    QDate d = locale.toDate(s, QLocale::ShortFormat);
    if (!d.isValid())
      d = locale.toDate(s, QLocale::LongFormat);
    if (d.isValid())
      dt = QDateTime(d, QTime(0, 0));
  }
  if (!dt.isValid())
    return 0;
  static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
  // Dates before day 0 give negative keys and so sort before unreadable texts.
  return zero.msecsTo(dt);
}
} // namespace

int CompareDateStrings(const QString& a, const QString& b, const QLocale& locale)
{
  // Two unreadable texts compare equal, as both have key 0.
  const qint64 ka = DateKey(a, locale), kb = DateKey(b, locale);
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}
