/*
 * Builds the zip page's entry list from archive directories only. Load clears the list and hands
 * the private TLoad helper either one archive (the first file in the folder, by name, that matches
 * the name mask) or a whole folder tree. TLoad reads each archive's central directory through
 * ReadArchive. ReadArchive asks for a password when names are encrypted and asks again while
 * decryption fails. Each member becomes a file entry, or an error entry when SafeMemberPath
 * rejects its name. Per directory, Walk recurses folder by folder with root, folder and archive
 * entries before their members, then SelectNewestVersions settles the selection; the password and
 * key mode found for one archive stay in the result and are tried on later ones.
 */
#include "restore/ZipListing.h"

#include "engine/ExtFileStream.h"
#include "engine/FileErrors.h"
#include "engine/PathUtils.h"
#include "engine/ZipRead.h"
#include "filters/WildcardMatch.h"
#include "foundation/LangUtils.h"
#include "restore/RestoreRun.h"
#include "restore/RestoreSelectionInternal.h"
#include "restore/ScanFolder.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <memory>

namespace {

constexpr int kZipBufSize = 4 * 1024 * 1024;
const QString kDot = QStringLiteral("./");
constexpr uint32_t kDos1980 = 1u << 21 | 1u << 16; // 1 January 1980, 00:00

// Converts a member's DOS date and time; a value DosToFileTime rejects falls back to kDos1980, so
// every listed member gets a valid time and FindListedMember compares against the same fallback.
TFileTime MemberTime(uint32_t dos)
{
  TFileTime t;
  if (!DosToFileTime(dos, t))
    DosToFileTime(kDos1980, t);
  return t;
}

// The entries of `folder` sorted by name, so that a listing does not depend on the order the
// file system keeps.
std::vector<TScanEntry> SortedEntries(const QString& folder)
{
  std::vector<TScanEntry> entries;
  ReadScanFolder(folder, entries);
  std::sort(entries.begin(), entries.end(), [](const TScanEntry& a, const TScanEntry& b) { return a.Name < b.Name; });
  return entries;
}

} // namespace

QString ZipFoundText(int files)
{
  // Zero and one have their own translatable texts; other counts go through the %u format, e.g. 3
  // gives "Found: 3 files".
  const QString count = files == 0   ? svTr("No files")
                        : files == 1 ? svTr("1 file")
                                     : SvFormat("%u files", {unsigned(files)});
  return svTr("Found: ") + count;
}

// Holds the state of one Load call: the owner for the stop flag, questions and monitor, the list
// being filled, and a result that gathers the password, key mode and file count across every
// archive read.
class TZipListing::TLoad {
public:
  TLoad(TZipListing& owner, TFileTransferList& list) : FOwner(owner), FList(list) {}

  TZipListingResult Single(const QString& folder, const QString& archive);
  TZipListingResult PerDirectory(const QString& root, const QString& mask);

private:
  bool Stopped() const { return FOwner.FStop; }
  // Asks for the password of an archive with encrypted names; false when cancelled.
  bool AskPassword(const QString& prompt);
  // The archive's directory, or null (an error entry is listed, or the loading was stopped).
  std::unique_ptr<TZipRead> ReadArchive(const QString& archive);
  // A file entry for member `index`, or an error entry for a name that leaves the folder.
  bool AddMember(const TZipRead& zip, int index, const QString& destPrefix);
  void Found();
  void Walk(const QString& root, const QString& rel, const TWildcardMask& mask);

  TZipListing& FOwner;
  TFileTransferList& FList;
  TZipListingResult FResult;
};

bool TZipListing::TLoad::AskPassword(const QString& prompt)
{
  QString password;
  // Any answer other than paOk sets PasswordCancelled, which makes Single and PerDirectory clear
  // the list and Walk stop recursing; on paOk the password replaces FResult.Password for this and
  // every later archive.
  if (FOwner.FQuestions.AskPassword(prompt, false, password) != TRestoreQuestions::paOk) {
    FResult.PasswordCancelled = true;
    return false;
  }
  FResult.Password = password;
  return true;
}

std::unique_ptr<TZipRead> TZipListing::TLoad::ReadArchive(const QString& archive)
{
  const QString name = NamePart(archive);
  int keyMode = 0;
  // Encrypted names are detected before opening, so the password is asked up front; a password
  // kept from an earlier archive is reused without asking.
  if (ZipHasEncryptedNames(archive, keyMode)) {
    // A negative key mode from the check is stored as 0.
    FResult.KeyMode = std::max(keyMode, 0);
    if (FResult.Password.isEmpty() &&
        !AskPassword(SvFormat("The zip archive \"%s\" \r\nhas encrypted filenames and\r\nrequires a password to read "
                              "the directory!",
                              {name})))
      return nullptr;
  }
  std::unique_ptr<TZipRead> zip;
  try {
    zip = std::make_unique<TZipRead>(archive, FResult.Password, FResult.KeyMode, kZipBufSize);
    // Retries the directory read until it succeeds, a non-decryption error is thrown, or the user
    // cancels. Each ceDecrypt failure clears the password, asks again with the invalid text and
    // reinitialises encryption on the same reader.
    for (;;) {
      try {
        // The progress callback reports whether loading should go on; it turns false once Stop was
        // called.
        zip->ReadDirectory([this](int, const QString&) { return !Stopped(); });
        return zip;
      } catch (const EZipError& e) {
        if (ErrorNumber(e.ZipError()) != ErrorNumber(ceDecrypt))
          throw;
        FResult.Password.clear();
        if (!AskPassword(SvFormat("The password entered for\r\n%s\r\nis invalid! Please try again!", {name})))
          return nullptr;
        zip->InitEncryption(FResult.Password, FResult.KeyMode);
      }
    }
  } catch (const EZipError& e) {
    // When loading was stopped, the error is not listed as an entry.
    if (Stopped())
      return nullptr;
    // The system error text, when there is one, is appended after a colon.
    FList.AddError(e.SysErrorMsg().isEmpty() ? e.Message() : e.Message() + QStringLiteral(": ") + e.SysErrorMsg());
  } catch (const EExtFileStreamError& e) {
    FList.AddError(e.Message());
  }
  return nullptr;
}

bool TZipListing::TLoad::AddMember(const TZipRead& zip, int index, const QString& destPrefix)
{
  const TPkHeader& h = zip.Directory()[size_t(index)];
  // SafeMemberPath returns empty for a name that would leave the destination. Such a member
  // becomes an error entry showing the archive name and the stored root plus name, and it is not
  // counted as a file.
  const QString rel = SafeMemberPath(h);
  if (rel.isEmpty()) {
    const QString stored = h.Root + h.DisplayName;
    FList.AddError(SvFormat("Illegal file name in archive: %s", {zip.ZipName() + QLatin1Char(':') + stored}));
    return false;
  }
  // The entry keeps the member's directory index, both sizes and the compressed and encrypted
  // flags, which FindListedMember and the restore use to find it again; destPrefix places
  // per-directory members under their folder's relative path.
  FList.AddItem(NamePart(rel), ftZipFile, rel, destPrefix + rel, MemberTime(h.TimeStamp), h.Attr, index, h.USize,
                h.CSize, h.CompMethod != 0, false, h.Encrypted(), true);
  ++FResult.Files;
  return true;
}

void TZipListing::TLoad::Found()
{
  FOwner.FMonitor.CountText(ZipFoundText(FResult.Files));
}

TZipListingResult TZipListing::TLoad::Single(const QString& folder, const QString& archive)
{
  FOwner.FMonitor.FileLabel(svTr("File") + QStringLiteral(": ") + NamePart(archive));
  TFileData data;
  // The archive's own time and attributes are taken for its ftZipName entry.
  GetFileData(archive, data);
  const std::unique_ptr<TZipRead> zip = ReadArchive(archive);
  // A cancelled password leaves an empty listing; only the flag reaches the caller.
  if (FResult.PasswordCancelled) {
    FList.Clear();
    return FResult;
  }
  // The root and archive entries go first; a directory error listed meanwhile follows them.
  TFileTransferList errors;
  for (int i = 0; i < FList.Count(); ++i)
    errors.AddError(FList.Text(i));
  FList.Clear();
  FList.AddItem(NamePart(archive), ftRoot, folder, folder, TFileTime(), 0);
  FList.AddItem(kDot, ftZipName, archive, QString(), data.TimeStamps.LastWriteTime, data.FileAttr);
  for (int i = 0; i < errors.Count(); ++i)
    FList.AddError(errors.Text(i));
  // Without a reader, only the root, archive and error entries remain and no Found count is shown.
  if (zip) {
    QString lastFolder;
    bool first = true;
    // Members are taken in directory order. A folder entry is added whenever a safe member's
    // folder differs, ignoring case, from the previous one, so scattered members get repeated
    // folder entries; e.g. a/x, b/y, a/z gives folder entries a, b, a.
    for (int i = 0; i < zip->Count() && !Stopped(); ++i) {
      const TPkHeader& h = zip->Directory()[size_t(i)];
      // Directory members add no entry; folders come only from file paths.
      if (h.IsDir)
        continue;
      if (const QString rel = SafeMemberPath(h); !rel.isEmpty()) {
        const QString part = FolderPart(rel);
        if (first || part.compare(lastFolder, Qt::CaseInsensitive) != 0)
          FList.AddItem(kDot + part, ftDir, part, part, TFileTime(), 0, -1, 0, 0, false, false, false, true);
        first = false;
        lastFolder = part;
      }
      // Unsafe names skip the folder step but still reach AddMember, which lists them as errors.
      AddMember(*zip, i, QString());
    }
    Found();
  }
  FResult.Cancelled = Stopped();
  return FResult;
}

void TZipListing::TLoad::Walk(const QString& root, const QString& rel, const TWildcardMask& mask)
{
  const QString folder = rel.isEmpty() ? root : AddPath(root, rel);
  FOwner.FMonitor.FileLabel(svTr("Directory") + QStringLiteral(": ") + ShortenPath(folder, 75));
  TFileData data;
  GetFileData(folder, data);
  // While no file has been listed yet, each sub-folder visited gets an ftSubRoot entry ahead of
  // its folder entry.
  if (!rel.isEmpty() && FResult.Files == 0)
    FList.AddItem(ShortenPath(folder, 50), ftSubRoot, folder, rel, TFileTime(), 0);
  // The index of the folder entry is kept so it can be marked ftEmpty later when nothing useful
  // follows it.
  const int dirEntry = FList.AddItem(rel.isEmpty() ? kDot : kDot + rel, ftDir, folder, rel,
                                     data.TimeStamps.LastWriteTime, data.FileAttr, -1, 0, 0, false, false, false, true);
  const std::vector<TScanEntry> entries = SortedEntries(folder);
  const QString prefix = rel.isEmpty() ? QString() : rel + QLatin1Char('/');
  for (const TScanEntry& e : entries) {
    // Only files matching the mask are read, and a file named $TimeStamp.svu is skipped.
    if (Stopped() || e.Kind != skFile || !mask.Matches(e.Name) || e.Name == QLatin1String("$TimeStamp.svu"))
      continue;
    const QString archive = AddPath(folder, e.Name);
    const int archiveEntry =
      FList.AddItem(archive, ftZipName, archive, rel, e.LastWrite, 0, -1, e.Size, e.Size, false, false, false, false);
    const std::unique_ptr<TZipRead> zip = ReadArchive(archive);
    if (!zip)
      break; // a failed archive ends the walk of its folder
    int members = 0;
    for (int i = 0; i < zip->Count() && !Stopped(); ++i) {
      const TPkHeader& h = zip->Directory()[size_t(i)];
      // Archives of this layout hold the files of one folder; members in sub-folders belong to
      // no folder of the tree and are not listed.
      if (h.IsDir || (h.Root.isEmpty() && h.DisplayName.contains(QLatin1Char('/'))))
        continue;
      members += AddMember(*zip, i, prefix) ? 1 : 0;
    }
    Found();
    // An archive with no listed member becomes ftEmpty, and so does the folder entry when that
    // archive directly follows it.
    if (members == 0) {
      FList.SetType(archiveEntry, ftEmpty);
      if (archiveEntry == dirEntry + 1)
        FList.SetType(dirEntry, ftEmpty);
    }
  }
  // A folder entry with no entry added after it, e.g. a folder without matching archives, is
  // marked empty as well.
  if (FList.Count() == dirEntry + 1)
    FList.SetType(dirEntry, ftEmpty);
  // Sub-folders are walked only after all archives of this folder, in name order, so each folder's
  // entries stay contiguous ahead of its children's; relative paths are joined with '/'.
  for (const TScanEntry& e : entries) {
    if (Stopped() || FResult.PasswordCancelled)
      return;
    if (e.Kind == skFolder)
      Walk(root, rel.isEmpty() ? e.Name : rel + QLatin1Char('/') + e.Name, mask);
  }
}

TZipListingResult TZipListing::TLoad::PerDirectory(const QString& root, const QString& mask)
{
  FList.AddItem(ShortenPath(root, 50), ftRoot, root, QString(), TFileTime(), 0);
  // The extension of the name mask is replaced by .zip before matching.
  Walk(root, QString(), TWildcardMask(ChangeExtension(mask, QStringLiteral(".zip")), TMaskKind::mkDirSearch));
  if (FResult.PasswordCancelled) {
    FList.Clear();
    return FResult;
  }
  // The selection is settled only after the whole tree is listed, because SelectNewestVersions
  // groups files by the folder entries between them.
  SelectNewestVersions(FList);
  FResult.Cancelled = Stopped();
  return FResult;
}

TZipListing::TZipListing(TRestoreQuestions& questions, TRestoreMonitor& monitor)
  : FQuestions(questions), FMonitor(monitor)
{}

TZipListingResult TZipListing::Load(const QString& path, bool perDirectory, TFileTransferList& list)
{
  list.Clear();
  // The stop flag is reset so that a Stop from an earlier load does not end this one.
  FStop = false;
  const QString folder = FolderPart(path);
  const QString name = NamePart(path);
  TLoad load(*this, list);
  if (perDirectory)
    return load.PerDirectory(folder, name);
  const TWildcardMask mask(name, TMaskKind::mkDirSearch);
  // Entries come in name order, so the first matching file by name is the archive listed.
  for (const TScanEntry& e : SortedEntries(folder))
    if (e.Kind == skFile && mask.Matches(e.Name))
      return load.Single(folder, AddPath(folder, e.Name));
  // When no file matches, the list stays empty and only Failure is set.
  TZipListingResult r;
  r.Failure = SvFormat("No matching zip archive found in\r\n%s", {folder});
  return r;
}

int FindListedMember(const TZipRead& zip, const TFileTransferInfo& info)
{
  const std::vector<TPkHeader>& dir = zip.Directory();
  const auto listed = [&info](const TPkHeader& h) { return !h.IsDir && SafeMemberPath(h) == info.FSource; };
  const int at = info.DirIndex;
  // The stored index is used only while the member there still has the listed safe path,
  // uncompressed size and time.
  if (at >= 0 && at < int(dir.size())) {
    const TPkHeader& h = dir[size_t(at)];
    if (listed(h) && h.USize == info.USize && MemberTime(h.TimeStamp) == info.FTimeStamp)
      return at;
  }
  // Next comes a lookup by the listed path, accepted only when that member is a file whose safe
  // path is the same.
  if (const int byName = zip.IndexOf(info.FSource); byName >= 0 && listed(dir[size_t(byName)]))
    return byName;
  // A listed path differs from the stored name where the name had "." parts or control
  // characters.
  const auto it = std::find_if(dir.begin(), dir.end(), listed);
  return it == dir.end() ? -1 : int(it - dir.begin());
}

void SelectNewestVersions(TFileTransferList& list)
{
  QHash<QString, int> newest; // folded name -> entry
  // settle selects the surviving entry for each name in the group just ended and empties the map
  // for the next group.
  const auto settle = [&list, &newest] {
    for (int index : std::as_const(newest))
      list.SetSelected(index, true);
    newest.clear();
  };
  for (int i = 0; i < list.Count(); ++i) {
    const TFileTransferInfo& info = list.Item(i);
    // Any folder-like entry closes the current group, so equal names in different folders are
    // compared separately.
    if (info.IsDirLike(true)) {
      settle();
      continue;
    }
    if (!info.IsFileLike())
      continue;
    // Every file entry starts deselected; settle selects only the winner again.
    list.SetSelected(i, false);
    const QString key = info.FName.toCaseFolded();
    const auto it = newest.find(key);
    if (it == newest.end())
      newest.insert(key, i);
    else if (list.Item(*it).FTimeStamp < info.FTimeStamp)
      *it = i;
  }
  // The last group has no folder entry after it, so it is settled here.
  settle();
}
