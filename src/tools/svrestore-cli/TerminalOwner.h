#pragma once
// The owner of a restore run on a terminal: answers the run's questions from the command line
// (--yes, the password from a file or the environment) or, on a terminal, from the user, and
// draws the progress line.

#include "restore/RestoreRun.h"
#include "tools/common/ToolOutput.h"

#include <QString>

#include <cstdio>

class TToolPassword;

class TTerminalOwner : public TRestoreQuestions, public TRestoreMonitor {
public:
  // `yes` answers every confirmation; `progress` asks for the progress line (drawn only when
  // `err` is a terminal).
  TTerminalOwner(TToolPassword& password, bool yes, bool progress, FILE* err);

  bool Confirm(TQuestion question, const QString& text) override;
  TPasswordAnswer AskPassword(const QString& prompt, bool offerSkip, QString& password) override;

  void FileLabel(const QString& text) override;
  void Progress(int percent) override;
  void CountText(const QString& text) override;
  void FileError(const QString&) override {}

  // The question answered No, for the message that tells why nothing was restored.
  const QString& Declined() const { return FDeclined; }
  // Clears the progress line before a message is written.
  void ClearLine() { FLine.Clear(); }

private:
  void Draw();

  TToolPassword& FPassword;
  bool FYes;
  FILE* FErr;
  TProgressLine FLine;
  bool FAsked = false;     // the terminal was asked for the password
  bool FHandedOut = false; // the last answer gave the password: a further question says it failed
  QString FDeclined;
  QString FLabel;
  QString FCount;
  int FPercent = 0;
};
