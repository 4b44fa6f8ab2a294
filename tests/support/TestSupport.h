#pragma once
// Small helpers shared by the tests: fixture paths, files with given bytes, external tools.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

// Points HOME and the XDG folders of the user and the system at folders below `home`, and
// forgets the desktop in use, so that nothing of the machine's desktop settings takes part.
void UseHomeFolder(const QString& home);
// Path of a file in the source tree (SV_SOURCE_DIR is set by CTest).
QString SourcePath(const QString& relative);
// Path of a fixture under tests/data.
QString DataPath(const QString& relative);
QByteArray ReadAll(const QString& path);
// The non-empty lines of a UTF-8 text file; none when it is missing.
QStringList ReadLines(const QString& path);
// Writes the bytes, creating missing parent folders; fails the test on error.
bool WriteAll(const QString& path, const QByteArray& data);
// The same for paths given as the bytes the file system holds, which QString cannot carry when a
// name is no valid UTF-8.
QByteArray ReadNative(const QByteArray& path);
bool WriteNative(const QByteArray& path, const QByteArray& data);
// Whether something (a link too) is at `path`.
bool NativeExists(const QByteArray& path);
// Removes the tree at `path` without following links. QTemporaryDir cannot remove entries whose
// names are no valid UTF-8: QDir does not list them.
bool RemoveNativeTree(const QByteArray& path);

struct TToolResult {
  int ExitCode = -1;
  QByteArray Out;
  QByteArray Err;
  bool Started = false;
};
// Runs an external program to completion (oracles such as 7z, gzip, python3).
TToolResult RunTool(const QString& program, const QStringList& args, const QByteArray& input = {},
                    int timeoutMs = 120000);
// Runs a Python script with arguments; Python writes what it is told: gzip files with any stored
// name, zip archives of other tools. False (with its error output as a warning) when it failed.
bool RunPython(const char* script, const QStringList& args);
// Sets the last-write and last-access time of `path` (a link itself, not its target).
bool SetFileTimes(const QString& path, qint64 secsSinceEpoch);
// The svfile tool of this build (SV_BIN_DIR is set by CTest).
QString SvFilePath();
// Runs svfile with SVFILE_PASSWORD set to `password`, or unset when it is null.
TToolResult RunSvFile(const QStringList& args, const QString& password = QString(), const QByteArray& input = {});

// The entries below `dir`, relative to it, sorted.
QStringList TreeEntries(const QString& dir);
// The same with what they hold: "path=content" for a file, "path/" for a folder.
QStringList TreeContents(const QString& dir);

// The svrestore-cli tool of this build, and a run of it with SVRESTORE_PASSWORD set to `password`,
// or unset when it is null.
QString SvRestoreCliPath();
TToolResult RunSvRestoreCli(const QStringList& args, const QString& password = QString(), const QByteArray& input = {});

// The svtask tool of this build, run with the time zone TZ=`zone` and the messages in `language`.
TToolResult RunSvTask(const QStringList& args, const QByteArray& zone, const QByteArray& language = "en");

// A named pipe at `path` that a thread of its own feeds with `data`, as a program at the other end
// of `cmd | svfile …` would: in pieces, as fast as the reader takes them. Finite, it closes the
// pipe after `data`, which is the reader's end of the file; endless, it writes `data` again and
// again and keeps the pipe open until the object goes. A reader that leaves early ends the
// writing (no SIGPIPE).
class TPipeWriter {
public:
  TPipeWriter(const QString& path, QByteArray data, bool endless = false);
  ~TPipeWriter();
  TPipeWriter(const TPipeWriter&) = delete;
  TPipeWriter& operator=(const TPipeWriter&) = delete;
  // False when the pipe could not be made.
  bool IsValid() const { return FValid; }

private:
  void Feed();

  QString FPath;
  QByteArray FData;
  bool FEndless;
  bool FValid = false;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};
