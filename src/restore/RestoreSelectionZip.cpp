// Selections inside a zip archive: the members below a folder (whole directory) and members
// chosen one by one (selected files).

#include "engine/ExtFileStream.h"
#include "engine/FileErrors.h"
#include "engine/PathUtils.h"
#include "engine/ZipRead.h"
#include "foundation/LangUtils.h"
#include "restore/RestorePaths.h"
#include "restore/RestoreSelectionInternal.h"
#include "restore/ScanMonitor.h"

#include <QHash>

#include <memory>

namespace {

// The archive with its directory read, or null with the reason in r.Failure (or r.Cancelled).
std::unique_ptr<TZipRead> OpenArchive(const QString& archive, const TSelectionOptions& o, TScanMonitor* monitor,
                                      TRestoreSelection& r)
{
  try {
    auto zip = std::make_unique<TZipRead>(archive, o.Password);
    // With a monitor, the directory read gets a callback that returns false once the scan is
    // stopped, so a cancel can end a long directory read. That end comes back as an exception and
    // is sorted out in the handler below.
    if (monitor)
      zip->ReadDirectory([monitor](int, const QString&) { return !monitor->ScanStopped(); });
    else
      zip->ReadDirectory();
    return zip;
  } catch (const EZipError& e) {
    // A user break counts as a cancel only when the monitor really reports a stop. Any other user
    // break is reported as a failure, like every other zip error.
    if (ErrorNumber(e.ZipError()) == ErrorNumber(ceUserBreak) && monitor && monitor->ScanStopped())
      r.Cancelled = true;
    else
      r.Failure = e.SysErrorMsg().isEmpty() ? e.Message() : e.Message() + QStringLiteral(": ") + e.SysErrorMsg();
  } catch (const EExtFileStreamError& e) {
    r.Failure = e.Message();
  }
  return nullptr;
}

// Whether `path` is `folder` or lies below it, by whole components ("docs" does not hold
// "docs2/a"). Every path lies below the archive's root.
bool Below(const QString& path, const QString& folder)
{
  // An empty folder stands for the archive's root, so with no folder given every member is
  // selected.
  return folder.isEmpty() || IsSubPath(folder, path);
}

QString MemberNote(const QString& archive, const QString& member)
{
  return archive + QLatin1Char(':') + member;
}

void NoteIllegalName(TRestoreSelection& r, const QString& archive, const TPkHeader& h)
{
  // The stored name is the root joined to the display name, the form in which the member appears
  // in the archive.
  const QString stored = h.Root + h.DisplayName;
  AddNote(r, MemberNote(archive, stored), SvFormat("Illegal file name in archive: %s", {stored}), true);
}

TFileCopyInfo MemberInfo(const TPkHeader& h)
{
  TFileTime time;
  DosToFileTime(h.TimeStamp, time);
  return TFileCopyInfo(h.DisplayName, time, false, false, h.Encrypted(), h.USize);
}

} // namespace

// Empty when the header carries a root or ZipMemberPath refuses the display name. Every caller
// takes an empty result as an illegal name, so a member with any root is never restored.
QString SafeMemberPath(const TPkHeader& h)
{
  QString rel;
  if (!h.Root.isEmpty() || ZipMemberPath(h.DisplayName, rel) != ceSuccess)
    return QString();
  return rel;
}

TRestoreSelection SelectZipFolder(const QString& archive, const QString& inner, const TSelectionOptions& options,
                                  TScanMonitor& monitor)
{
  TRestoreSelection r;
  monitor.ScanProgress(archive, 0);
  const std::unique_ptr<TZipRead> zip = OpenArchive(archive, options, &monitor, r);
  if (!zip)
    return r;
  // The trailing slash is dropped so that "docs/" and "docs" select the same members.
  const QString folder = WithoutSlash(inner);
  // Maps a member's folder part to its index in r.Folders, giving each folder one entry. It holds
  // an index rather than a reference because emplace_back may move the vector's elements.
  QHash<QString, size_t> folders;
  const std::vector<TPkHeader>& members = zip->Directory();
  for (const TPkHeader& h : members) {
    // This is checked before every member, so a cancel takes effect within one member, and the
    // partial result goes back marked Cancelled.
    if (monitor.ScanStopped()) {
      r.Cancelled = true;
      return r;
    }
    const QString rel = SafeMemberPath(h);
    // An unsafe name is judged by its listed form: it belongs to the folder it claims.
    if (!Below(rel.isEmpty() ? h.DisplayName : rel, folder))
      continue;
    // Illegal names are noted only when they fall inside the selected folder.
    if (rel.isEmpty()) {
      NoteIllegalName(r, archive, h);
      continue;
    }
    // Directory members are only recorded in ZipFolders; they are not counted in Found and are not
    // filtered.
    if (h.IsDir) {
      r.ZipFolders.append(rel);
      continue;
    }
    // A member whose header carries an error is noted and left out.
    if (h.ErrCode) {
      AddNote(r, MemberNote(archive, h.DisplayName), h.ErrText, true);
      continue;
    }
    const QString name = NamePart(rel);
    // The filter sees only the last component of the member's path.
    if (!FilterTakes(r, options.Filter, name, QString(), MemberNote(archive, h.DisplayName)))
      continue;
    // Found counts every member that passes the filter, including one that turns out to be an
    // older version of a file already listed.
    ++r.Found;
    const QString dir = FolderPart(rel);
    auto at = folders.constFind(dir);
    if (at == folders.cend()) {
      at = folders.insert(dir, r.Folders.size());
      r.Folders.emplace_back();
      r.Folders.back().Path = dir;
    }
    TFileCopyInfo other;
    // Files are keyed by name within their folder. Any result other than nwAdded is noted as an
    // older version, under the source that AddNewest placed in other.
    if (r.Folders[*at].Files.AddNewest(name, MemberInfo(h), &other) != TFileCopyList::nwAdded)
      NoteOlderVersion(r, MemberNote(archive, other.Source));
  }
  return r;
}

TRestoreSelection SelectZipMembers(const QString& archive, const QString& inner, const QStringList& names,
                                   const TSelectionOptions& options)
{
  TRestoreSelection r;
  // With no monitor, this selection reports no progress and cannot be cancelled.
  const std::unique_ptr<TZipRead> zip = OpenArchive(archive, options, nullptr, r);
  if (!zip)
    return r;
  // A single entry with an empty folder path holds every chosen member, keyed by its full relative
  // path.
  r.Folders.emplace_back();
  TFileCopyList& files = r.Folders.back().Files;
  for (const QString& name : names) {
    // A name is looked up as inner folder plus name. A name that is not in the directory becomes a
    // not-found note.
    const QString member = AddPath(WithoutSlash(inner), name);
    const int index = zip->IndexOf(member);
    if (index < 0) {
      AddNote(r, MemberNote(archive, member), CopyErrorMessage(ceNotFound), true);
      continue;
    }
    const TPkHeader& h = zip->Directory()[size_t(index)];
    const QString rel = SafeMemberPath(h);
    if (rel.isEmpty()) {
      NoteIllegalName(r, archive, h);
      continue;
    }
    // A directory chosen by name is passed over without a note, unlike the folder selection, which
    // records it.
    if (h.IsDir)
      continue;
    if (h.ErrCode) {
      AddNote(r, MemberNote(archive, h.DisplayName), h.ErrText, true);
      continue;
    }
    ++r.Found;
    TFileCopyInfo other;
    // Members are restored with their folders in the archive.
    if (files.AddNewest(rel, MemberInfo(h), &other) != TFileCopyList::nwAdded)
      NoteOlderVersion(r, MemberNote(archive, other.Source));
  }
  return r;
}
