/*
 * Holds a run's password and wipes it. --password-file only records a file name; Load later reads
 * either that file's first line or the named environment variable. AskOnTerminal is the
 * interactive path: it prompts on the controlling terminal with echo off. Load and AskOnTerminal
 * wipe the old text before setting a new one, and the destructor wipes it last.
 */
#include "tools/common/ToolPassword.h"

#include "foundation/LangUtils.h"

#include <QFile>

#include <cstdio>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace {

// Overwrites the characters with zeros before emptying the string.
void Wipe(QString& s)
{
  s.fill(QChar(0));
  s.clear();
}

} // namespace

TToolPassword::TToolPassword(QString variable) : FVariable(std::move(variable)) {}

TToolPassword::~TToolPassword()
{
  Wipe(FText);
}

// The handler captures this, so the object must outlive the command line that holds the option.
// The handler only records the file name, which Load reads later.
TToolOption TToolPassword::Option()
{
  return {QStringLiteral("--password-file"), QString(), QStringLiteral("FILE"),
          SvFormat("the password is the first line of FILE (- for standard\n"
                   "input); else the variable %s. Passwords are\n"
                   "never taken from the command line.",
                   {FVariable}),
          [this](const QString& value, QString&) {
            FFile = value;
            return true;
          }};
}

bool TToolPassword::Load(QString& error)
{
  Wipe(FText);
  // Without a file the environment variable is read; an unset or empty one gives no password,
  // which is still no error.
  if (FFile.isEmpty()) {
    FText = qEnvironmentVariable(FVariable.toLocal8Bit().constData());
    return true;
  }
  QFile f;
  // Unbuffered, so that no copy of the password stays behind in a buffer of QFile.
  const QIODevice::OpenMode mode = QIODevice::ReadOnly | QIODevice::Unbuffered;
  // "-" reads standard input; any other name is opened as a file.
  const bool open = FFile == QLatin1String("-") ? f.open(stdin, mode) : (f.setFileName(FFile), f.open(mode));
  if (!open) {
    error = SvFormat("The password file \"%s\" cannot be read: %s", {FFile, f.errorString()});
    return false;
  }
  QByteArray raw = f.readAll();
  // Only the first line counts, so that an editor's final line break is no part of it.
  const qsizetype end = raw.indexOf('\n');
  // E.g. "secret\r\nold" yields secret: the text stops at the first line break, and a Windows
  // carriage return is chopped below.
  FText = QString::fromUtf8(QByteArrayView(raw.constData(), end < 0 ? raw.size() : end));
  if (FText.endsWith(QLatin1Char('\r')))
    FText.chop(1);
  // The raw bytes are zeroed once converted.
  raw.fill('\0');
  return true;
}

bool TToolPassword::AskOnTerminal(const QString& prompt)
{
  // A run whose standard input is not a terminal is never held up by a prompt. The prompt and the
  // answer go through /dev/tty rather than the standard streams.
  if (!isatty(STDIN_FILENO))
    return false;
  FILE* tty = std::fopen("/dev/tty", "r+");
  if (!tty)
    return false;
  const int fd = fileno(tty);
  termios saved{};
  const bool quiet = tcgetattr(fd, &saved) == 0;
  if (quiet) {
    termios silent = saved;
    silent.c_lflag &= ~tcflag_t(ECHO);
    // TCSAFLUSH also discards input typed before the prompt appeared.
    tcsetattr(fd, TCSAFLUSH, &silent);
  }
  const QByteArray p = prompt.toLocal8Bit();
  std::fwrite(p.constData(), 1, size_t(p.size()), tty);
  std::fflush(tty);
  char line[512];
  // Reads at most 511 bytes, the line break included.
  const bool read = std::fgets(line, sizeof line, tty) != nullptr;
  if (quiet)
    tcsetattr(fd, TCSAFLUSH, &saved);
  // The Enter key was not echoed, so a newline moves past the prompt.
  std::fputs("\n", tty);
  std::fclose(tty);
  Wipe(FText);
  if (read) {
    // Line breaks are removed wherever they are, and the buffer is zeroed after conversion.
    FText = QString::fromLocal8Bit(line).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    std::memset(line, 0, sizeof line);
  }
  return !FText.isEmpty();
}
