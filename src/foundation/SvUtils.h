#pragma once
// Where the suite keeps its files: the suite configuration file, each program's settings file
// and log, the main backup program, help pages; and the version and about texts.
// The rules are pure functions of their inputs so that each can be tested; TSuiteLocations
// holds the values the running program computed once at start-up.

#include "foundation/PeVersionInfo.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>

class TRegistryStore;
class TUnicodeIniFile;
class TUsbProbe;

// Suite constants.
inline const QString kSuiteRegKey = QStringLiteral("Software\\Savora6");
inline const QString kSettingsFolder = QStringLiteral("Savorix6/");
inline const QString kPrevSettingsFolder = QStringLiteral("Savorix5/");
inline const QString kSuiteConfigFile = QStringLiteral("Savorix.cfg");
// The main backup program: a native executable, or the Windows file of the suite.
inline const QStringList kMainProgramFiles = {QStringLiteral("Savorix"), QStringLiteral("Savorix.exe")};
inline const QString kMainProgramIni = QStringLiteral("Savorix.ini");
inline const QString kHelpFolder = QStringLiteral("help");

struct TSuiteLocations {
  QString ProgramDir;      // folder of the executable, with a trailing "/"
  QString ProgramName;     // file name of the executable without extension
  QString ProgramFile;     // full path of the executable
  QString DataDir;         // catalogues ("locale"), help and icons, trailing "/" (ProgramDataDir)
  QString SuiteConfigName; // the suite configuration file "Savorix.cfg"
  QString AppDataDir;      // the user's application-data (configuration) folder, trailing "/"
  QString AppPath;         // AppDataDir + "Savorix6/", not created here
  QString UserPath;        // the documents folder with a trailing "/", or empty
  QString ProgramFilesDir; // where programs are installed, trailing "/", or empty
  QString IniName;         // this program's settings file
  QString SvPath;          // the main backup program, or empty
  QString Language;        // two-letter code, or empty
  bool Portable = false;   // "portable" given on the command line
  TFileVersionInfo Info;   // about the running program
};
// The values of the running program. Set during start-up, read afterwards.
TSuiteLocations& Suite();

// The shared start-up before any window: program locations, the suite configuration file,
// the translation domains and the language. `programDomain` is the program's own catalogue.
void StartSuite(const TFileVersionInfo& self, const QString& programFile, const QStringList& args,
                const QString& programDomain, const QStringList& extraDomains);

// Where the program finds its catalogues, help pages and icons: beside it when a "locale" folder
// is there (the build tree, a portable copy), else the installation's data folder, which lies
// `dataFromBin` away from the program's folder ("../share/savora-tools"). Trailing "/".
QString ProgramDataDir(const QString& programDir, const QString& dataFromBin);
// The same for the running program, with the installation's layout of this build.
QString ProgramDataDir(const QString& programDir);

// Appends "/" unless the path is empty or already ends in one.
QString WithSlash(const QString& dir);
// Turns "\" of paths written on Windows into "/".
QString FromWindowsPath(const QString& path);
// Replaces each %NAME% by the environment variable NAME (left as it is when there is none).
QString ExpandEnvironment(const QString& text, const std::function<QString(const QString&)>& getenv);

// Special folders from the XDG folders of the user (UserFolders.h), with a trailing "/".
QString AppDataFolder();
QString DocumentsFolder();
QString ProgramFilesFolder();

// The base of the suite's settings folder: the registry value "IniPath" of the user, else
// `def`. A relative value lies below the application-data folder.
QString SettingsDirFromRegistry(const TRegistryStore& reg, const QString& appDataDir, const QString& def);

// Inputs and result of finding the suite configuration file from the command line.
struct TSuiteConfigInput {
  QString ConfigDir;   // "IniPath", defaulting to "Savorix6/"; relative is below AppDataDir
  QString ConfigName;  // "Savorix.cfg"; empty means ProgramName + ".cfg"
  QStringList Args;    // the command line without the program
  QString ProgramDir;
  QString ProgramName;
  QString AppDataDir;
  QString CurrentDir;
  std::function<QString(const QString&)> GetEnv;
};
struct TSuiteConfig {
  QString SuiteConfigName;
  QString Language; // from "lang", else empty
  bool Portable = false;
};
TSuiteConfig FindSuiteConfig(const TSuiteConfigInput& in);
// The language code: the command line's, else "LangID" of the configuration file, else the
// user's interface language; two lower-case letters or empty.
QString ChooseLanguage(const QString& fromCommandLine, const QString& suiteConfigName, const QString& uiLanguage);
// The two-letter code of the user's interface language (LANGUAGE, LC_MESSAGES, LANG).
QString UserInterfaceLanguage();

// The settings folder of a program: ProgramDir for portable use (from a USB drive or with the
// "portable" option), otherwise the registry's "IniPath" with AppPath as default. The planner
// always uses the registry rule.
struct TSettingsDirInput {
  QString AppPath;
  QString AppDataDir;
  QString ProgramDir;
  bool ProgramDirOnUsb = false;
  bool Portable = false;
  bool PlannerRule = false;
  QString RegistryIniPath; // raw "IniPath" value, may be empty
};
QString ChooseSettingsDir(const TSettingsDirInput& in);
// Creates the folder with its parents; on failure AppPath is used. What failed, with its
// cause, is added to `problems`.
QString EnsureSettingsDir(const QString& dir, const QString& appPath, QStringList* problems = nullptr);
// The settings file for `name` in `dir`: ".ini" is added to a name without a dot, an absolute
// name is used unchanged.
QString MakeIniName(const QString& dir, const QString& name);
// Copies an older settings file into place on a first start: from AppPath when the file was
// moved elsewhere, else from the previous generation's folder. Never overwrites an existing
// file. Returns true when `iniName` is the standard file itself.
bool MigrateSettingsFile(const QString& iniName, const QString& appPath, const QString& appDataDir);
// The log of a program beside its settings file.
QString LogFileName(const QString& iniName, const QString& programName);

// The settings folder, settings file and log of the running program, by the rules above;
// creates the folder and migrates an older settings file.
struct TProgramSettingsFiles {
  QString SettingsDir;
  QString IniName;
  QString LogName;
  // Why the settings may not be kept (no home folder, a folder that cannot be created, a file
  // that cannot be written), for the warnings at start; empty when nothing stands in the way.
  QStringList Problems;
};
TProgramSettingsFiles LocateProgramSettings(const TSuiteLocations& loc, const TRegistryStore& reg,
                                            const TUsbProbe& usb, bool plannerRule);
// The warnings at start about the settings file as read: one that could not be read, or one
// that is damaged, of which a copy is kept now (KeepDamagedCopy), named in the warning.
QStringList CheckSettingsFile(const TUnicodeIniFile& ini, const QDate& today);

// The folder of the backup task files: the main program's "JobDir" when it names an existing
// folder, else UserPath + "Savorix/".
QString DefaultJobDir(const QString& userPath);
QString MainProgramJobDir(const QString& settingsDir, const QString& userPath);

// The main backup program: in the current folder, in ProgramDir, or the registry's "Program"
// of the machine; empty when the file does not exist.
QString LocateMainProgram(const QString& currentDir, const QString& programDir, const TRegistryStore& reg);

// "Version 5.10.3" from "5.10.3.123": the build number is dropped, then at most n parts kept.
QString VersionText(const QString& fullVersion, int parts);
QString BitnessText();
// The lines of the about box.
QString AboutText(const TFileVersionInfo& self, const QDate& fileDate, const QString& mainProgramPath,
                  const QLocale& locale);

// Three-way comparison of two date-time texts of the locale; an unreadable text counts as 0.
int CompareDateStrings(const QString& a, const QString& b, const QLocale& locale);
