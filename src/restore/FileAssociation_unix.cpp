/*
 * Makes the restore program the current user's handler for the suite's backup file types on a
 * freedesktop desktop, and takes that back. Set() writes the MIME package from the program's
 * resources, writes the desktop entry unless a foreign one has the name, puts the entry first in
 * the user's common "mimeapps.list", runs the database tools, and then asks DefaultFor() whether a
 * list read earlier still overrides it. Remove() takes the entry out of those lists and deletes
 * only the entry that carries the marker key, along with the package. Every step after
 * PlacesKnown() runs even when an earlier one failed; each failure goes into the returned
 * TAssocOutcome as an error, and each setting that still decides elsewhere goes in as a note.
 */
#include "restore/FileAssociation.h"

#include "foundation/DesktopEntry.h"
#include "foundation/LangUtils.h"
#include "foundation/SaveFile.h"
#include "foundation/UserFolders.h"
#include "restore/MimeAppsList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {
// The entry's file name is also the id written into the lists, and Remove() and DefaultFor()
// compare against it.
const QString kDesktopId = QStringLiteral("SvRestore.desktop");
const QString kMimePackage = QStringLiteral("savora-tools.xml");
// Marks the desktop entry as written by this program, so that taking the association back
// never deletes an entry the user or another program made under the same name.
const QString kOursKey = QStringLiteral("X-Savora-Association");
// Each database tool gets one minute; a tool still running after that is killed and reported as an
// error.
constexpr int kToolTimeoutMs = 60000;

QString Native(const QString& path)
{
  return QDir::toNativeSeparators(path);
}

// The whole text of a file, or the reason it cannot be used. A missing file is empty text: it
// is made when something is to be written.
bool ReadText(const QString& fileName, QString* text, QString* error)
{
  // A missing file returns true and leaves `text` untouched, so callers that pass an empty string
  // get empty text; `error` is only set when false is returned.
  QFile f(fileName);
  if (!f.exists())
    return true;
  if (!f.open(QIODevice::ReadOnly)) {
    *error = SvFormat("\"%s\" could not be read: %s", {Native(fileName), f.errorString()});
    return false;
  }
  const QByteArray bytes = f.readAll();
  // The whole file is decoded at once, so hasError() covers every byte.
  QStringDecoder utf8(QStringDecoder::Utf8);
  *text = utf8(bytes);
  // Rewriting text that is no UTF-8 would change what we did not mean to touch.
  if (utf8.hasError()) {
    *error = SvFormat("\"%s\" is not UTF-8 text and was left as it is.", {Native(fileName)});
    return false;
  }
  return true;
}

// mkpath() also succeeds when the folder already exists; an empty string means success, which is
// how WriteFile's callers read its result.
QString MakeFolder(const QString& dir)
{
  if (QDir().mkpath(dir))
    return QString();
  return SvFormat("The folder \"%s\" could not be created.", {Native(dir)});
}

QString WriteFile(const QString& fileName, const QByteArray& data)
{
  // The parent folder is made first, so the first Set() works on an account that has no
  // "mime/packages" folder yet.
  QString error = MakeFolder(QFileInfo(fileName).path());
  return error.isEmpty() ? SaveWholeFile(fileName, data) : error;
}

QByteArray MimePackage()
{
  QFile f(QStringLiteral(":/savora/mime/savora-tools.xml"));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Empty parts are dropped: an unset XDG_CURRENT_DESKTOP splits into one empty string and so yields
// no desktops, and "GNOME:ubuntu" yields "gnome" and "ubuntu".
QStringList Lowered(const QStringList& list)
{
  QStringList out;
  for (const QString& s : list)
    if (!s.isEmpty())
      out.append(s.toLower());
  return out;
}

// The "mimeapps.list" files in the order the desktop reads them: each folder's desktop-specific
// lists before its common one.
QStringList ChoiceFiles(const TAssocPlaces& p)
{
  // The config folders come before the data folders' "applications". For example, with Desktops
  // ["gnome"] and ConfigHome "/home/u/.config", the list begins
  // "/home/u/.config/gnome-mimeapps.list", then "/home/u/.config/mimeapps.list".
  QStringList dirs{p.ConfigHome};
  dirs += p.SystemConfig;
  dirs.append(p.DataHome + QStringLiteral("/applications"));
  for (const QString& d : p.SystemData)
    dirs.append(d + QStringLiteral("/applications"));
  QStringList files;
  for (const QString& dir : std::as_const(dirs)) {
    // An empty or relative folder is skipped, so an unset variable never produces a path relative
    // to the working folder.
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir))
      continue;
    for (const QString& desktop : p.Desktops)
      files.append(dir + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list"));
    files.append(dir + QStringLiteral("/mimeapps.list"));
  }
  return files;
}
} // namespace

QString AssocQuestion()
{
  return svTr("Associate this program with the gz, gze and enc file extensions\n"
              "to open packed and encrypted files created by Savora by double-click?\n\n"
              "No takes the association back; what other programs set stays. The default for .gz files "
              "may also apply to .tar.gz archives.");
}

QString AssocOutcomeText(const TAssocOutcome& outcome, bool set)
{
  QStringList parts;
  // The heading depends on both success and direction; the errors follow it one per line, and the
  // notes form a paragraph of their own.
  if (outcome.Ok())
    parts << (set ? svTr("File associations were set.") : svTr("File associations were removed."));
  else
    parts << (set ? svTr("The file associations could not be set completely:")
                  : svTr("The file associations could not be removed completely:"))
          << outcome.Errors.join(QLatin1Char('\n'));
  if (!outcome.Notes.isEmpty())
    parts << outcome.Notes.join(QLatin1Char('\n'));
  return parts.join(QStringLiteral("\n\n"));
}

TAssocPlaces TAssocPlaces::System()
{
  TAssocPlaces p;
  p.DataHome = UserFolder(TUserFolder::ufData);
  p.ConfigHome = UserFolder(TUserFolder::ufConfig);
  p.SystemData = SystemDataFolders();
  p.SystemConfig = SystemConfigFolders();
  // The list is split at ':' and lowered so that it matches the lower-case
  // "<desktop>-mimeapps.list" names ChoiceFiles builds.
  p.Desktops = Lowered(qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':')));
  return p;
}

TFileAssociation::TFileAssociation(const QString& executable, const QString& iconFile, const TAssocPlaces& places)
  : FExecutable(executable), FIconFile(iconFile), FPlaces(places)
{}

QStringList TFileAssociation::MimeTypes()
{
  return {QStringLiteral("application/gzip"), QStringLiteral("application/x-savora-gze"),
          QStringLiteral("application/x-savora-enc")};
}

QString TFileAssociation::DesktopId()
{
  return kDesktopId;
}

QString TFileAssociation::EntryFile() const
{
  return FPlaces.DataHome + QStringLiteral("/applications/") + kDesktopId;
}

QString TFileAssociation::MimePackageFile() const
{
  return FPlaces.DataHome + QStringLiteral("/mime/packages/") + kMimePackage;
}

QString TFileAssociation::ChoicesFile() const
{
  // This is the user's common list, the only list Set() and Remove() edit; desktop-specific lists
  // are only read, by DefaultFor().
  return FPlaces.ConfigHome + QStringLiteral("/mimeapps.list");
}

QString TFileAssociation::IconValue() const
{
  // The installed program's icon comes from the icon theme; a copy that is not installed names
  // its icon file.
  const QString themed = QStringLiteral("icons/hicolor/scalable/apps/SvRestore.svg");
  // The theme name is used when the scalable hicolor icon exists in the user's data folder or in
  // any system data folder. Otherwise `FIconFile` is used if it exists, and the theme name is the
  // fallback when neither is found.
  for (const QString& dir : QStringList{FPlaces.DataHome} + FPlaces.SystemData)
    if (QFileInfo::exists(dir + QLatin1Char('/') + themed))
      return QStringLiteral("SvRestore");
  return QFileInfo::exists(FIconFile) ? FIconFile : QStringLiteral("SvRestore");
}

QString TFileAssociation::EntryText() const
{
  QStringList lines{QStringLiteral("[Desktop Entry]"), QStringLiteral("Type=Application")};
  // In English, and in the program's language where it has a translation.
  const QString lang = CurrentLanguage();
  // Always writes the English value; it writes a "Key[lang]" line only when a language is set and
  // the translation differs. With lang "de", for example, this gives "Name=..." followed by
  // "Name[de]=...".
  const auto text = [&](const QString& key, const char* msgid) {
    lines.append(key + QLatin1Char('=') + QString::fromUtf8(msgid));
    const QString translated = svTr(msgid);
    if (!lang.isEmpty() && translated != QString::fromUtf8(msgid))
      lines.append(key + QLatin1Char('[') + lang + QStringLiteral("]=") + DesktopStringValue(translated));
  };
  text(QStringLiteral("Name"), N_("Restore Savora files"));
  text(QStringLiteral("Comment"), N_("Restore files from Savora backups"));
  // "%F" lets the file manager pass every selected file to the one program at once.
  lines.append(QStringLiteral("Exec=") + DesktopExecLine({FExecutable}, QStringLiteral("%F")));
  lines.append(QStringLiteral("TryExec=") + DesktopStringValue(FExecutable));
  lines.append(QStringLiteral("Icon=") + DesktopStringValue(IconValue()));
  lines.append(QStringLiteral("Terminal=false"));
  lines.append(QStringLiteral("Categories=Utility;Archiving;"));
  // Every type ends with ';', as the freedesktop list format wants.
  lines.append(QStringLiteral("MimeType=") + MimeTypes().join(QLatin1Char(';')) + QLatin1Char(';'));
  // EntryIsOurs() looks for exactly this line, trimmed, before Set() overwrites the entry or
  // Remove() deletes it.
  lines.append(kOursKey + QStringLiteral("=true"));
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool TFileAssociation::EntryIsOurs() const
{
  QFile f(EntryFile());
  // A missing or unreadable entry counts as not ours: Remove() then leaves it, and Set() reports
  // an existing but unreadable entry as foreign.
  if (!f.open(QIODevice::ReadOnly))
    return false;
  while (!f.atEnd())
    if (f.readLine().trimmed() == (kOursKey + QStringLiteral("=true")).toUtf8())
      return true;
  return false;
}

bool TFileAssociation::EntryInstalled(const QString& id) const
{
  // Only the top level of each "applications" folder is checked, in the user's data folder and
  // each system data folder; empty folder names are skipped.
  for (const QString& dir : QStringList{FPlaces.DataHome} + FPlaces.SystemData)
    if (!dir.isEmpty() && QFileInfo(dir + QStringLiteral("/applications/") + id).isFile())
      return true;
  return false;
}

void TFileAssociation::EditChoices(const std::function<bool(TMimeAppsList&)>& edit, TAssocOutcome& outcome) const
{
  const QString file = ChoicesFile();
  QString text, error;
  // An unreadable or non-UTF-8 list is reported and left untouched; nothing is parsed or written.
  if (!ReadText(file, &text, &error)) {
    outcome.Errors.append(error);
    return;
  }
  TMimeAppsList list(text);
  // The file is written only when `edit` changed something, so a list already in order is left
  // exactly as it was.
  if (!edit(list))
    return;
  error = WriteFile(file, list.Text().toUtf8());
  if (!error.isEmpty())
    outcome.Errors.append(error);
}

void TFileAssociation::UpdateDatabases(TAssocOutcome& outcome) const
{
  // The desktop learns of new types and entries from these caches; without the tools (a
  // minimal system) file managers read the files themselves.
  const QList<QPair<QString, QString>> tools{
    {QStringLiteral("update-mime-database"), FPlaces.DataHome + QStringLiteral("/mime")},
    {QStringLiteral("update-desktop-database"), FPlaces.DataHome + QStringLiteral("/applications")}};
  for (const auto& [tool, dir] : tools) {
    const QString program = QStandardPaths::findExecutable(tool);
    // A tool that is not on the PATH, or whose folder does not exist (for example on Remove()
    // before any Set()), is skipped without an error.
    if (program.isEmpty() || !QFileInfo(dir).isDir())
      continue;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Standard input is the null device, so a tool can never wait for input; with channels merged,
    // its error text is part of readAll().
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, {dir});
    const bool done = p.waitForFinished(kToolTimeoutMs);
    // Failure means a timeout, a crash or a nonzero exit code. The message shows the tool's own
    // output, or QProcess's error text when the tool printed nothing.
    if (!done || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
      if (!done)
        p.kill();
      const QString out = QString::fromLocal8Bit(p.readAll()).trimmed();
      outcome.Errors.append(
        SvFormat("\"%s %s\" failed: %s", {tool, Native(dir), out.isEmpty() ? p.errorString() : out}));
    }
  }
}

bool TFileAssociation::PlacesKnown(TAssocOutcome& outcome) const
{
  // Without a home folder the user's folders would become folders below "/".
  if (QDir::isAbsolutePath(FPlaces.DataHome) && QDir::isAbsolutePath(FPlaces.ConfigHome))
    return true;
  outcome.Errors.append(svTr("The user's data and configuration folders are not known (no home folder)."));
  return false;
}

TAssocOutcome TFileAssociation::Set() const
{
  TAssocOutcome outcome;
  if (!PlacesKnown(outcome))
    return outcome;
  QString error = WriteFile(MimePackageFile(), MimePackage());
  if (!error.isEmpty())
    outcome.Errors.append(error);
  // A foreign entry under our name is kept, and this is only a note; the lists are still pointed
  // at the id.
  if (QFileInfo::exists(EntryFile()) && !EntryIsOurs())
    outcome.Notes.append(SvFormat("\"%s\" was not made by this program and was left as it is.", {Native(EntryFile())}));
  else if (!(error = WriteFile(EntryFile(), EntryText().toUtf8())).isEmpty())
    outcome.Errors.append(error);

  EditChoices(
    [](TMimeAppsList& list) {
      bool changed = false;
      for (const QString& type : MimeTypes()) {
        // For each type, the id goes first in Default Applications and in Added Associations and
        // is dropped from Removed Associations; `changed` collects whether any of these edits
        // changed the file.
        changed |= list.Prepend(kDefaultApplications, type, kDesktopId);
        changed |= list.Prepend(kAddedAssociations, type, kDesktopId);
        changed |= list.Remove(kRemovedAssociations, type, kDesktopId);
      }
      return changed;
    },
    outcome);
  UpdateDatabases(outcome);

  // A list the desktop reads before ours (its own "<desktop>-mimeapps.list") can still decide.
  if (outcome.Ok())
    for (const QString& type : MimeTypes()) {
      const TMimeDefault d = DefaultFor(type);
      if (d.DesktopId != kDesktopId && !d.DesktopId.isEmpty())
        outcome.Notes.append(
          SvFormat("%s files still open with \"%s\", as set in \"%s\".", {type, d.DesktopId, Native(d.ChoiceFile)}));
    }
  return outcome;
}

TAssocOutcome TFileAssociation::Remove() const
{
  TAssocOutcome outcome;
  if (!PlacesKnown(outcome))
    return outcome;
  // Only our id is taken out, and only from the two lists Set() added it to; other programs' ids
  // and Removed Associations stay as they are.
  EditChoices(
    [](TMimeAppsList& list) {
      bool changed = false;
      for (const QString& type : MimeTypes()) {
        changed |= list.Remove(kDefaultApplications, type, kDesktopId);
        changed |= list.Remove(kAddedAssociations, type, kDesktopId);
      }
      return changed;
    },
    outcome);
  // EntryIsOurs() is false for a missing file, so nothing is deleted then, and a foreign entry is
  // never deleted.
  if (EntryIsOurs() && !QFile::remove(EntryFile()))
    outcome.Errors.append(SvFormat("\"%s\" could not be deleted.", {Native(EntryFile())}));
  QFile package(MimePackageFile());
  if (package.exists() && !package.remove())
    outcome.Errors.append(
      SvFormat("\"%s\" could not be deleted: %s", {Native(MimePackageFile()), package.errorString()}));
  UpdateDatabases(outcome);
  return outcome;
}

TMimeDefault TFileAssociation::DefaultFor(const QString& mimeType) const
{
  // Files that are missing, are not regular files, cannot be read or are not UTF-8 are skipped
  // silently. Within a file, an id whose entry is not installed falls through to the next id, then
  // to the next file. For example, with "gnome-mimeapps.list" naming only an uninstalled entry,
  // the common list decides.
  for (const QString& file : ChoiceFiles(FPlaces)) {
    QString text, error;
    if (!QFileInfo(file).isFile() || !ReadText(file, &text, &error))
      continue;
    for (const QString& id : TMimeAppsList(text).Entries(kDefaultApplications, mimeType))
      if (EntryInstalled(id))
        return {id, file};
  }
  return {};
}

bool TFileAssociation::IsSet() const
{
  // Any type whose default is another entry, or that has no default at all, makes this false.
  for (const QString& type : MimeTypes())
    if (DefaultFor(type).DesktopId != kDesktopId)
      return false;
  return true;
}
