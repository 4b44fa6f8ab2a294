/*
 * Implements the shared test helpers: paths built from SV_SOURCE_DIR and SV_BIN_DIR, file reads
 * and writes through QFile or, for names held as raw bytes, through POSIX calls, and runs of
 * external programs. Every program run goes through one QProcess routine that takes its
 * environment as an argument. RunTool passes the test's own environment, the password runners
 * remove or set one variable, and RunSvTask sets TZ and LANGUAGE. TPipeWriter makes a FIFO in its
 * constructor and feeds it from a thread of its own until the data ends, the reader leaves or the
 * destructor sets the stop flag and joins.
 */
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

QString SourcePath(const QString& relative)
{
  const QByteArray root = qgetenv("SV_SOURCE_DIR");
  return QDir(QString::fromLocal8Bit(root)).filePath(relative);
}

QString DataPath(const QString& relative)
{
  return SourcePath(QStringLiteral("tests/data/") + relative);
}

QByteArray ReadAll(const QString& path)
{
  QFile f(path);
  // A file that cannot be opened gives the same empty result as an empty file, so callers cannot
  // tell the two apart.
  if (!f.open(QIODevice::ReadOnly))
    return QByteArray();
  return f.readAll();
}

QStringList ReadLines(const QString& path)
{
  // Splits on '\n' only, so a '\r' from CRLF text stays at the end of each line; SkipEmptyParts
  // drops blank lines and the empty piece after a final newline.
  return QString::fromUtf8(ReadAll(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool WriteAll(const QString& path, const QByteArray& data)
{
  // The result of mkpath is ignored; a parent that cannot be made shows up as the open below
  // failing.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // A short write counts as failure, as does a failed flush.
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size() && f.flush();
}

QByteArray ReadNative(const QByteArray& path)
{
  // open(2) takes the byte path to the file system unconverted; QFile then adopts the descriptor
  // and, through AutoCloseHandle, closes it itself.
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  QFile f;
  if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    // When QFile refuses the descriptor it has not taken it over, so it is closed here.
    if (fd >= 0)
      ::close(fd);
    return QByteArray();
  }
  return f.readAll();
}

bool WriteNative(const QByteArray& path, const QByteArray& data)
{
  // Makes each ancestor in turn, searching from index 1 so that a leading '/' gives no empty
  // prefix: for "a/b/c" it tries "a", then "a/b". Errors such as EEXIST are ignored; the open
  // below reports a real failure.
  for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
    ::mkdir(path.left(slash).constData(), 0777);
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  QFile f;
  if (fd < 0 || !f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0)
      ::close(fd);
    return false;
  }
  return f.write(data) == data.size() && f.flush();
}

bool NativeExists(const QByteArray& path)
{
  struct stat st;
  // lstat, so that a dangling symbolic link still counts as present.
  return ::lstat(path.constData(), &st) == 0;
}

bool RemoveNativeTree(const QByteArray& path)
{
  const auto remove = [](const char* entry, const struct stat*, int kind, struct FTW*) {
    // With FTW_DEPTH a folder is reported as FTW_DP after its contents, so rmdir meets it empty;
    // every other entry, links included under FTW_PHYS, is unlinked. Returning -1 on any failure
    // stops the walk.
    return (kind == FTW_DP ? ::rmdir(entry) : ::unlink(entry)) == 0 ? 0 : -1;
  };
  // 16 is the most descriptors nftw keeps open at once.
  return ::nftw(path.constData(), remove, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

namespace {
TToolResult RunProcess(const QString& program, const QStringList& args, const QByteArray& input, int timeoutMs,
                       const QProcessEnvironment& env)
{
  TToolResult r;
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  // A program that does not start within 10 seconds gives Started false and ExitCode -1.
  if (!p.waitForStarted(10000))
    return r;
  r.Started = true;
  if (!input.isEmpty())
    p.write(input);
  // Closing stdin lets programs that read until the end of their input finish.
  p.closeWriteChannel();
  // On timeout the process is killed and reaped; the result keeps Started true, ExitCode -1 and no
  // output.
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  // A crash also gives -1, so only Started tells a failed start apart from a crash or timeout.
  r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.Out = p.readAllStandardOutput();
  r.Err = p.readAllStandardError();
  return r;
}
} // namespace

TToolResult RunTool(const QString& program, const QStringList& args, const QByteArray& input, int timeoutMs)
{
  return RunProcess(program, args, input, timeoutMs, QProcessEnvironment::systemEnvironment());
}

void UseHomeFolder(const QString& home)
{
  const QByteArray h = home.toLocal8Bit();
  qputenv("HOME", h);
  qputenv("XDG_CONFIG_HOME", h + "/.config");
  qputenv("XDG_DATA_HOME", h + "/.local/share");
  // The system-wide XDG search lists point inside `home` as well, so nothing under the machine's
  // own config or data folders is found.
  qputenv("XDG_CONFIG_DIRS", h + "/etc/xdg");
  qputenv("XDG_DATA_DIRS", h + "/usr/share");
  for (const char* v : {"XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION"})
    qunsetenv(v);
}

bool RunPython(const char* script, const QStringList& args)
{
  const TToolResult r =
    RunTool(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
  // A program that never started also gives ExitCode -1, with empty error output.
  if (r.ExitCode != 0)
    qWarning("%s", r.Err.constData());
  return r.ExitCode == 0;
}

bool SetFileTimes(const QString& path, qint64 secsSinceEpoch)
{
  // Index 0 is the access time and index 1 the modification time; both get the same whole second.
  const struct timespec t[2] = {{time_t(secsSinceEpoch), 0}, {time_t(secsSinceEpoch), 0}};
  return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, AT_SYMLINK_NOFOLLOW) == 0;
}

QString SvFilePath()
{
  return QString::fromLocal8Bit(qgetenv("SV_BIN_DIR")) + QStringLiteral("/svfile");
}

namespace {

// Runs a tool of this build with the password variable `variable` set to `password`, or unset
// when it is null.
TToolResult RunWithPassword(const QString& program, const QString& variable, const QStringList& args,
                            const QString& password, const QByteArray& input, int timeoutMs)
{
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Removing first keeps a value inherited from the test's environment out of the run when
  // `password` is null; an empty non-null password is set as the empty value.
  env.remove(variable);
  if (!password.isNull())
    env.insert(variable, password);
  return RunProcess(program, args, input, timeoutMs, env);
}

} // namespace

TToolResult RunSvFile(const QStringList& args, const QString& password, const QByteArray& input)
{
  return RunWithPassword(SvFilePath(), QStringLiteral("SVFILE_PASSWORD"), args, password, input, 120000);
}

QString SvRestoreCliPath()
{
  return QString::fromLocal8Bit(qgetenv("SV_BIN_DIR")) + QStringLiteral("/svrestore-cli");
}

TToolResult RunSvRestoreCli(const QStringList& args, const QString& password, const QByteArray& input)
{
  // svrestore-cli gets five minutes; svfile and svtask get two.
  return RunWithPassword(SvRestoreCliPath(), QStringLiteral("SVRESTORE_PASSWORD"), args, password, input, 300000);
}

QStringList TreeEntries(const QString& dir)
{
  QStringList out;
  // Hidden and System include dot files and entries such as broken links and FIFOs.
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    out << QDir(dir).relativeFilePath(it.next());
  // Sorting makes the list independent of the order the file system returns.
  out.sort();
  return out;
}

QStringList TreeContents(const QString& dir)
{
  QStringList out;
  for (const QString& rel : TreeEntries(dir)) {
    const QString path = QDir(dir).filePath(rel);
    // QFileInfo follows links, so a link to a folder is listed with a trailing '/'.
    out << (QFileInfo(path).isDir() ? rel + QLatin1Char('/') : rel + QLatin1Char('=') + QString::fromUtf8(ReadAll(path)));
  }
  return out;
}

TToolResult RunSvTask(const QStringList& args, const QByteArray& zone, const QByteArray& language)
{
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TZ"), QString::fromLatin1(zone));
  env.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(language));
  const QString program = QString::fromLocal8Bit(qgetenv("SV_BIN_DIR")) + QStringLiteral("/svtask");
  return RunProcess(program, args, {}, 120000, env);
}

TPipeWriter::TPipeWriter(const QString& path, QByteArray data, bool endless)
  : FPath(path), FData(std::move(data)), FEndless(endless)
{
  // mkfifo fails when something already exists at `path`; then no thread starts and IsValid() is
  // false.
  FValid = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
  if (FValid)
    FThread = std::thread([this] { Feed(); });
}

TPipeWriter::~TPipeWriter()
{
  // Both loops in Feed test the flag and wait at most 50 ms between tests, so the join returns
  // soon even if the reader never comes.
  FStop = true;
  if (FThread.joinable())
    FThread.join();
}

void TPipeWriter::Feed()
{
  // A reader that has gone makes write() fail with EPIPE instead of ending the test program.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  // pthread_sigmask changes the mask of the feeding thread alone.
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  const QByteArray name = QFile::encodeName(FPath);
  // Endless, the writer holds a reading end too: the pipe never reports its end to the reader.
  int fd = -1;
  while (fd < 0 && !FStop) {
    // With O_NONBLOCK a write-only open fails with ENXIO while no reader has the FIFO open, hence
    // the retry every 5 ms; on Linux an O_RDWR open does not wait for a reader.
    fd = ::open(name.constData(), (FEndless ? O_RDWR : O_WRONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO) // no reader yet
      ::usleep(5000);
    else if (fd < 0)
      return;
  }
  qsizetype at = 0;
  // Empty data writes nothing in either mode; without the emptiness test an endless writer would
  // loop forever.
  while (!FStop && (FEndless || at < FData.size()) && !FData.isEmpty()) {
    const ssize_t n = ::write(fd, FData.constData() + at, size_t(FData.size() - at));
    if (n > 0) {
      at += n;
      // Endless mode wraps around: with 10 bytes, once `at` reaches 10 it goes back to 0.
      if (FEndless && at == FData.size())
        at = 0;
    } else if (n < 0 && errno == EAGAIN) {
      // EAGAIN means the pipe is full; wait up to 50 ms for room, then test the stop flag again.
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 50);
    } else if (n < 0 && errno != EINTR) {
      // EPIPE from a reader that left, and any error other than EINTR, ends the writing; EINTR and
      // a zero-byte write retry.
      break;
    }
  }
  // fd is still negative only when the stop flag ended the open loop.
  if (fd >= 0)
    ::close(fd);
}
