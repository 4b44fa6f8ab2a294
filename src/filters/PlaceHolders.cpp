/*
 * Static tables list each dialog page's placeholders in the order they are offered, and
 * PlaceholderTable hands them out as spans; two slice functions take fixed leading counts of the
 * post-run and log tables, so the order of those tables matters. ExpandPlaceholders scans a text
 * from one "%" to the next, replacing names found in a value map, keeping deferred ones and
 * rejecting other names that IsTablePlaceholder finds in the tables. PathPlaceholderValues builds
 * that map from the user folders, the login name and the host name, and ExpandPathPlaceholders
 * joins the two.
 */
#include "filters/PlaceHolders.h"

#include "foundation/LangUtils.h"
#include "foundation/SvUtils.h"
#include "foundation/UserFolders.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <algorithm>

namespace {
// The twelve date placeholders, shared by the date page and the portable-device page.
#define SV_DATE_ENTRIES                                                                                                \
  {"%date%", N_("Date (e.g. 2010-12-04)")}, {"%yaw%", N_("Year and week (e.g. 2009-53)")},                             \
      {"%dow%", N_("Short day of the week (e.g. Mon,Tue)")}, {"%ldow%", N_("Long day of the week (e.g. Monday)")},     \
      {"%dnw%", N_("Number of day of week (Monday = 1)")}, {"%day%", N_("Day of year (001 .. 365)")},                 \
      {"%week%", N_("Week of year (01 .. 53)")}, {"%dom%", N_("Day of month (01 .. 31)")},                             \
      {"%wom%", N_("Week of month (1 .. 6)")}, {"%month%", N_("Month of year (01 .. 12)")},                            \
      {"%lmonth%", N_("Name of month (e.g. January)")}, {"%year%", N_("Year (e.g. 2010)")}

// The user and computer entries have no meaning text, so the dialog does not offer them, yet they
// still count as table placeholders when a text is expanded.
const TPlaceholderEntry kDate[] = {SV_DATE_ENTRIES, {"%user%", nullptr}, {"%computer%", nullptr}};

// The alternating entries mark their cycle with "?" and carry the largest cycle length;
// IsTablePlaceholder accepts one or more digits in place of the "?".
const TPlaceholderEntry kTime[] = {
    {"%time%", N_("Time (000000 .. 235959)")},
    {"%hour%", N_("Hour (00 .. 23)")},
    {"%minute%", N_("Minute (00 .. 59)")},
    {"%d#?%", N_("Alternating days:"), 366},
    {"%w#?%", N_("Alternating weeks:"), 53},
    {"%m#?%", N_("Alternating months:"), 12},
    {"%v#?%", N_("Alternating versions:"), 99},
    {"%username%", N_("User name")},
    {"%computername%", N_("Computer name")},
    {"%volume%", N_("Volume name of source")},
    {"%mode%", N_("Backup mode")},
};

const TPlaceholderEntry kFolder[] = {
    {"%perspath%", N_("My Documents")},
    {"%apppath%", N_("Application data")},
    {"%profile%", N_("User profile")},
    {"%desktop%", N_("Desktop")},
    {"%favorites%", N_("Favorites")},
    {"%progfiles%", N_("Program files")},
    {"%progpath%", N_("Savora path")},
    {"%username%", N_("User name")},
    {"%computername%", N_("Computer name")},
    {"%user%", nullptr},
    {"%computer%", nullptr},
};

const TPlaceholderEntry kSystem[] = {
    {"%appdata%", N_("User application data")},
    {"%localappdata%", N_("User local application data")},
    {"%allusersprofile%", N_("All users profile")},
    {"%public%", N_("Public files")},
    {"%programfiles%", N_("Program files")},
    {"%commonprogramfiles%", N_("Common program files")},
    {"%programfiles(x86)%", N_("Program files (x86)")},
    {"%commonprogramfiles(x86)%", N_("Common program files (x86)")},
    {"%programdata%", N_("Program data")},
    {"%userprofile%", nullptr},
};

const TPlaceholderEntry kMail[] = {
    {"%taskname%", N_("Task name")},
    {"%username%", N_("User name")},
    {"%computername%", N_("Computer name")},
    {"%start%", N_("Start time of action")},
    {"%end%", N_("End time of action")},
    {"%duration%", N_("Duration of action")},
    {"%status%", N_("Status of action")},
    {"%computer%", nullptr},
};

// PreExPlaceholders takes the first eight entries, so an entry inserted above %logfile% would push
// %password% out of the pre-run list.
const TPlaceholderEntry kPostEx[] = {
    {"%taskname%", N_("Filename of task")},
    {"%dest%", N_("Destination path")},
    {"%zipname%", N_("Name of zip archive")},
    {"%sysdir%", N_("System directory")},
    {"%taskdir%", N_("Backup task path")},
    {"%progpath%", N_("Savora path")},
    {"%username%", N_("User name")},
    {"%password%", N_("Password")},
    {"%logfile%", N_("Log file")},
    {"%status%", N_("Backup status")},
};

// OtherLogPlaceholders takes the first seven entries, up to %computername%; an entry inserted
// above that point shifts which ones the other logs offer.
const TPlaceholderEntry kBuLog[] = {
    {"%date%", N_("Date (e.g. 2010-12-04)")},
    {"%time%", N_("Time (000000 .. 235959)")},
    {"%yaw%", N_("Year and week (e.g. 2009-53)")},
    {"%yam%", N_("Year and month (e.g. 2019-07)")},
    {"%year%", N_("Year (e.g. 2010)")},
    {"%username%", N_("User name")},
    {"%computername%", N_("Computer name")},
    {"%dest%", N_("Destination path")},
    {"%drive%", N_("Drive of destination")},
    {"%volume%", N_("Volume name of destination")},
};

// The device entry comes first and the date entries follow; unlike kDate, this page has no hidden
// %user% or %computer% entries.
const TPlaceholderEntry kPortable[] = {{"%device%", N_("Device name")}, SV_DATE_ENTRIES};
#undef SV_DATE_ENTRIES

bool IsSeparator(QChar c)
{
  return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// Strips every trailing "/" or "\" but keeps a lone root: "/home/a//" becomes "/home/a", while "/"
// stays "/".
QString NoTrailingSeparator(QString dir)
{
  while (dir.size() > 1 && IsSeparator(dir.back()))
    dir.chop(1);
  return dir;
}

// An empty folder yields no value and the reason; `missing` is passed untranslated and svTr
// translates it here.
TPhValue Folder(const QString& dir, const char* missing)
{
  if (dir.isEmpty())
    return {QString(), svTr(missing)};
  return {NoTrailingSeparator(dir), QString()};
}

TPhValue Location(TUserFolder folder, const char* missing)
{
  return Folder(UserFolder(folder), missing);
}

// Configuration shared by all users: the first system entry of the XDG configuration folders.
QString CommonAppDataFolder()
{
  return SystemConfigFolders().value(0);
}
} // namespace

std::span<const TPlaceholderEntry> PlaceholderTable(TPhTable table)
{
  switch (table) {
  case phDate:
    return kDate;
  case phTime:
    return kTime;
  case phFolder:
    return kFolder;
  case phSystem:
    return kSystem;
  case phMail:
    return kMail;
  case phPostEx:
    return kPostEx;
  case phBuLog:
    return kBuLog;
  case phPortable:
    return kPortable;
  }
  return {};
}

namespace {
// Whether `ph` (lower case, with its "%" characters) stands in one of the tables; the "?" of an
// alternating placeholder stands for the cycle length the dialog filled in ("%w#4%").
bool IsTablePlaceholder(const QString& ph)
{
  // Iterates the enumerators from phDate to phPortable as integers, so a table is searched only
  // while its enumerator lies within that range.
  for (int t = phDate; t <= phPortable; ++t)
    for (const TPlaceholderEntry& e : PlaceholderTable(TPhTable(t))) {
      const QLatin1String name(e.Name);
      if (ph == name)
        return true;
      // Example: "%w#?%" has its "?" at 3; the key "%w#14%" starts with "%w#" and ends with "%",
      // and its digits are mid(3, 6 - 5 + 1) = "14", so it counts; "%w#%" is shorter than the name
      // and is skipped.
      const qsizetype cycle = name.indexOf(QLatin1Char('?'));
      if (cycle < 0 || ph.size() < name.size() || !ph.startsWith(name.left(cycle)) || !ph.endsWith(name.mid(cycle + 1)))
        continue;
      const QStringView digits = QStringView(ph).mid(cycle, ph.size() - name.size() + 1);
      if (std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
        return true;
    }
  return false;
}
} // namespace

std::span<const TPlaceholderEntry> PreExPlaceholders()
{
  return std::span<const TPlaceholderEntry>(kPostEx).first(8);
}

std::span<const TPlaceholderEntry> OtherLogPlaceholders()
{
  return std::span<const TPlaceholderEntry>(kBuLog).first(7);
}

TPhExpansion ExpandPlaceholders(const QString& text, const TPhValues& values, const QStringList& later)
{
  TPhExpansion r;
  QString& out = r.Text;
  qsizetype pos = 0;
  qsizetype open = text.indexOf(QLatin1Char('%'));
  while (open >= 0) {
    const qsizetype close = text.indexOf(QLatin1Char('%'), open + 1);
    // A lone trailing "%" has no partner: the loop ends and the rest of the text is copied
    // unchanged.
    if (close < 0)
      break;
    const QString ph = text.mid(open, close - open + 1);
    const QString key = ph.toLower();
    const auto it = values.constFind(key);
    // A later placeholder is kept only when `values` lacks it, so a key in both is replaced; the
    // check ignores case because the entries of `later` need not be lower case.
    const bool deferred = it == values.cend() && later.contains(key, Qt::CaseInsensitive);
    if (it == values.cend() && !deferred && !IsTablePlaceholder(key)) {
      // No placeholder of the suite ("my%20file%20name.ini", "50%off%sale"): kept as written,
      // and its closing "%" may open the next one.
      out += QStringView(text).mid(pos, close - pos);
      // Example "50%off%sale": "%off%" is unknown, so "50%off" is copied and the scan restarts at
      // the second "%", which finds no partner; the final copy adds "%sale".
      pos = open = close;
      continue;
    }
    out += QStringView(text).mid(pos, open - pos);
    if (deferred) {
      out += ph;
    } else if (it == values.cend()) {
      // The error stops the scan at once; Text then holds only what was expanded before this
      // placeholder.
      r.Placeholder = ph;
      r.Error = SvFormat("The placeholder %s cannot be used in \"%s\"", {ph, text});
      return r;
    } else if (it->Value.isEmpty()) {
      r.Placeholder = ph;
      r.Error = SvFormat("The placeholder %s has no value on this computer: %s", {ph, it->Missing});
      return r;
    } else {
      out += it->Value;
    }
    pos = close + 1;
    open = text.indexOf(QLatin1Char('%'), pos);
  }
  out += QStringView(text).mid(pos);
  return r;
}

// Queries every folder anew on each call. Several keys share one value, so %progfiles%,
// %programfiles% and %programfiles(x86)% always expand alike, while %favorites% and both
// common-program-files keys carry only a reason and fail any text that uses them.
TPhValues PathPlaceholderValues()
{
  const char* noFolder = N_("the folder could not be determined");
  const TPhValue appData = Folder(AppDataFolder(), noFolder);
  const TPhValue profile = Folder(HomeFolder(), noFolder);
  const TPhValue progFiles = Folder(ProgramFilesFolder(), N_("there is no folder for installed programs"));
  const TPhValue commonFiles = {QString(), svTr("this system has no folder for common program files")};
  const TPhValue commonAppData = Folder(CommonAppDataFolder(), N_("there is no configuration folder for all users"));
  // With no program folder configured for the suite, the folder of the running executable is used.
  QString progDir = Suite().ProgramDir;
  if (progDir.isEmpty())
    progDir = QCoreApplication::applicationDirPath();
  // User and host bypass Folder, so they keep any trailing separator; an empty login name leaves
  // only the reason.
  const TPhValue user = {LoginName(), svTr("the user name is not known")};
  const TPhValue host = {QSysInfo::machineHostName(), svTr("the computer name is not known")};

  return {
      {QStringLiteral("%perspath%"), Folder(DocumentsFolder(), noFolder)},
      {QStringLiteral("%apppath%"), appData},
      {QStringLiteral("%profile%"), profile},
      {QStringLiteral("%desktop%"), Location(TUserFolder::ufDesktop, noFolder)},
      {QStringLiteral("%favorites%"), {QString(), svTr("this system has no favorites folder")}},
      {QStringLiteral("%progfiles%"), progFiles},
      {QStringLiteral("%progpath%"), Folder(progDir, noFolder)},
      {QStringLiteral("%username%"), user},
      {QStringLiteral("%computername%"), host},
      // Listed beside the two above without a value of their own; the same values serve
      // better than an empty path part.
      {QStringLiteral("%user%"), user},
      {QStringLiteral("%computer%"), host},
      {QStringLiteral("%appdata%"), appData},
      {QStringLiteral("%localappdata%"), Location(TUserFolder::ufData, noFolder)},
      {QStringLiteral("%allusersprofile%"), commonAppData},
      {QStringLiteral("%public%"), Location(TUserFolder::ufPublicShare, noFolder)},
      {QStringLiteral("%programfiles%"), progFiles},
      {QStringLiteral("%commonprogramfiles%"), commonFiles},
      {QStringLiteral("%programfiles(x86)%"), progFiles},
      {QStringLiteral("%commonprogramfiles(x86)%"), commonFiles},
      {QStringLiteral("%programdata%"), commonAppData},
      {QStringLiteral("%userprofile%"), profile},
  };
}

TPhExpansion ExpandPathPlaceholders(const QString& text, const QStringList& later)
{
  // A text without "%" is returned at once, sparing the folder queries that building the value map
  // would make.
  if (!text.contains(QLatin1Char('%')))
    return {text, QString(), QString()};
  return ExpandPlaceholders(text, PathPlaceholderValues(), later);
}

QString PathBeforePlaceholders(const QString& path)
{
  const qsizetype first = path.indexOf(QLatin1Char('%'));
  if (first < 0)
    return path;
  // Walks back from the first "%" to just after the nearest separator: in "/data/x%d%/y" the first
  // "%" is at 7, and the result is "/data/".
  qsizetype end = first;
  while (end > 0 && !IsSeparator(path.at(end - 1)))
    --end;
  return path.left(end);
}
