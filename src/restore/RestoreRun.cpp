#include "restore/RestoreRun.h"

#include "dialogs/SizeText.h"
#include "engine/ExtFileStream.h"
#include "engine/FileErrors.h"
#include "engine/GzipFormat.h"
#include "engine/PathUtils.h"
#include "engine/ZipRead.h"
#include "foundation/LangUtils.h"
#include "foundation/SvUtils.h"
#include "restore/PreviewModel.h"
#include "restore/RestoreFolders.h"
#include "restore/RestoreJobs.h"
#include "restore/RestorePaths.h"
#include "restore/RestoreSelectionInternal.h"
#include "restore/ScanMonitor.h"
#include "restore/ZipListing.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSaveFile>
#include <QThread>

#include <deque>
#include <mutex>
#include <thread>

namespace {

// The part of an ".enc" file that is no data: header, salt, verifier and authentication code.
constexpr int64_t kEncOverhead = 30;
// Files smaller than this are restored on the run's thread: handing them to a run thread and
// back would cost more than the file.
constexpr int64_t kInlineSize = 64 * 1024;
// Progress reaches the owner at most this often.
constexpr int kProgressMs = 33;
// The read buffer of an archive whose members are restored.
constexpr int kZipBufSize = 4 * 1024 * 1024;

QString ErrorText(int code, const QString& detail)
{
  const QString text = CopyErrorMessage(code);
  return detail.isEmpty() ? text : text + QStringLiteral(": ") + detail;
}

void Wipe(QString& s)
{
  s.fill(QChar(0));
  s.clear();
}

} // namespace

// One file of the run in list order: its job, or why it needs none, and what the log and the
// report say of it.
struct TRunItem {
  enum TState {
    isRun,       // the job goes to a run thread
    isKept,      // the overwrite rule keeps the existing file
    isSkipped,   // no password
    isFailed,    // failed before any worker: Code and Detail
    isCancelled, // Cancel in the password question ended the run here
  };
  TState State = isRun;
  QString LogLine;
  QString ErrorPath; // the stored file as the error list names it
  QString Label;     // what the file label shows
  QStringList ExtraErrors;
  QString StoredName; // an encrypted file copied unchanged keeps this name
  QString DestFolder;
  bool Encrypted = false;
  bool Decided = true; // the overwrite rule applies (not for viewing)
  int64_t Time = 0;
  int64_t Size = 0;
  int64_t StoredSize = 0;
  int Attempts = 0;   // wrong passwords entered for this file
  int Generation = 0; // the password the job was given
  int Code = 0;
  QString Detail;
  TRestoreJob Job;
};

class TRestoreRun::TImpl : public TScanMonitor {
public:
  TImpl(TRestoreRunOptions options, TRestoreQuestions& questions, TRestoreMonitor& monitor)
    : FO(std::move(options)), FQ(questions), FM(monitor), FRestoreWord(svTr("Restore: ")), FToWord(svTr(" to ")),
      FKeptLine(QStringLiteral("   => ") + svTr("An existing file was not overwritten"))
  {}
  ~TImpl() override { Wipe(FPassword); }

  TRestoreReport Execute();
  void Stop();
  void SetPaused(bool paused);
  bool Paused() const { return FPaused.load(); }
  QStringList Log() const
  {
    std::lock_guard<std::mutex> lock(FLogLock);
    return FLog;
  }

  // TScanMonitor: the scans of the selection run on the run's thread.
  void ScanProgress(const QString& folder, int) override { ShowLabel(folder); }
  bool ScanStopped() override
  {
    WaitWhilePaused();
    return FStopped.load();
  }

private:
  enum TPasswordStep { psOk, psEmpty, psSkip, psCancel };

  void AddLog(const QString& line)
  {
    std::lock_guard<std::mutex> lock(FLogLock);
    FLog.append(line);
  }
  void ShowLabel(const QString& text);
  void WaitWhilePaused();
  bool Ended() const { return FStopped.load() || FCancelled; }
  TRestoreReport Refused(const QString& message);
  TRestoreReport Declined();
  // Checks the destination and asks to create it (and, with `askNotEmpty`, whether to go on
  // when it holds something); false when the run is not to start (FReport says why).
  bool PrepareDestination(bool askNotEmpty);

  void RunFiles();
  void RunWholeDirectory();
  void RunSchedule();
  // The selected entries of a zip page listing.
  void RunZipListing();
  // Members of the archive of `zip` (selected files inside it, or the folder's selection).
  void RunMembers(const TZipPath& zip, const std::vector<std::pair<QString, QString>>& members);
  // Opens `archive` and reads its directory, or names why not: as a refusal of the run, or
  // (with `why`) for the caller to fail the archive's members with.
  bool OpenArchive(const QString& archive, QString* why = nullptr);

  // A stored file on disk: `stored` is restored as `rel` below the destination.
  std::unique_ptr<TRunItem> FileItem(const QString& stored, const QString& rel, const TFileCopyInfo& info,
                                     const QString& logSource);
  // Member `index` (-1: not in the archive) of the open archive, listed as `member`.
  std::unique_ptr<TRunItem> MemberItem(const QString& archive, const QString& member, int index, const QString& rel,
                                       int64_t time);
  std::unique_ptr<TRunItem> FailedItem(const QString& logLine, const QString& errorPath, int code,
                                       const QString& detail);
  // The overwrite rule for the item's destination; false when the existing file stays.
  bool Decide(TRunItem& it);
  // Asks for a password where none was entered in this run.
  TPasswordStep PasswordStep(TRunItem& it, const QString& prompt, bool offerSkip);
  bool OfferSkip(const TRunItem& it) const { return FO.Mode != rmFiles || it.Attempts >= 3; }
  // An encrypted file given an empty password: the stored file is copied as it is, under its
  // stored name.
  void Unchanged(TRunItem& it);
  void GivePassword(TRunItem& it);

  void Dispatch(std::unique_ptr<TRunItem> it);
  void Drain();
  void Consume(TRunItem& it);
  bool WrongPassword(const TRunItem& it) const;
  // After a wrong password: asks again and hands the job out again; false when the file is done
  // with (skipped, cancelled, copied unchanged but kept).
  bool Retry(TRunItem& it);
  void Record(TRunItem& it);
  // The count label, at most every kProgressMs unless `now`.
  void CountLabel(bool now = false);
  QString Summary() const;
  void Finish();

  TRestoreRunOptions FO;
  TRestoreQuestions& FQ;
  TRestoreMonitor& FM;
  TRestoreReport FReport;
  QString FTarget;
  std::unique_ptr<TRestoreFolders> FFolders;
  std::unique_ptr<TRestoreWorkers> FWorkers;
  std::unique_ptr<TZipRead> FZip;
  int FZipGeneration = -1; // the password the archive's reader has
  std::deque<std::unique_ptr<TRunItem>> FPending;
  int FWindow = 0;
  int FItems = 0; // selected files: items selected

  QString FPassword;
  bool FHasPassword = false;
  int FGeneration = 0;
  bool FCancelled = false; // Cancel in a password question

  std::atomic<bool> FStopped{false};
  std::atomic<bool> FPaused{false};
  std::mutex FControlLock; // Stop and Pause against the workers and the reader coming and going
  mutable std::mutex FLogLock;
  QStringList FLog;
  QElapsedTimer FLabelClock;
  QElapsedTimer FCountClock;
  // Texts of every file's log lines, translated once.
  const QString FRestoreWord;
  const QString FToWord;
  const QString FKeptLine;
};

void TRestoreRun::TImpl::ShowLabel(const QString& text)
{
  if (FLabelClock.isValid() && FLabelClock.elapsed() < kProgressMs)
    return;
  FLabelClock.start();
  FM.FileLabel(text);
}

void TRestoreRun::TImpl::WaitWhilePaused()
{
  while (FPaused.load() && !FStopped.load())
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void TRestoreRun::TImpl::Stop()
{
  FStopped = true;
  std::lock_guard<std::mutex> lock(FControlLock);
  if (FWorkers)
    FWorkers->Stop();
  if (FZip)
    FZip->Cancel();
}

void TRestoreRun::TImpl::SetPaused(bool paused)
{
  FPaused = paused;
  std::lock_guard<std::mutex> lock(FControlLock);
  if (FWorkers)
    FWorkers->SetPaused(paused);
}

TRestoreReport TRestoreRun::TImpl::Refused(const QString& message)
{
  // A destination made for this run goes again when the run cannot start after all.
  if (FFolders)
    FFolders->RemoveEmpty();
  FReport.Kind = TRestoreReport::rkRefused;
  FReport.Message = message;
  return FReport;
}

TRestoreReport TRestoreRun::TImpl::Declined()
{
  FReport.Kind = TRestoreReport::rkDeclined;
  return FReport;
}

bool TRestoreRun::TImpl::PrepareDestination(bool askNotEmpty)
{
  const QString refusal = svTr("Please select an existing destination directory or enter an absolute path");
  if (FO.Destination.trimmed().isEmpty() || !QDir::isAbsolutePath(FO.Destination)) {
    Refused(refusal);
    return false;
  }
  FTarget = WithoutSlash(QDir::cleanPath(FO.Destination));
  bool created = false;
  const TPathKind kind = PathKind(FTarget);
  if (kind == pkNone || (kind == pkOther && !QFileInfo(FTarget).isDir())) {
    if (kind == pkOther) { // a link that leads nowhere
      Refused(refusal);
      return false;
    }
    if (!FO.ForViewing &&
        !FQ.Confirm(TRestoreQuestions::rqCreateDestination, svTr("Destination directory not found - create?"))) {
      Declined();
      return false;
    }
    if (!QDir().mkpath(FTarget)) {
      Refused(CopyErrorMessage(ceCreateDir, FTarget));
      return false;
    }
    created = true;
  } else if (!QFileInfo(FTarget).isDir()) {
    Refused(refusal);
    return false;
  } else if (askNotEmpty && !FO.ForViewing &&
             !QDir(FTarget).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) &&
             !FQ.Confirm(TRestoreQuestions::rqNotEmpty,
                         svTr("Destination directory not empty - start restore anyway?"))) {
    Declined();
    return false;
  }
  FFolders = std::make_unique<TRestoreFolders>(FTarget, created);
  return true;
}

TRestoreReport TRestoreRun::TImpl::Execute()
{
  FReport = TRestoreReport();
  {
    std::lock_guard<std::mutex> lock(FLogLock);
    FLog.clear();
    FLog << FO.ProgramLine
         << QStringLiteral("  ==> ") + svTr("Start: ") +
              QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
  }
  const int cores = std::max(1, QThread::idealThreadCount());
  const int threads = FO.Workers > 0 ? FO.Workers : cores;
  {
    std::lock_guard<std::mutex> lock(FControlLock);
    FWorkers = std::make_unique<TRestoreWorkers>(threads);
    if (FStopped)
      FWorkers->Stop();
    FWorkers->SetPaused(FPaused);
  }
  FWindow = 2 * threads;
  if (FO.ZipListing)
    RunZipListing();
  else
    switch (FO.Mode) {
    case rmFiles:
      RunFiles();
      break;
    case rmDirs:
      RunWholeDirectory();
      break;
    case rmSched:
      RunSchedule();
      break;
    }
  {
    std::lock_guard<std::mutex> lock(FControlLock);
    FWorkers.reset();
    FZip.reset();
  }
  Wipe(FPassword);
  FHasPassword = false;
  FReport.Stopped = FReport.Stopped || FStopped || FCancelled;
  FM.FileLabel(QString());
  return FReport;
}

// ---------------------------------------------------------------------------------------------
// The source modes

void TRestoreRun::TImpl::RunFiles()
{
  if (FO.Names.isEmpty()) {
    Refused(svTr("No files selected!"));
    return;
  }
  if (!PrepareDestination(false))
    return;
  const TZipPath zip = SplitZipPath(FO.Source);
  if (const QString failure = zip.InsideZip() ? QString() : SourceFailure(FO.Source); !failure.isEmpty()) {
    Refused(failure);
    return;
  }
  TSelectionOptions options = FO.Selection;
  options.Password = FPassword;
  const TRestoreSelection selection = SelectFiles(FO.Source, FO.Names, options);
  if (!selection.Failure.isEmpty()) {
    Refused(selection.Failure);
    return;
  }
  FItems = int(FO.Names.size());
  // The selection is keyed by restored name; the run goes by the names in the order chosen.
  QHash<QString, int> bySource;
  static const TFileCopyList kNoFiles;
  const TFileCopyList& files = selection.Folders.empty() ? kNoFiles : selection.Folders[0].Files;
  for (int i = 0; i < files.Count(); ++i)
    bySource.insert(files.At(i).Info.Source, i);
  QHash<QString, QString> notes;
  for (const TSelectionNote& n : selection.Notes)
    if (n.Error)
      notes.insert(n.Path, n.Text);
  if (zip.InsideZip()) {
    std::vector<std::pair<QString, QString>> members;
    for (const QString& name : FO.Names) {
      const QString member = AddPath(WithoutSlash(zip.Inner), name);
      const int i = bySource.value(member, -1);
      // A member that is not listed (or refused) is looked up again and fails by name.
      members.emplace_back(member, i < 0 ? QString() : files.At(i).Name);
    }
    RunMembers(zip, members);
  } else {
    const QString dir = WithoutSlash(FO.Source);
    for (const QString& name : FO.Names) {
      if (Ended())
        break;
      WaitWhilePaused();
      const QString path = AddPath(dir, name);
      const int i = bySource.value(path, -1);
      if (i < 0) {
        const QString line = FRestoreWord + path + FToWord + FTarget;
        // Older versions of one restored name and special files are no failure of the run.
        if (notes.contains(path))
          Dispatch(PathKind(path) == pkNone ? FailedItem(line, path, ceNotFound, QString())
                                            : FailedItem(line, path, 0, notes.value(path)));
        continue;
      }
      const TFileCopyList::TEntry& e = files.At(i);
      Dispatch(FileItem(path, FO.ForViewing ? NamePart(e.Name) : e.Name, e.Info, path));
    }
    Drain();
  }
  if (!FO.ForViewing && !FO.KeepEmptyDirs && !FStopped)
    FFolders->RemoveEmpty();
  Finish();
}

void TRestoreRun::TImpl::RunWholeDirectory()
{
  const TZipPath zip = SplitZipPath(FO.Source);
  if (FO.Destination.trimmed().isEmpty() || !QDir::isAbsolutePath(FO.Destination)) {
    Refused(svTr("Please select an existing destination directory or enter an absolute path"));
    return;
  }
  if (const QString failure = SourceFailure(FO.Source); !failure.isEmpty()) {
    Refused(failure);
    return;
  }
  if (const QString failure = CheckDestination(FO.Source, FO.Destination, FO.Selection.SubDirs); !failure.isEmpty()) {
    Refused(failure);
    return;
  }
  if (!PrepareDestination(true))
    return;
  TSelectionOptions options = FO.Selection;
  const TRestoreSelection selection = SelectWholeDirectory(FO.Source, options, *this);
  if (!selection.Failure.isEmpty()) {
    Refused(selection.Failure);
    return;
  }
  if (selection.Cancelled) {
    FReport.Stopped = true;
    Finish();
    return;
  }
  if (zip.InsideZip()) {
    std::vector<std::pair<QString, QString>> members;
    for (const TSelectedFolder& f : selection.Folders)
      for (const TFileCopyList::TEntry& e : f.Files)
        members.emplace_back(e.Info.Source, AddPath(f.Path, e.Name));
    RunMembers(zip, members);
    // Folders of the archive, so that its empty ones are there when they are to be kept.
    for (const QString& folder : selection.ZipFolders) {
      QString detail;
      if (!Ended())
        FFolders->Make(folder, detail);
    }
  } else {
    const QString root = WithoutSlash(FO.Source);
    for (const TSelectedFolder& f : selection.Folders) {
      if (Ended())
        break;
      QString detail;
      const int code = FFolders->Make(f.Path, detail);
      const QString folder = AddPath(root, f.Path);
      for (const TFileCopyList::TEntry& e : f.Files) {
        if (Ended())
          break;
        WaitWhilePaused();
        const QString stored = AddPath(folder, e.Info.Source);
        const QString logSource = MakeRelativePath(FTarget, stored);
        if (code)
          Dispatch(FailedItem(FRestoreWord + logSource + FToWord + FFolders->Path(f.Path), stored, code, detail));
        else
          Dispatch(FileItem(stored, AddPath(f.Path, e.Name), e.Info, logSource));
      }
    }
    Drain();
    // A folder gets its own time once its contents are written; sub-folders first, because
    // writing into a folder changes its time.
    if (!Ended()) {
      for (auto f = selection.Folders.rbegin(); f != selection.Folders.rend(); ++f) {
        const QString path = FFolders->Path(f->Path);
        if (f->HasStamps && PathKind(path) == pkFolder)
          SetFileTimestamps(path, f->Stamps, true, FO.CreationTime, false);
      }
    }
  }
  for (const TSelectionNote& n : selection.Notes) {
    if (!n.Error || Ended())
      continue;
    ++FReport.Errors;
    AddLog(FRestoreWord + n.Path + FToWord + FTarget);
    AddLog(QStringLiteral("  *** ") + n.Text);
    FReport.ErrorList << svTr("Error restoring file: ") + n.Path << QStringLiteral("   ") + n.Text;
    ++FReport.Processed;
  }
  if (!FO.KeepEmptyDirs && !FStopped) {
    FM.FileLabel(svTr("Delete empty directories"));
    FFolders->RemoveEmpty();
  }
  Finish();
}

void TRestoreRun::TImpl::RunSchedule()
{
  if (FO.Destination.trimmed().isEmpty() || !QDir::isAbsolutePath(FO.Destination)) {
    Refused(svTr("Please select an existing destination directory or enter an absolute path"));
    return;
  }
  const TRestoreSelection selection = SelectFromSchedule(FO.Source, FO.Selection, *this);
  if (!selection.Failure.isEmpty()) {
    Refused(selection.Failure);
    return;
  }
  if (selection.Cancelled) {
    FReport.Stopped = true;
    return;
  }
  const TFileCopyList& files = selection.Folders[0].Files;
  const int n = files.Count();
  FItems = n;
  if (n > 0) {
    if (!PrepareDestination(true))
      return;
    const QString count = CountText(n, N_("No files"), N_("1 file"), N_("%u files"));
    if (!FQ.Confirm(TRestoreQuestions::rqStart,
                    svTr("Restore files") + QLatin1Char('\n') + SvFormat("%s found - start restore?", {count}))) {
      Declined();
      return;
    }
  } else {
    FTarget = WithoutSlash(QDir::cleanPath(FO.Destination));
    FFolders = std::make_unique<TRestoreFolders>(FTarget, false);
  }
  const QString root = WithoutSlash(FO.Source);
  for (const TFileCopyList::TEntry& e : files) {
    if (Ended())
      break;
    WaitWhilePaused();
    Dispatch(FileItem(e.Info.Source, e.Name, e.Info, MakeRelativePath(root, e.Info.Source)));
  }
  Drain();
  FM.Progress(100);
  if (!FO.KeepEmptyDirs && !FStopped)
    FFolders->RemoveEmpty();
  Finish();
}

void TRestoreRun::TImpl::RunZipListing()
{
  const TFileTransferList& list = *FO.ZipListing;
  bool any = false;
  for (int i = 0; i < list.Count() && !any; ++i)
    any = list.Item(i).IsFileLike() && list.IsSelected(i);
  if (!any) {
    Refused(svTr("No files selected!"));
    return;
  }
  if (!PrepareDestination(false))
    return;
  // The members of an archive share its reader: one at a time.
  FWindow = 0;
  QString archive;
  QString openFailure; // why the current archive could not be read; its members fail with it
  for (int i = 0; i < list.Count() && !Ended(); ++i) {
    WaitWhilePaused();
    const TFileTransferInfo& e = list.Item(i);
    if (e.FType == ftZipName) {
      Drain();
      {
        std::lock_guard<std::mutex> lock(FControlLock);
        FZip.reset();
      }
      archive = e.FSource;
      AddLog(svTr("Restore files from zip archive") + QStringLiteral(": ") + archive);
      openFailure.clear();
      OpenArchive(archive, &openFailure);
      continue;
    }
    // A member the listing refused (a name that leaves the destination) or an archive whose
    // directory could not be read is no success of the run.
    if (e.FType == ftError) {
      Dispatch(FailedItem(QStringLiteral("  ->  ") + FRestoreWord + archive, archive, 0, list.Text(i)));
      continue;
    }
    if (!e.IsSelected)
      continue;
    QString rel;
    if (e.IsDirLike(FO.KeepEmptyDirs)) {
      QString detail;
      if (ZipMemberPath(e.FDest, rel) == ceSuccess)
        FFolders->Make(rel, detail);
      continue;
    }
    if (!e.IsFileLike())
      continue;
    // The listing comes from the owner; what it names is checked again before anything is written.
    const bool safe = ZipMemberPath(e.FDest, rel) == ceSuccess && rel == e.FDest;
    const QString line = QStringLiteral("  ->  ") + FRestoreWord + e.FSource + FToWord +
                         (safe ? FFolders->Path(FolderPart(rel)) : FTarget);
    const QString errorPath = archive + QLatin1Char(':') + e.FSource;
    if (!safe) {
      Dispatch(FailedItem(line, errorPath, 0, SvFormat("Illegal file name in archive: %s", {errorPath})));
      continue;
    }
    if (!FZip) {
      Dispatch(FailedItem(line, errorPath, 0, openFailure));
      continue;
    }
    const int index = FindListedMember(*FZip, e);
    if (index < 0) {
      Dispatch(FailedItem(line, errorPath, 0, svTr("Archive changed since it was loaded - please reload")));
      continue;
    }
    TFileTime time;
    DosToFileTime(FZip->Directory()[size_t(index)].TimeStamp, time);
    Dispatch(MemberItem(archive, e.FSource, index, rel, time.Sec));
  }
  Drain();
  {
    std::lock_guard<std::mutex> lock(FControlLock);
    FZip.reset();
  }
  if (!FO.KeepEmptyDirs && !FStopped) {
    FM.FileLabel(svTr("Delete empty directories"));
    FFolders->RemoveEmpty();
  }
  Finish();
}

bool TRestoreRun::TImpl::OpenArchive(const QString& archive, QString* why)
{
  QString failure;
  try {
    auto zip = std::make_unique<TZipRead>(archive, FO.Selection.Password, kmAuto, FO.ZipListing ? kZipBufSize : 0,
                                          FO.PasswordCodePage);
    zip->ReadDirectory();
    std::lock_guard<std::mutex> lock(FControlLock);
    FZip = std::move(zip);
    FZipGeneration = FO.Selection.Password.isEmpty() ? -1 : 0;
    return true;
  } catch (const EZipError& e) {
    failure = e.SysErrorMsg().isEmpty() ? e.Message() : e.Message() + QStringLiteral(": ") + e.SysErrorMsg();
  } catch (const EExtFileStreamError& e) {
    failure = e.Message();
  }
  if (why)
    *why = failure;
  else
    Refused(failure);
  return false;
}

void TRestoreRun::TImpl::RunMembers(const TZipPath& zip, const std::vector<std::pair<QString, QString>>& members)
{
  if (!OpenArchive(zip.Archive))
    return;
  AddLog(svTr("Restore files from zip archive") + QStringLiteral(": ") + zip.Archive);
  // The members share the reader: one at a time.
  FWindow = 0;
  for (const auto& [member, rel] : members) {
    if (Ended())
      break;
    WaitWhilePaused();
    const int index = FZip->IndexOf(member);
    TFileTime time;
    if (index >= 0)
      DosToFileTime(FZip->Directory()[size_t(index)].TimeStamp, time);
    Dispatch(MemberItem(zip.Archive, member, index, FO.ForViewing ? NamePart(member) : rel, time.Sec));
  }
  Drain();
}

// ---------------------------------------------------------------------------------------------
// Items

std::unique_ptr<TRunItem> TRestoreRun::TImpl::FailedItem(const QString& logLine, const QString& errorPath, int code,
                                                         const QString& detail)
{
  auto it = std::make_unique<TRunItem>();
  it->LogLine = logLine;
  it->ErrorPath = errorPath;
  it->Label = errorPath;
  it->State = TRunItem::isFailed;
  it->Code = code;
  it->Detail = detail;
  return it;
}

bool TRestoreRun::TImpl::Decide(TRunItem& it)
{
  it.Job.Unprotect = false;
  if (!it.Decided)
    return true;
  switch (DecideOverwrite(FO.Overwrite, it.Time, ReadDestinationState(it.Job.Dest))) {
  case odWrite:
    return true;
  case odClearReadOnly:
    it.Job.Unprotect = true;
    return true;
  case odKeep:
  case odProtected:
    break;
  }
  it.State = TRunItem::isKept;
  return false;
}

TRestoreRun::TImpl::TPasswordStep TRestoreRun::TImpl::PasswordStep(TRunItem& it, const QString& prompt, bool offerSkip)
{
  if (FHasPassword)
    return psOk;
  QString entered;
  const TRestoreQuestions::TPasswordAnswer answer = FQ.AskPassword(prompt, offerSkip, entered);
  if (answer == TRestoreQuestions::paCancel) {
    Wipe(entered);
    FCancelled = true;
    it.State = TRunItem::isCancelled;
    return psCancel;
  }
  if (answer == TRestoreQuestions::paSkip) {
    Wipe(entered);
    it.State = TRunItem::isSkipped;
    return psSkip;
  }
  if (entered.isEmpty())
    return psEmpty;
  Wipe(FPassword);
  FPassword = entered;
  Wipe(entered);
  FHasPassword = true;
  ++FGeneration;
  return psOk;
}

void TRestoreRun::TImpl::Unchanged(TRunItem& it)
{
  it.Job.Work = jwCopy;
  it.Job.Crypt.reset();
  it.Job.Dest = AddPath(it.DestFolder, it.StoredName);
  it.Time = QFileInfo(it.Job.Source).lastModified().toSecsSinceEpoch();
  if (Decide(it))
    it.State = TRunItem::isRun;
}

void TRestoreRun::TImpl::GivePassword(TRunItem& it)
{
  it.Generation = FGeneration;
  if (it.Job.Work == jwMember) {
    if (FZipGeneration != FGeneration) {
      FZip->InitEncryption(FPassword, kmAuto, FO.PasswordCodePage);
      FZipGeneration = FGeneration;
    }
    return;
  }
  it.Job.Crypt = std::make_unique<TEncryption>(FPassword, kmAuto, TEncryption::DefaultBufSize, FO.PasswordCodePage);
}

std::unique_ptr<TRunItem> TRestoreRun::TImpl::FileItem(const QString& stored, const QString& rel,
                                                       const TFileCopyInfo& info, const QString& logSource)
{
  auto it = std::make_unique<TRunItem>();
  const QString folderRel = FolderPart(rel);
  it->DestFolder = FFolders->Path(folderRel);
  it->LogLine = FRestoreWord + logSource + FToWord + it->DestFolder;
  it->ErrorPath = stored;
  it->Label = FO.Mode == rmDirs ? FFolders->Path(rel) : rel;
  it->StoredName = NamePart(stored);
  it->Decided = !FO.ForViewing;
  it->Job.Source = stored;
  it->Job.Dest = FFolders->Path(rel);
  it->Job.CreationTime = FO.CreationTime;
  it->Job.ResetArchive = FO.ResetArchive;
  it->Job.Folder = &FFolders->Dest();
  it->Size = it->StoredSize = info.FSize;
  const TStoredFileKind kind{info.Compressed, info.ZipCompressed, info.Encrypted, rel};
  const int operation = RestoreOperation(kind);
  auto fail = [&](int code, const QString& detail = QString()) {
    it->State = TRunItem::isFailed;
    it->Code = code | operation;
    it->Detail = detail;
    return std::move(it);
  };
  it->Encrypted = info.Encrypted;
  const int64_t storedTime = info.FTimeStamp.Sec;
  TGzFileInfo header;
  if (kind.ZipCompressed) {
    const int found = GetZipFileInfo(stored, header);
    if (found == 0) {
      it->Job.Work = jwUnzip;
      it->Encrypted = header.Encrypted;
      it->Size = header.USize;
      // Legacy zip encryption is no AES: no password can open it here.
      if (header.Encrypted && header.EncMode <= 0)
        return fail(ceFormat);
    } else if (found == 2 && FO.Mode == rmSched) {
      it->ExtraErrors << svTr("Error reading zip-header: ") + stored;
      return fail(ceBadHeader);
    } else {
      // Not a one-file backup: the archive is restored as it is, under its stored name.
      it->Job.Dest = AddPath(it->DestFolder, it->StoredName);
      it->Encrypted = false;
    }
  } else if (kind.Compressed) {
    it->Job.Work = jwGunzip;
    if (GetGzFileInfo(stored, header)) {
      it->Encrypted = header.Encrypted;
      it->Size = header.USize;
    } else if (FO.Mode == rmSched) {
      it->ExtraErrors << svTr("Error reading gz-header: ") + stored;
      return fail(ceBadHeader);
    }
    // Elsewhere the worker names what is wrong with the header.
  } else if (kind.Encrypted) {
    it->Size = std::max<int64_t>(0, info.FSize - kEncOverhead);
  }
  it->Time = RestoredFileTime(stored, kind, kind.Compressed && !kind.ZipCompressed ? &header : nullptr, storedTime);
  FReport.TotalSize += it->Size;
  if (!Decide(*it)) {
    // A file gone since the scan is an error, not a file that may not be overwritten; a file
    // that is written finds out from the worker.
    if (PathKind(stored) == pkNone)
      return fail(ceNotFound);
    return it;
  }
  if (it->Encrypted) {
    const QString prompt =
      SvFormat("To restore encrypted file:\r\n%s\r\nrequires a password!", {ShortenPath(stored, 50)});
    switch (PasswordStep(*it, prompt, OfferSkip(*it))) {
    case psCancel:
    case psSkip:
      return it;
    case psEmpty:
      Unchanged(*it);
      break;
    case psOk:
      GivePassword(*it);
      break;
    }
    if (it->State != TRunItem::isRun)
      return it;
  }
  QString detail;
  if (const int code = FFolders->Make(folderRel, detail))
    return fail(code, detail);
  return it;
}

std::unique_ptr<TRunItem> TRestoreRun::TImpl::MemberItem(const QString& archive, const QString& member, int index,
                                                         const QString& rel, int64_t time)
{
  auto it = std::make_unique<TRunItem>();
  const QString folderRel = FolderPart(rel);
  it->DestFolder = FFolders->Path(folderRel);
  it->LogLine = QStringLiteral("  ->  ") + FRestoreWord + member + FToWord + it->DestFolder;
  it->ErrorPath = archive + QLatin1Char(':') + member;
  it->Label = member;
  it->Decided = !FO.ForViewing;
  it->Time = time;
  it->Job.Work = jwMember;
  it->Job.Zip = FZip.get();
  it->Job.Member = index;
  it->Job.Source = archive;
  it->Job.Dest = FFolders->Path(rel);
  it->Job.CreationTime = FO.CreationTime;
  it->Job.ResetArchive = FO.ResetArchive;
  it->Job.Folder = &FFolders->Dest();
  auto fail = [&](int code, const QString& detail = QString()) {
    it->State = TRunItem::isFailed;
    it->Code = code | eoUnzip;
    it->Detail = detail;
    return std::move(it);
  };
  if (rel.isEmpty() || it->Job.Member < 0)
    return fail(ceNotFound);
  const TPkHeader& h = FZip->Directory()[size_t(it->Job.Member)];
  if (h.ErrCode)
    return fail(h.ErrCode, h.ErrText);
  it->Size = h.USize;
  it->Encrypted = h.Encrypted();
  if (it->Encrypted && h.CompMethod != zmAes)
    return fail(ceFormat);
  QString detail;
  if (const int code = FFolders->Make(folderRel, detail))
    return fail(code, detail);
  if (!Decide(*it))
    return it;
  if (it->Encrypted) {
    const QString prompt =
      SvFormat("To restore encrypted file:\r\n%s\r\nrequires a password!", {ShortenPath(it->ErrorPath, 50)});
    switch (PasswordStep(*it, prompt, OfferSkip(*it))) {
    case psCancel:
    case psSkip:
      return it;
    // A member has no stored file of its own to keep.
    case psEmpty:
      it->State = TRunItem::isSkipped;
      return it;
    case psOk:
      GivePassword(*it);
      break;
    }
  }
  return it;
}

// ---------------------------------------------------------------------------------------------
// Handing out and reading back in list order

void TRestoreRun::TImpl::Dispatch(std::unique_ptr<TRunItem> it)
{
  if (it->State == TRunItem::isRun) {
    // A small plain or compressed file is done at once; encrypted ones derive a key first. A
    // small file that inflates to a large one goes to a run thread, so that its progress shows.
    if (FWindow > 0 && it->Job.Work != jwMember && !it->Job.Crypt &&
        std::max(it->StoredSize, it->Size) < kInlineSize)
      FWorkers->RunHere(it->Job);
    else
      FWorkers->Submit(it->Job);
  }
  FPending.push_back(std::move(it));
  while (!FPending.empty() && (int(FPending.size()) > FWindow || FPending.front()->State != TRunItem::isRun)) {
    Consume(*FPending.front());
    FPending.pop_front();
  }
}

void TRestoreRun::TImpl::Drain()
{
  while (!FPending.empty()) {
    Consume(*FPending.front());
    FPending.pop_front();
  }
}

bool TRestoreRun::TImpl::WrongPassword(const TRunItem& it) const
{
  if (ErrorNumber(it.Job.Code) != erDecrypt)
    return false;
  if (it.Job.Crypted == crWrongPassword)
    return true;
  return it.Job.Work == jwMember && it.Job.Zip && it.Job.Zip->CryptResult() == crWrongPassword;
}

bool TRestoreRun::TImpl::Retry(TRunItem& it)
{
  if (FStopped)
    return false;
  // Files handed out before a better password was entered simply go again.
  if (!(FHasPassword && it.Generation < FGeneration)) {
    ++it.Attempts;
    Wipe(FPassword);
    FHasPassword = false;
    const QString prompt =
      SvFormat("The password entered for\r\n%s\r\nis invalid! Please try again!", {ShortenPath(it.ErrorPath, 50)});
    switch (PasswordStep(it, prompt, OfferSkip(it))) {
    case psCancel:
    case psSkip:
      return false;
    case psEmpty:
      if (it.Job.Work == jwMember) {
        it.State = TRunItem::isSkipped;
        return false;
      }
      Unchanged(it);
      if (it.State != TRunItem::isRun)
        return false;
      FWorkers->Submit(it.Job);
      return true;
    case psOk:
      break;
    }
  }
  GivePassword(it);
  FWorkers->Submit(it.Job);
  return true;
}

void TRestoreRun::TImpl::Consume(TRunItem& it)
{
  if (it.State == TRunItem::isRun) {
    if (FO.Mode != rmSched)
      ShowLabel(it.Label);
    int shown = -1;
    for (;;) {
      while (!FWorkers->WaitFor(it.Job, kProgressMs)) {
        const int64_t total = it.Job.Total.load(std::memory_order_relaxed);
        const int percent =
          total > 0 ? int(qRound(double(it.Job.Bytes.load(std::memory_order_relaxed)) * 100.0 / double(total))) : 0;
        if (FO.Mode != rmSched && percent != shown)
          FM.Progress(shown = std::clamp(percent, 0, 100));
      }
      if (!WrongPassword(it) || !Retry(it))
        break;
    }
  }
  Record(it);
}

void TRestoreRun::TImpl::CountLabel(bool now)
{
  if (!now && FCountClock.isValid() && FCountClock.elapsed() < kProgressMs)
    return;
  FCountClock.start();
  if (FO.Mode == rmDirs || FO.ZipListing)
    FM.CountText(CountText(FReport.Restored, N_("No files restored"), N_("1 file restored"), N_("%u files restored")));
  else
    FM.CountText(SvFormat("%u of %u files restored",
                          {unsigned(FReport.Restored), unsigned(FO.Mode == rmFiles ? FItems : FReport.Processed)}));
}

void TRestoreRun::TImpl::Record(TRunItem& it)
{
  // A job that Stop reached before it began is no file of this run.
  if (it.State == TRunItem::isRun && !it.Job.Started && ErrorNumber(it.Job.Code) == ErrorNumber(ceUserBreak))
    return;
  if (it.State == TRunItem::isCancelled)
    return;
  ++FReport.Processed;
  if (FO.Mode == rmSched && !(FLabelClock.isValid() && FLabelClock.elapsed() < kProgressMs)) {
    ShowLabel(it.Label);
    FM.Progress(std::max(0, int(qRound(double(FReport.Processed - 1) * 100.0 / double(std::max(1, FItems)))) - 1));
  }
  AddLog(it.LogLine);
  if (it.State == TRunItem::isKept) {
    ++FReport.NotOverwritten;
    AddLog(FKeptLine);
    return;
  }
  if (it.State == TRunItem::isSkipped) {
    ++FReport.Skipped;
    AddLog(QStringLiteral("   => ") + svTr("Skipped: no password"));
    return;
  }
  const bool failed = it.State == TRunItem::isFailed;
  const int code = failed ? it.Code : it.Job.Code;
  const QString detail = failed ? it.Detail : it.Job.Detail;
  if (!failed && ErrorSeverity(code) != esWarning && ErrorNumber(code) == ErrorNumber(ceUserBreak) && FStopped) {
    AddLog(QStringLiteral("  *** ") + ErrorText(code, detail));
    return;
  }
  if (!failed && (code == 0 || ErrorSeverity(code) == esWarning)) {
    // A warning leaves the file in place (its metadata could not all be carried over).
    if (code)
      AddLog(QStringLiteral("  *** ") + ErrorText(code, detail));
    ++FReport.Restored;
    FReport.RestoredSize += it.Size;
    if (FO.ForViewing)
      FReport.Written << it.Job.Dest;
    CountLabel();
    return;
  }
  // A failure without a code is one the selection described (a file it could not take).
  const QString text = code ? ErrorText(code, detail) : detail;
  ++FReport.Errors;
  AddLog(QStringLiteral("  *** ") + text);
  FReport.ErrorList << it.ExtraErrors;
  FReport.ErrorList << svTr("Error restoring file: ") + it.ErrorPath << QStringLiteral("   ") + text;
  if (FO.Mode == rmFiles && FItems < 2)
    FM.FileError(text);
}

QString TRestoreRun::TImpl::Summary() const
{
  return SvFormat("%u of %u files restored", {unsigned(FReport.Restored), unsigned(FReport.Processed)}) +
         QStringLiteral(" (") + CountText(FReport.Errors, N_("No errors"), N_("1 error"), N_("%u errors")) +
         QLatin1Char(')');
}

void TRestoreRun::TImpl::Finish()
{
  CountLabel(true);
  if (FO.Mode == rmSched) {
    const unsigned n = unsigned(FItems ? FItems : FReport.Processed);
    if (FReport.Errors == 0)
      FReport.Message =
        SvFormat("%u of %u files restored (%s of %s)",
                 {unsigned(FReport.Restored), n, SizeText(FReport.RestoredSize), SizeText(FReport.TotalSize)});
    else
      FReport.Message = SvFormat("%u of %u files restored", {unsigned(FReport.Restored), n}) + QStringLiteral(" - ") +
                        SvFormat("%u errors", {unsigned(FReport.Errors)});
  } else if (FReport.Errors == 0) {
    FReport.Message = SvFormat("%u of %u files restored", {unsigned(FReport.Restored), unsigned(FReport.Processed)});
  } else {
    FReport.Message = SvFormat("%u files copied", {unsigned(FReport.Restored)}) + QStringLiteral(" - ") +
                      SvFormat("%u errors", {unsigned(FReport.Errors)});
  }
  FReport.Kind = FReport.Errors ? TRestoreReport::rkDetail : TRestoreReport::rkInformation;
  AddLog(Summary());
}

// ---------------------------------------------------------------------------------------------

TRestoreRun::TRestoreRun(TRestoreRunOptions options, TRestoreQuestions& questions, TRestoreMonitor& monitor)
  : FImpl(std::make_unique<TImpl>(std::move(options), questions, monitor))
{}

TRestoreRun::~TRestoreRun() = default;

TRestoreReport TRestoreRun::Execute()
{
  return FImpl->Execute();
}

void TRestoreRun::Stop()
{
  FImpl->Stop();
}

void TRestoreRun::SetPaused(bool paused)
{
  FImpl->SetPaused(paused);
}

bool TRestoreRun::Paused() const
{
  return FImpl->Paused();
}

QStringList TRestoreRun::Log() const
{
  return FImpl->Log();
}

QString RestoreProgramLine(const QString& internalName, const QString& version)
{
  return internalName + BitnessText() + QStringLiteral(" (") + VersionText(version, 4) + QLatin1Char(')');
}

bool WriteRestoreLog(const QString& path, const QStringList& lines, QString& error)
{
  QSaveFile f(path);
  QByteArray text;
  for (const QString& line : lines)
    text += line.toUtf8() + '\n';
  if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
    error = SvFormat("The restore log \"%s\" could not be written: %s", {path, f.errorString()});
    return false;
  }
  return true;
}
