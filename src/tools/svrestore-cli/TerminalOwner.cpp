/*
 * Answers a restore run's questions and draws its progress line for a run without a window.
 * Confirm says yes at once when the owner was built with `yes`. Otherwise it reads an answer from
 * stdin only when stdin is a terminal, and it keeps the text of any refused question for Declined.
 * AskPassword hands out the given password and asks the terminal for it at most once per run.
 * FHandedOut ties AskPassword to CountText: a second request before a file is counted means the
 * password did not fit. FileLabel, Progress and CountText store their value and redraw one line.
 */
#include "tools/svrestore-cli/TerminalOwner.h"

#include "foundation/LangUtils.h"
#include "tools/common/ToolPassword.h"

#include <QTextStream>

#include <unistd.h>

namespace {

// A question of the run on one line.
QString OneLine(const QString& text)
{
  QString line = text;
  // Replacing each CRLF pair first turns it into one space; replacing LF first would leave a stray
  // CR before that space.
  line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return line;
}

} // namespace

TTerminalOwner::TTerminalOwner(TToolPassword& password, bool yes, bool progress, FILE* err)
  : FPassword(password), FYes(yes), FErr(err), FLine(err, progress)
{}

bool TTerminalOwner::Confirm(TQuestion, const QString& text)
{
  if (FYes)
    return true;
  FLine.Clear();
  if (isatty(STDIN_FILENO)) {
    PrintText(FErr, OneLine(text) + QStringLiteral(" [y/N] "));
    QTextStream in(stdin);
    const QString answer = in.readLine().trimmed().toLower();
    // Any other answer counts as No, including an empty line or end of input.
    if (answer == QLatin1String("y") || answer == QLatin1String("yes") || answer == svTr("y"))
      return true;
  }
  // This is also reached when stdin is no terminal, so without --yes a confirmation is refused
  // instead of read.
  FDeclined = OneLine(text);
  return false;
}

TRestoreQuestions::TPasswordAnswer TTerminalOwner::AskPassword(const QString& prompt, bool, QString& password)
{
  FLine.Clear();
  // The run asks again only when the password it was given did not fit this file.
  if (FHandedOut) {
    FHandedOut = false;
    PrintText(FErr, QStringLiteral("svrestore-cli: ") +
                      SvFormat("%s: the password does not fit; the file is skipped.", {OneLine(prompt)}) +
                      QLatin1Char('\n'));
    return paSkip;
  }
  if (!FPassword.Given() && !FAsked) {
    FAsked = true;
    FPassword.AskOnTerminal(OneLine(prompt) + QLatin1Char(' ') + svTr("Password: "));
  }
  if (!FPassword.Given()) {
    PrintText(FErr, QStringLiteral("svrestore-cli: ") +
                      SvFormat("%s No password was given (--password-file or %s); the file is skipped.",
                               {OneLine(prompt), FPassword.Variable()}) +
                      QLatin1Char('\n'));
    return paSkip;
  }
  password = FPassword.Text();
  FHandedOut = true;
  return paOk;
}

void TTerminalOwner::FileLabel(const QString& text)
{
  FLabel = text;
  Draw();
}

void TTerminalOwner::Progress(int percent)
{
  FPercent = percent;
  Draw();
}

void TTerminalOwner::CountText(const QString& text)
{
  FCount = text;
  // A file restored: the password it was given fitted.
  FHandedOut = false;
  Draw();
}

void TTerminalOwner::Draw()
{
  if (!FLine.Shown())
    return;
  QString label = FLabel;
  constexpr int kWidth = 48;
  // A 60-character label becomes "..." plus its last 45 characters, keeping the width at 48 and
  // the end of the path visible.
  if (label.size() > kWidth)
    label = QStringLiteral("...") + label.right(kWidth - 3);
  FLine.Draw(QStringLiteral("%1%  %2  %3").arg(FPercent, 3).arg(FCount, label));
}
