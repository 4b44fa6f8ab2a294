#pragma once
// A restore run: writes the files that RestoreSelection takes for a source mode into the
// destination folder, decompressing and decrypting on the way, with the overwrite rule, password
// questions, counters, the restore log and the final report.
//
// The run needs no window. It runs on the thread that calls Execute (the window gives it a
// thread of its own, svrestore-cli its main thread) and talks to its owner only through the two
// interfaces below: questions, which the run waits for, and what it shows, which never waits.
// Stop and Pause may be called from any thread while Execute runs.

#include "restore/OverwriteRule.h"
#include "restore/RestoreSelection.h"
#include "restore/RestoreSettings.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>

class TFileTransferList;

// The questions of a run. Called on the run's thread; the call returns when the user (or a
// command-line option) has answered. An owner with a window shows the question on its own
// thread and lets the run wait meanwhile; it never runs an event loop of its own for it.
class TRestoreQuestions {
public:
  virtual ~TRestoreQuestions() = default;

  enum TQuestion {
    rqCreateDestination, // "Destination directory not found - create?"
    rqNotEmpty,          // "Destination directory not empty - start restore anyway?"
    rqStart,             // files from schedule: "Restore files" + line break + "%s found - start restore?"
  };
  // Yes or no; `text` is the translated question.
  virtual bool Confirm(TQuestion question, const QString& text) = 0;

  enum TPasswordAnswer { paOk, paCancel, paSkip };
  // `prompt` is the translated request ("To restore encrypted file: …" or the "invalid" form);
  // Skip is offered only when `offerSkip`. On paOk `password` holds what was entered (it may be
  // empty: the stored file is then copied unchanged). An owner that cannot ask (a command line
  // without a terminal and without a password) may answer paSkip even where Skip is not
  // offered: the file is then left out and logged as skipped for lack of a password.
  virtual TPasswordAnswer AskPassword(const QString& prompt, bool offerSkip, QString& password) = 0;
};

// What a run shows while it works. Called on the run's thread; an implementation queues and
// merges (a window updates at most ~30 times a second) and never makes the run wait.
class TRestoreMonitor {
public:
  virtual ~TRestoreMonitor() = default;
  // The file being restored (or "Delete empty directories"); empty clears it.
  virtual void FileLabel(const QString& text) = 0;
  // 0 to 100.
  virtual void Progress(int percent) = 0;
  // The count label: "%u of %u files restored", "1 file restored", …
  virtual void CountText(const QString& text) = 0;
  // Selected files with fewer than two items: a failure is shown at once (an error box), not
  // only in the final report.
  virtual void FileError(const QString& text) = 0;
};

struct TRestoreRunOptions {
  TRestoreMode Mode = rmDirs;
  // Selected files: the folder the names are in (a plain folder, or ARCHIVE.zip/inner/folder).
  // Whole directory: the folder, or ARCHIVE.zip[/inner/folder]. Schedule: the folder of the runs.
  QString Source;
  QStringList Names;   // selected files: the chosen names in Source
  QString Destination; // must be absolute
  TSelectionOptions Selection;
  TOverwriteRule Overwrite;
  bool CreationTime = false;  // "Restore creation time"
  bool ResetArchive = false;  // "Reset archive bit"
  bool KeepEmptyDirs = false; // "Restore empty subdirectories"; off: folders this run created and left empty go
  // "Open selected file": one stored file into the viewing folder, without the overwrite check,
  // without the destination questions.
  bool ForViewing = false;
  // The first log line: internal name, bitness text, " (", four-part version, ")".
  QString ProgramLine;
  // Files restored at once; 0: one per core. Members of a zip archive go one at a time: they
  // share the archive's reader.
  int Workers = 0;
  // The zip page: restores the selected entries of this listing (ZipListing) in its order; Mode
  // and Source are not used, Selection.Password is the password the names were read with. The
  // listing stays the caller's and must not change while the run lasts.
  const TFileTransferList* ZipListing = nullptr;
  // The Windows code page that passwords of files made on Windows are tried in after UTF-8.
  int PasswordCodePage = DefaultLegacyCodePage;
};

// How the run ended and what the owner reports.
struct TRestoreReport {
  enum TKind {
    rkRefused,     // a source or destination problem before any file: Message says which
    rkDeclined,    // a question was answered No (nothing is reported)
    rkInformation, // no errors: an information box with Message
    rkDetail,      // errors: the detail dialog with Message and ErrorList
  };
  TKind Kind = rkDeclined;
  QString Message;       // translated
  QStringList ErrorList; // "Error restoring file: …" and "   " + the error text, in list order
  int Restored = 0;
  int Processed = 0; // selected items processed, files found, or schedule entries
  int Errors = 0;
  int NotOverwritten = 0;
  int Skipped = 0;       // left out for lack of a password
  bool Stopped = false;  // Stop, or Cancel in a password question
  int64_t TotalSize = 0; // schedule: sizes of the listed files
  int64_t RestoredSize = 0;
  QStringList Written; // ForViewing: the file written
};

class TRestoreRun {
public:
  TRestoreRun(TRestoreRunOptions options, TRestoreQuestions& questions, TRestoreMonitor& monitor);
  ~TRestoreRun();
  TRestoreRun(const TRestoreRun&) = delete;
  TRestoreRun& operator=(const TRestoreRun&) = delete;

  // Selects, asks, restores and removes empty folders; returns when the run has ended. The
  // password entered during the run is wiped before it returns.
  TRestoreReport Execute();

  // Any thread. Stop cancels the files in progress (their destinations stay as they were) and
  // ends the run after them; Pause holds every worker before its next block.
  void Stop();
  void SetPaused(bool paused);
  bool Paused() const;

  // The log lines of the run so far (complete once Execute has returned).
  QStringList Log() const;

private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// The first line of every run's log: `internalName`, the bitness text, " (", the version text of
// four parts, ")".
QString RestoreProgramLine(const QString& internalName, const QString& version);

// Writes `lines` as UTF-8 text to `path` in place of its previous content: a temporary file
// beside it renamed over it, so that a crash leaves the old log or the new one. False with
// `error` naming the file and the cause.
bool WriteRestoreLog(const QString& path, const QStringList& lines, QString& error);
