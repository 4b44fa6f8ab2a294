/*
 * svrestore-cli restores files from a backup on the command line, through the same restore run,
 * settings and log as SvRestore. Option callbacks record what the user typed in TGiven. Before
 * anything runs, the password is loaded and Settings layers these choices over the tool defaults
 * and an optional SvRestore.ini; Options then turns the result into TRestoreRunOptions. Execute
 * runs a TRestoreRun under a terminal owner with Ctrl-C handling, writes the log, and maps the
 * report to an exit code. The zip command first loads a listing and marks members by --select;
 * preview only scans and prints.
 */
#include "tools/svrestore-cli/SvRestoreCli.h"

#include "engine/PathUtils.h"
#include "filters/WildcardMatch.h"
#include "foundation/BuildInfo.h"
#include "foundation/IniFileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/RegistryStore.h"
#include "foundation/SvUtils.h"
#include "foundation/UsbProbe.h"
#include "restore/PreviewModel.h"
#include "restore/RestorePaths.h"
#include "restore/RestoreRun.h"
#include "restore/RestoreSelection.h"
#include "restore/RestoreSettings.h"
#include "restore/ScanMonitor.h"
#include "restore/ZipListing.h"
#include "restore/ZipSelectionTree.h"
#include "tools/common/ToolCommandLine.h"
#include "tools/common/ToolInterrupt.h"
#include "tools/common/ToolOutput.h"
#include "tools/common/ToolPassword.h"
#include "tools/svrestore-cli/TerminalOwner.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace {

// kTool starts every message written to `err` and names the tool in the usage text. kProgram is
// the program name used to find the default log and to write the program line of the log.
const QString kTool = QStringLiteral("svrestore-cli");
const QString kProgram = QStringLiteral("SvRestore");

// What the command line states; everything left out comes from --settings or the defaults.
struct TGiven {
  QString Dest;
  // Unset means "older": Options supplies that default, because the settings struct read here
  // carries no overwrite mode.
  std::optional<TOverwriteMode> Overwrite;
  // Replaces the settings file's DeltaTime only when given.
  std::optional<int> Tolerance;
  // Switches such as this one can only turn a setting on: Settings ORs them with the file's value,
  // so the command line cannot switch off what SvRestore.ini switches on.
  bool IgnoreDst = false;
  bool Protected = false;
  // NoSubDirs, NoGz and NoZip can only turn a setting off: Settings ANDs their negation with the
  // file's value.
  bool NoSubDirs = false;
  bool EmptyDirs = false;
  bool NoGz = false;
  bool NoZip = false;
  // The index of the chosen word in the order ignore, exclude, include, stored later as the
  // BakMode.
  std::optional<int> Bak;
  std::optional<QString> BakSuffix;
  // One day sets both BakDate and RestoreDate.
  std::optional<QDate> Date;
  std::optional<QString> DirMask;
  std::optional<QString> DriveId;
  std::optional<QString> Filter;
  std::optional<TFilterMode> FilterMode;
  bool Regex = false;
  bool CreationTime = false;
  bool Yes = false;
  QString Log;
  QString Settings;
  // Unset means a progress line is shown (value_or(true) in Execute and RestoreZip).
  std::optional<bool> Progress;
  bool PerDir = false;
  bool List = false;
  // Every mask is checked for validity as it is given; RestoreZip applies them in the order given.
  QStringList Select;
};

// Stops a preview's scan on a signal.
class TInterruptScan : public TScanMonitor {
public:
  // Holds a reference, so the TToolInterrupt must outlive this monitor. Preview declares it first
  // in the same scope.
  explicit TInterruptScan(TToolInterrupt& interrupt) : FInterrupt(interrupt) {}
  // Scan progress is ignored: preview prints nothing until the scan ends.
  void ScanProgress(const QString&, int) override {}
  // The scan polls this; it reports a stop as soon as the interrupt has recorded any signal.
  bool ScanStopped() override { return FInterrupt.Signal() != 0; }

private:
  TToolInterrupt& FInterrupt;
};

QString Absolute(const QString& path)
{
  // An empty path stays empty, so an unset --log or an empty operand is still recognisable.
  // Otherwise a relative path is taken from the current folder and cleaned, e.g. "../x" in /home/a
  // becomes /home/x.
  return path.isEmpty() ? path : QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// Built once per call of RunSvRestoreCli. The option callbacks capture `this` and fields of
// FGiven, so FCommandLine must not outlive the object; it cannot, being a member.
class TSvRestoreCli {
public:
  TSvRestoreCli(FILE* out, FILE* err);
  int Run(const QStringList& args);

private:
  void DeclareOptions();
  void DeclareCommands();
  bool Switch(const QString& name, const QString& shortName, const char* help, bool& flag);
  // The settings of the run: the defaults of this tool, over them --settings, over that the
  // command line. False (reported) when the settings file cannot be read.
  bool Settings(TRestoreSettings& s);
  bool Options(TRestoreMode mode, const QString& source, TRestoreRunOptions& o);
  int Restore(TRestoreMode mode, const QString& source, const QStringList& names);
  // Runs `o` with this tool as its owner, writes the log and reports.
  int Execute(const TRestoreRunOptions& o);
  int RestoreZip(const QString& path);
  int RestoreFiles(const QStringList& files);
  int Preview(const QStringList& operands);
  QString DefaultLog() const;
  int Fail(const QString& text, int code);

  FILE* FOut;
  FILE* FErr;
  // The password comes from --password-file or from this environment variable. Variable() also
  // names it in the usage text, and Text() is only meaningful after Load().
  TToolPassword FPassword{QStringLiteral("SVRESTORE_PASSWORD")};
  TToolCommandLine FCommandLine;
  TGiven FGiven;
};

TSvRestoreCli::TSvRestoreCli(FILE* out, FILE* err)
  : FOut(out), FErr(err),
    FCommandLine(kTool,
                 svTr("Usage: svrestore-cli files|dir|sched [OPTIONS] -d DEST SOURCE...\n"
                      "       svrestore-cli zip [OPTIONS] -d DEST ARCHIVE|MASK\n"
                      "       svrestore-cli preview dir|sched [OPTIONS] SOURCE"),
                 svTr("A restored file replaces an existing one only when it is complete and checked;\n"
                      "a failed, refused or stopped file leaves the existing one as it was.\n"
                      "Exit status:\n"
                      "  0  every file restored or deliberately not overwritten\n"
                      "  1  some files failed, or were skipped for lack of a password\n"
                      "  2  usage, source or destination error: nothing restored\n"
                      "  3  stopped by a signal (Ctrl-C, kill); the file in progress is not\n"
                      "     written, the counts so far are reported and the log is written\n"),
                 FPassword.Variable())
{
  DeclareOptions();
  DeclareCommands();
}

bool TSvRestoreCli::Switch(const QString& name, const QString& shortName, const char* help, bool& flag)
{
  // The lambda keeps a reference to `flag`, a field of FGiven, which lives exactly as long as
  // FCommandLine. `help` arrives untranslated (marked with N_) and is translated here.
  FCommandLine.Add({name, shortName, QString(), svTr(help), [&flag](const QString&, QString&) {
                      flag = true;
                      return true;
                    }});
  // Always true; no caller uses the value.
  return true;
}

void TSvRestoreCli::DeclareOptions()
{
  FCommandLine.Add({QStringLiteral("--dest"), QStringLiteral("-d"), QStringLiteral("DEST"),
                    svTr("the destination folder (a relative path is taken from the\ncurrent folder)"),
                    [this](const QString& v, QString& error) {
                      // The value is stored even when it is blank. A blank or whitespace-only DEST
                      // is then refused, while needsDest only catches a missing -d.
                      FGiven.Dest = v;
                      if (v.trimmed().isEmpty())
                        error = svTr("Please select an existing destination directory or enter an absolute path");
                      return error.isEmpty();
                    }});
  FCommandLine.Add(
    {QStringLiteral("--overwrite"), QString(), QStringLiteral("always|never|older"),
     svTr("existing files: replace always, never, or when older than\nthe restored file (default older)"),
     [this](const QString& v, QString& error) {
       // Kept in the order of the choice list, so the index ChoiceOption returns picks the mode
       // directly: "never" gives index 1 and so omNever.
       static const TOverwriteMode modes[] = {omAlways, omNever, omOlder};
       int i = 0;
       if (!ChoiceOption(v, {QStringLiteral("always"), QStringLiteral("never"), QStringLiteral("older")}, i))
         error = SvFormat("--overwrite takes always, never or older, not \"%s\"", {v});
       else
         FGiven.Overwrite = modes[i];
       return error.isEmpty();
     }});
  FCommandLine.Add(
    {QStringLiteral("--tolerance"), QString(), QStringLiteral("SECONDS"),
     svTr("older: the restored file must be newer by more than this\n(default 2)"),
     [this](const QString& v, QString& error) {
       int n = 0;
       // Accepts only whole numbers within kMinDeltaTime..kMaxDeltaTime; anything else becomes a
       // usage error quoting both bounds.
       if (!IntOption(v, kMinDeltaTime, kMaxDeltaTime, n))
         error = SvFormat("--tolerance takes a number from %d to %d, not \"%s\"", {kMinDeltaTime, kMaxDeltaTime, v});
       else
         FGiven.Tolerance = n;
       return error.isEmpty();
     }});
  Switch(QStringLiteral("--ignore-dst"), QString(),
         N_("older: a file newer by one hour (within the tolerance) counts\nas equal (winter/summer time)"),
         FGiven.IgnoreDst);
  Switch(QStringLiteral("--protected"), QString(), N_("replace write-protected files too"), FGiven.Protected);
  Switch(QStringLiteral("--no-subdirs"), QString(), N_("dir: only the folder itself"), FGiven.NoSubDirs);
  Switch(QStringLiteral("--empty-dirs"), QString(),
         N_("keep empty folders (default: folders this run made and left\nempty are removed)"), FGiven.EmptyDirs);
  Switch(QStringLiteral("--no-gz"), QString(), N_("keep .gz and .gze files as they are"), FGiven.NoGz);
  Switch(QStringLiteral("--no-zip"), QString(), N_("keep one-file zip backups as they are"), FGiven.NoZip);
  FCommandLine.Add(
    {QStringLiteral("--bak"), QString(), QStringLiteral("ignore|exclude|include"),
     svTr("dir: security copies are ordinary files (default), left\n"
          "out, or the latest version up to --date is restored"),
     [this](const QString& v, QString& error) {
       // In the order of TBakMode.
       int i = 0;
       if (!ChoiceOption(v, {QStringLiteral("ignore"), QStringLiteral("exclude"), QStringLiteral("include")}, i))
         error = SvFormat("--bak takes ignore, exclude or include, not \"%s\"", {v});
       else
         FGiven.Bak = i;
       return error.isEmpty();
     }});
  FCommandLine.Add({QStringLiteral("--bak-suffix"), QString(), QStringLiteral("TEXT"),
                    svTr("the suffix of security copies, # for the number\n(default bak-#)"),
                    [this](const QString& v, QString&) {
                      FGiven.BakSuffix = v;
                      return true;
                    }});
  FCommandLine.Add({QStringLiteral("--date"), QString(), QStringLiteral("YYYY-MM-DD"),
                    svTr("sched and --bak include: the latest day taken (default today)"),
                    [this](const QString& v, QString& error) {
                      // Only the ISO form is read; text that is not a real day gives an invalid
                      // QDate and is refused.
                      const QDate d = QDate::fromString(v, Qt::ISODate);
                      if (!d.isValid())
                        error = SvFormat("--date takes a day as YYYY-MM-DD, not \"%s\"", {v});
                      else
                        FGiven.Date = d;
                      return error.isEmpty();
                    }});
  FCommandLine.Add({QStringLiteral("--dir-mask"), QString(), QStringLiteral("MASK"),
                    svTr("sched: the folders of the runs (default *.*)"), [this](const QString& v, QString&) {
                      FGiven.DirMask = v;
                      return true;
                    }});
  FCommandLine.Add({QStringLiteral("--drive-id"), QString(), QStringLiteral("MASK"),
                    svTr("sched: the drive folders inside each run"), [this](const QString& v, QString&) {
                      FGiven.DriveId = v;
                      return true;
                    }});
  FCommandLine.Add({QStringLiteral("--filter"), QString(), QStringLiteral("TEXT"),
                    svTr("file name masks separated by \";\" (or with --regex an\nexpression)"),
                    [this](const QString& v, QString&) {
                      FGiven.Filter = v;
                      return true;
                    }});
  FCommandLine.Add({QStringLiteral("--filter-mode"), QString(), QStringLiteral("include|exclude"),
                    svTr("what --filter does with the names it matches (default include)"),
                    [this](const QString& v, QString& error) {
                      int i = 0;
                      if (!ChoiceOption(v, {QStringLiteral("include"), QStringLiteral("exclude")}, i))
                        error = SvFormat("--filter-mode takes include or exclude, not \"%s\"", {v});
                      else
                        FGiven.FilterMode = i == 0 ? fmInclude : fmExclude;
                      return error.isEmpty();
                    }});
  Switch(QStringLiteral("--regex"), QString(), N_("--filter is a regular expression"), FGiven.Regex);
  Switch(QStringLiteral("--creation-time"), QString(), N_("restore the creation time too"), FGiven.CreationTime);
  // The password option is declared by TToolPassword itself, so the file it names is read into
  // FPassword.
  FCommandLine.Add(FPassword.Option());
  Switch(QStringLiteral("--yes"), QString(),
         N_("answer yes to creating the destination, to a destination that\nis not empty and to starting"), FGiven.Yes);
  FCommandLine.Add({QStringLiteral("--log"), QString(), QStringLiteral("FILE"),
                    svTr("the restore log (default: the log SvRestore writes)"), [this](const QString& v, QString&) {
                      FGiven.Log = v;
                      return true;
                    }});
  FCommandLine.Add({QStringLiteral("--settings"), QString(), QStringLiteral("FILE"),
                    svTr("take every default from this SvRestore.ini"), [this](const QString& v, QString&) {
                      FGiven.Settings = v;
                      return true;
                    }});
  FCommandLine.Add({QStringLiteral("--quiet"), QStringLiteral("-q"), QString(), svTr("no progress line"),
                    [this](const QString&, QString&) {
                      FGiven.Progress = false;
                      return true;
                    }});
  FCommandLine.Add({QStringLiteral("--progress"), QString(), QString(),
                    svTr("a progress line on a terminal (the default)"), [this](const QString&, QString&) {
                      FGiven.Progress = true;
                      return true;
                    }});
  Switch(QStringLiteral("--per-dir"), QString(),
         N_("zip: the archives named by the mask in the folder and every\nfolder below it, one per backed-up folder"),
         FGiven.PerDir);
  FCommandLine.Add({QStringLiteral("--select"), QString(), QStringLiteral("GLOB"),
                    svTr("zip: restore the members that match (repeatable); a mask\n"
                         "without \"/\" is matched against the name, one with \"/\"\n"
                         "against the path (default: every member, with --per-dir\n"
                         "the newest version of each name in a folder)"),
                    [this](const QString& v, QString& error) {
                      // An invalid mask stops the command at parsing, before any archive is
                      // opened.
                      if (!TWildcardMask(v).IsValid())
                        error = SvFormat("--select \"%s\" is no valid mask", {v});
                      else
                        FGiven.Select << v;
                      return error.isEmpty();
                    }});
  Switch(QStringLiteral("--list"), QString(),
         N_("zip: print the listing with its marks instead of restoring:\n"
            "[x] all, [~] part, [ ] nothing selected"),
         FGiven.List);
  // The callback does nothing: Run answers --version before the command line is parsed.
  FCommandLine.Add({QStringLiteral("--version"), QString(), QString(), svTr("the version of this tool"),
                    [](const QString&, QString&) { return true; }});
}

void TSvRestoreCli::DeclareCommands()
{
  // The options every restoring command accepts. Preview gets a narrower list with no destination,
  // overwrite, log or yes, because it writes nothing.
  const QStringList common{"--dest",  "--overwrite", "--tolerance",     "--ignore-dst",    "--protected",
                           "--no-gz", "--no-zip",    "--creation-time", "--password-file", "--yes",
                           "--log",   "--settings",  "--quiet",         "--progress",      "--empty-dirs"};
  const QStringList scan{"--filter", "--filter-mode", "--regex"};
  const QStringList dir{"--no-subdirs", "--bak", "--bak-suffix", "--date"};
  const QStringList sched{"--date", "--dir-mask", "--drive-id"};
  // Returns the error text, or an empty string when the operands are fine. Checks run in order: a
  // missing -d comes first, then no source, then too many, so `dir -d X a b` reports "one source
  // only".
  auto needsDest = [this](const QStringList& operands, bool many) -> QString {
    if (FGiven.Dest.isEmpty())
      return svTr("a destination is needed: -d DEST");
    if (operands.isEmpty())
      return svTr("no source given");
    if (!many && operands.size() > 1)
      return svTr("one source only");
    return QString();
  };
  // Only `files` accepts many operands; RestoreFiles then demands that they share one folder or
  // one archive.
  FCommandLine.Add({QStringLiteral("files"), QStringLiteral("FILE..."),
                    svTr("restore the files named: of one folder, or paths inside one\n"
                         "zip archive (ARCHIVE.zip/inner/path)"),
                    common, [needsDest](const QStringList& ops) { return needsDest(ops, true); },
                    [this](const QStringList& ops) { return RestoreFiles(ops); }});
  FCommandLine.Add({QStringLiteral("dir"), QStringLiteral("SOURCE"),
                    svTr("restore a whole directory: a folder, or ARCHIVE.zip[/folder]"), common + scan + dir,
                    [needsDest](const QStringList& ops) { return needsDest(ops, false); },
                    [this](const QStringList& ops) { return Restore(rmDirs, Absolute(ops.value(0)), {}); }});
  FCommandLine.Add({QStringLiteral("sched"), QStringLiteral("SOURCE"),
                    svTr("restore the newest version of every file from the runs of a\nbackup schedule"),
                    common + scan + sched, [needsDest](const QStringList& ops) { return needsDest(ops, false); },
                    [this](const QStringList& ops) { return Restore(rmSched, Absolute(ops.value(0)), {}); }});
  FCommandLine.Add({QStringLiteral("zip"), QStringLiteral("ARCHIVE|MASK"),
                    svTr("restore members of a zip backup: one archive, or with --per-dir\n"
                         "the archives of a backup tree (MASK such as root/backup*.zip)"),
                    common + QStringList{"--per-dir", "--select", "--list"},
                    [this, needsDest](const QStringList& ops) {
                      // Listing writes nothing, so --list needs no destination, but it still takes
                      // exactly one archive or mask.
                      if (FGiven.List)
                        return ops.size() == 1 ? QString() : svTr("one source only");
                      return needsDest(ops, false);
                    },
                    [this](const QStringList& ops) { return RestoreZip(Absolute(ops.value(0))); }});
  FCommandLine.Add({QStringLiteral("preview"), QStringLiteral("dir|sched SOURCE"),
                    svTr("list what dir or sched would restore, one line per file:\n"
                         "name, size, time (UTC) and stored path, then the summary"),
                    QStringList{"--no-gz", "--no-zip", "--settings", "--password-file"} + scan + dir + sched,
                    [](const QStringList& ops) {
                      // operands[0] is the mode word and operands[1] the source; Preview relies on
                      // exactly these two.
                      if (ops.size() != 2 || (ops[0] != QLatin1String("dir") && ops[0] != QLatin1String("sched")))
                        return svTr("preview takes dir or sched and one source");
                      return QString();
                    },
                    [this](const QStringList& ops) { return Preview(ops); }});
}

// Prints "svrestore-cli: text" on `err` and hands back `code`, so callers can write `return
// Fail(...)`.
int TSvRestoreCli::Fail(const QString& text, int code)
{
  PrintText(FErr, kTool + QStringLiteral(": ") + text + QLatin1Char('\n'));
  return code;
}

bool TSvRestoreCli::Settings(TRestoreSettings& s)
{
  // Start from SvRestore's defaults, with no settings path and today as the date.
  s = DefaultRestoreSettings(QString(), QDate::currentDate());
  // Without a settings file: every form unpacked, a write-protected file kept.
  s.GzUnpack = s.ZipUnpack = true;
  s.ReadProtected = false;
  if (!FGiven.Settings.isEmpty()) {
    if (!QFileInfo(FGiven.Settings).isFile()) {
      Fail(SvFormat("The settings file \"%s\" does not exist.", {FGiven.Settings}), teUsage);
      return false;
    }
    const std::unique_ptr<TUnicodeIniFile> ini = TUnicodeIniFile::CreateForRead(FGiven.Settings);
    // A file that exists but cannot be loaded is a usage error, and nothing is restored.
    if (!ini->LoadError().isEmpty()) {
      Fail(ini->LoadError(), teUsage);
      return false;
    }
    // Problems inside the file are only reported; the run goes on with what ReadRestoreSettings
    // did take.
    if (const QString problem = ReadRestoreSettings(*ini, s); !problem.isEmpty())
      PrintText(FErr, kTool + QStringLiteral(": ") + problem + QLatin1Char('\n'));
  }
  const TGiven& g = FGiven;
  if (g.Tolerance)
    s.DeltaTime = *g.Tolerance;
  s.DstIgnore = s.DstIgnore || g.IgnoreDst;
  s.ReadProtected = s.ReadProtected || g.Protected;
  // Example: SubDirs true in the file plus --no-subdirs gives false. With the file's SubDirs
  // false, the command line has no way to turn it on.
  s.SubDirs = s.SubDirs && !g.NoSubDirs;
  s.EmptyDirs = s.EmptyDirs || g.EmptyDirs;
  s.GzUnpack = s.GzUnpack && !g.NoGz;
  s.ZipUnpack = s.ZipUnpack && !g.NoZip;
  s.CreationTime = s.CreationTime || g.CreationTime;
  if (g.Bak)
    s.BakMode = *g.Bak;
  if (g.BakSuffix)
    s.BakSuffix = *g.BakSuffix;
  // One --date moves both the latest security copy taken and the latest schedule day.
  if (g.Date)
    s.BakDate = s.RestoreDate = *g.Date;
  if (g.DirMask)
    s.SubDirMask = *g.DirMask;
  if (g.DriveId)
    s.DriveId = *g.DriveId;
  if (g.Regex)
    s.FileFilter.SetRegular(true);
  // An explicit --filter-mode wins, and it also applies to a filter that comes only from the
  // settings file. A --filter without it forces include, even when the file says exclude.
  if (g.FilterMode)
    s.FileFilter.SetMode(*g.FilterMode);
  else if (g.Filter)
    s.FileFilter.SetMode(fmInclude);
  if (g.Filter) {
    try {
      // The regular flag and the mode are set before the text. A text the filter rejects throws
      // EFilterError, which becomes a usage error.
      s.FileFilter.SetFilter(*g.Filter);
    } catch (const EFilterError& e) {
      Fail(SvFormat("--filter \"%s\": %s", {*g.Filter, QString::fromUtf8(e.what())}), teUsage);
      return false;
    }
  }
  return true;
}

bool TSvRestoreCli::Options(TRestoreMode mode, const QString& source, TRestoreRunOptions& o)
{
  // Settings reports its own failures, so a false result here needs no further message.
  TRestoreSettings s;
  if (!Settings(s))
    return false;
  o.Mode = mode;
  o.Source = source;
  o.Destination = Absolute(FGiven.Dest);
  o.Selection.Forms = {s.GzUnpack, s.ZipUnpack};
  o.Selection.Filter = s.FileFilter;
  o.Selection.SubDirs = s.SubDirs;
  o.Selection.BakMode = s.BakMode;
  o.Selection.BakSuffix = s.BakSuffix;
  o.Selection.BakDate = s.BakDate;
  o.Selection.SubDirMask = s.SubDirMask;
  o.Selection.DriveId = s.DriveId;
  o.Selection.RestoreDate = s.RestoreDate;
  // Requires FPassword.Load() to have run; Restore, RestoreZip and Preview each call it before
  // Options.
  o.Selection.Password = FPassword.Text();
  // The overwrite mode comes only from the command line (default older); tolerance, DST handling
  // and protected files come from the merged settings.
  o.Overwrite = {FGiven.Overwrite.value_or(omOlder), s.DeltaTime, s.DstIgnore, s.ReadProtected};
  o.CreationTime = s.CreationTime;
  // The archive-bit reset has no command-line option; only SvRestore.ini or the defaults decide
  // it.
  o.ResetArchive = s.ArchiveBit;
  o.KeepEmptyDirs = s.EmptyDirs;
  o.PasswordCodePage = s.PasswordCodePage;
  o.ProgramLine = RestoreProgramLine(kProgram, QStringLiteral(SV_VERSION));
  return true;
}

QString TSvRestoreCli::DefaultLog() const
{
  // Builds the same locations SvRestore uses, so the default log is the file SvRestore itself
  // would write.
  TSuiteLocations loc;
  loc.ProgramDir = WithSlash(QCoreApplication::applicationDirPath());
  loc.ProgramName = kProgram;
  loc.AppDataDir = AppDataFolder();
  loc.AppPath = loc.AppDataDir + QStringLiteral("Savorix6/");
  return LocateProgramSettings(loc, TRegistryStore::System(), TUsbProbe(), false).LogName;
}

int TSvRestoreCli::RestoreFiles(const QStringList& files)
{
  // The run restores names of one folder, or paths inside one archive. A file is inside an
  // archive when its folder is.
  QString source;
  // Taken from the first file only; every later file must match it.
  bool inZip = false;
  QStringList names;
  for (const QString& file : files) {
    const QString path = Absolute(file);
    // The file's folder is split, not the file itself, so a path counts as inside an archive when
    // its folder is.
    const TZipPath zip = SplitZipPath(FolderPart(path));
    const QString folder = zip.InsideZip() ? zip.Archive : FolderPart(path);
    if (names.isEmpty()) {
      source = folder;
      inZip = zip.InsideZip();
    } else if (folder != source || zip.InsideZip() != inZip) {
      return Fail(svTr("files: all files must lie in one folder, or inside one zip archive"), teUsage);
    }
    // Inside an archive the name keeps its inner folder, so each name is a path within the
    // archive.
    names << (inZip ? AddPath(zip.Inner, NamePart(path)) : NamePart(path));
  }
  return Restore(rmFiles, source, names);
}

int TSvRestoreCli::Restore(TRestoreMode mode, const QString& source, const QStringList& names)
{
  QString error;
  // A password file that cannot be read stops the command before any settings are read or anything
  // is restored.
  if (!FPassword.Load(error))
    return Fail(error, teUsage);
  TRestoreRunOptions o;
  if (!Options(mode, source, o))
    return teUsage;
  o.Names = names;
  return Execute(o);
}

int TSvRestoreCli::Execute(const TRestoreRunOptions& o)
{
  QString error;
  // The log name is fixed before the run. A given --log is made absolute against the current
  // folder.
  const QString logName = FGiven.Log.isEmpty() ? DefaultLog() : Absolute(FGiven.Log);
  // Answers the run's questions on the terminal (or with yes under --yes), shows progress, and
  // records which question was declined.
  TTerminalOwner owner(FPassword, FGiven.Yes, FGiven.Progress.value_or(true), FErr);
  TRestoreRun run(o, owner, owner);
  TRestoreReport r;
  {
    TToolInterrupt interrupt;
    // While the run executes, a signal calls Stop on it. The callback is removed before `run`
    // stops being used, so a later signal cannot reach it.
    interrupt.WatchStop([&run] { run.Stop(); });
    r = run.Execute();
    interrupt.WatchStop({});
    // A signal counts as a stop even if the run finished without reporting one.
    r.Stopped = r.Stopped || interrupt.Signal() != 0;
  }
  // Clears the progress line so the messages below start on a clean line.
  owner.ClearLine();
  // The log is written before the report is judged, so refused, declined and stopped runs leave a
  // log too.
  const bool logged = WriteRestoreLog(logName, run.Log(), error);
  if (!logged)
    PrintText(FErr, kTool + QStringLiteral(": ") + error + QLatin1Char('\n'));
  switch (r.Kind) {
  case TRestoreReport::rkRefused:
    // Refusals arrive as multi-line text with Windows line ends; they are joined into one line.
    return Fail(QString(r.Message).replace(QStringLiteral("\r\n"), QStringLiteral(" ")), teUsage);
  case TRestoreReport::rkDeclined:
    // A signal during the opening questions ends as a stop, not as "not answered".
    if (r.Stopped)
      return Fail(svTr("stopped before the restore began"), kCliStopped);
    return Fail(SvFormat("not started: \"%s\" was not answered with yes (--yes answers it)", {owner.Declined()}),
                teUsage);
  case TRestoreReport::rkInformation:
  case TRestoreReport::rkDetail:
    break;
  }
  // ErrorList holds pairs: a name, then its text, whose first two characters are dropped. An odd
  // entry left over at the end is not printed.
  for (qsizetype i = 0; i + 1 < r.ErrorList.size(); i += 2)
    PrintText(FErr, kTool + QStringLiteral(": ") + r.ErrorList[i] + QStringLiteral(":") + r.ErrorList[i + 1].mid(2) +
                      QLatin1Char('\n'));
  PrintText(FOut, r.Message + QLatin1Char('\n'));
  if (r.Stopped)
    return Fail(svTr("stopped; the file in progress was not written"), kCliStopped);
  // A stop takes precedence over failures (exit 3 before 1). A log that could not be written
  // counts as a failure even when every file was restored.
  if (r.Errors || r.Skipped || !logged)
    return teFailed;
  return teOk;
}

QString MarkText(int mark)
{
  // Any mark other than all or part prints as nothing selected.
  return mark == TZipSelectionTree::mkAll    ? QStringLiteral("[x]")
         : mark == TZipSelectionTree::mkPart ? QStringLiteral("[~]")
                                             : QStringLiteral("[ ]");
}

// One line per folder (its mark, its path and counts) and per file (its mark, restored path,
// size and time in UTC); error entries go to `err`.
void PrintListing(FILE* out, FILE* err, const TFileTransferList& list, const TZipSelectionTree& tree)
{
  QString text;
  for (int i = 0; i < list.Count(); ++i) {
    const TFileTransferInfo& e = list.Item(i);
    // Error entries go only to `err`, but they still make --list exit with 1 (see RestoreZip).
    if (e.FType == ftError) {
      PrintText(err, kTool + QStringLiteral(": ") + list.Text(i) + QLatin1Char('\n'));
    } else if (e.FType == ftZipName) {
      // An archive's name is printed indented, without a mark.
      text += QStringLiteral("    ") + e.FSource + QLatin1Char('\n');
    } else if (e.IsDirLike(true) && tree.NodeOf(i) >= 0) {
      const int node = tree.NodeOf(i);
      const QString path = tree.Path(node);
      text += MarkText(tree.Mark(node)) + QLatin1Char('\t') + (path.isEmpty() ? QStringLiteral(".") : path) +
              QStringLiteral("/\t") + tree.Text(node) + QLatin1Char('\n');
    } else if (e.IsFileLike()) {
      // Files carry only [x] or [ ]: a partial mark exists only for folders. The size is USize,
      // and the time is in whole UTC seconds.
      text += (e.IsSelected ? QStringLiteral("[x]") : QStringLiteral("[ ]")) + QLatin1Char('\t') + e.FDest +
              QLatin1Char('\t') + QString::number(e.USize) + QLatin1Char('\t') +
              QDateTime::fromSecsSinceEpoch(e.FTimeStamp.Sec, Qt::UTC).toString(Qt::ISODate) + QLatin1Char('\n');
    }
  }
  // The tree's counts close the listing.
  PrintText(out, text + tree.CountText() + QLatin1Char('\n'));
}

int TSvRestoreCli::RestoreZip(const QString& path)
{
  QString error;
  if (!FPassword.Load(error))
    return Fail(error, teUsage);
  TRestoreRunOptions o;
  // Zip members are restored in directory mode; the archive, or the mask with --per-dir, is the
  // source.
  if (!Options(rmDirs, path, o))
    return teUsage;
  TFileTransferList list;
  TZipListingResult loaded;
  {
    // The listing has an owner of its own: the run's first password question is no retry of it.
    TTerminalOwner owner(FPassword, FGiven.Yes, FGiven.Progress.value_or(true), FErr);
    TZipListing listing(owner, owner);
    TToolInterrupt interrupt;
    // A signal while loading stops the listing, which then reports Cancelled.
    interrupt.WatchStop([&listing] { listing.Stop(); });
    loaded = listing.Load(path, FGiven.PerDir, list);
    interrupt.WatchStop({});
    owner.ClearLine();
  }
  // The checks come in order: a load failure, then a refused password, then a stop. Each one ends
  // the command before anything is written.
  if (!loaded.Failure.isEmpty())
    return Fail(QString(loaded.Failure).replace(QStringLiteral("\r\n"), QStringLiteral(" ")), teUsage);
  if (loaded.PasswordCancelled)
    return Fail(SvFormat("the names in \"%s\" are encrypted and no fitting password was given", {path}), teUsage);
  if (loaded.Cancelled)
    return Fail(svTr("stopped before the restore began"), kCliStopped);
  // The tree reads `list` and keeps the same empty-folder choice as the run.
  TZipSelectionTree tree(list, o.KeepEmptyDirs);
  if (!FGiven.Select.isEmpty()) {
    std::vector<TWildcardMask> masks;
    for (const QString& g : std::as_const(FGiven.Select))
      masks.emplace_back(g);
    // With --select, nothing stays selected except the files a mask matches; folders follow from
    // their files.
    tree.SelectAll(false);
    for (int i = 0; i < list.Count(); ++i) {
      const TFileTransferInfo& e = list.Item(i);
      if (!e.IsFileLike())
        continue;
      for (size_t m = 0; m < masks.size(); ++m)
        if (masks[m].Matches(FGiven.Select[qsizetype(m)].contains(QLatin1Char('/')) ? e.FDest : e.FName)) {
          tree.SetFileSelected(i, true);
          break;
        }
    }
  }
  // --list prints and stops. It exits with 1 only when the listing holds an error entry.
  if (FGiven.List) {
    PrintListing(FOut, FErr, list, tree);
    bool errors = false;
    for (int i = 0; i < list.Count() && !errors; ++i)
      errors = list.Type(i) == ftError;
    return errors ? teFailed : teOk;
  }
  // The run takes the listing by address. `list` stays on this stack frame until Execute returns.
  o.ZipListing = &list;
  if (!loaded.Password.isEmpty())
    o.Selection.Password = loaded.Password;
  return Execute(o);
}

int TSvRestoreCli::Preview(const QStringList& operands)
{
  QString error;
  if (!FPassword.Load(error))
    return Fail(error, teUsage);
  const bool sched = operands[0] == QLatin1String("sched");
  TRestoreRunOptions o;
  // Preview uses the same settings and password as a restore but needs no destination.
  if (!Options(sched ? rmSched : rmDirs, Absolute(operands[1]), o))
    return teUsage;
  TToolInterrupt interrupt;
  TInterruptScan monitor(interrupt);
  const TRestoreSelection sel =
    sched ? SelectFromSchedule(o.Source, o.Selection, monitor) : SelectWholeDirectory(o.Source, o.Selection, monitor);
  if (!sel.Failure.isEmpty())
    return Fail(QString(sel.Failure).replace(QStringLiteral("\r\n"), QStringLiteral(" ")), teUsage);
  // A stop during the scan exits with the stop code and prints nothing.
  if (sel.Cancelled)
    return kCliStopped;
  const TZipPath zip = SplitZipPath(o.Source);
  QStringList lines;
  for (const TSelectedFolder& f : sel.Folders) {
    for (const TFileCopyList::TEntry& e : f.Files) {
      // The stored column depends on the source. For a schedule it is the entry's own source.
      // Inside a zip it is "archive:" followed by the member. Otherwise it is the source folder,
      // then the folder within it, then the stored name.
      const QString stored = sched             ? e.Info.Source
                             : zip.InsideZip() ? zip.Archive + QLatin1Char(':') + e.Info.Source
                                               : AddPath(AddPath(WithoutSlash(o.Source), f.Path), e.Info.Source);
      lines << QStringLiteral("%1\t%2\t%3\t%4")
                 .arg(AddPath(f.Path, e.Name))
                 .arg(e.Info.FSize)
                 .arg(QDateTime::fromSecsSinceEpoch(e.Info.FTimeStamp.Sec, Qt::UTC).toString(Qt::ISODate), stored);
    }
  }
  // Sorting the whole lines orders the output by restored path, the first column, whatever order
  // the scan found them in.
  lines.sort();
  // Only notes marked as errors are printed, on `err`; other notes are left out.
  for (const TSelectionNote& n : sel.Notes)
    if (n.Error)
      PrintText(FErr, kTool + QStringLiteral(": ") + n.Path + QStringLiteral(": ") + n.Text + QLatin1Char('\n'));
  // The newline is added only when there are lines, so an empty preview prints only the summary.
  PrintText(FOut, lines.join(QLatin1Char('\n')) + (lines.isEmpty() ? QString() : QStringLiteral("\n")));
  // The restore date enters the summary only for a schedule.
  PrintText(FOut, PreviewSummary(sel, sched ? o.Selection.RestoreDate : QDate()) + QLatin1Char('\n'));
  // Exit 1 when the selection counted errors, even though every readable file was listed.
  return sel.ErrorCount() ? teFailed : teOk;
}

int TSvRestoreCli::Run(const QStringList& args)
{
  // Only arguments before "--" are options; a "--version" after it is an operand.
  const qsizetype end = args.indexOf(QStringLiteral("--"));
  const QStringList options = end < 0 ? args : args.mid(0, end);
  // --version is answered before parsing, so it works even next to missing or invalid options.
  if (options.contains(QStringLiteral("--version"))) {
    PrintText(FOut, kTool + QLatin1Char(' ') + VersionText(QStringLiteral(SV_VERSION), 4) + QLatin1Char('\n'));
    return teOk;
  }
  return FCommandLine.Run(args, FOut, FErr);
}

} // namespace

int RunSvRestoreCli(const QStringList& args, FILE* out, FILE* err)
{
  // A fresh object per call, so FGiven starts empty and no choice carries over between calls.
  TSvRestoreCli cli(out, err);
  return cli.Run(args);
}
