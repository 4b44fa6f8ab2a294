#pragma once
// The password of a tool's run: the first line of the file that --password-file names ("-" reads
// standard input), else the value of an environment variable. Never a word of the command line,
// where other users can read it. The text is wiped when the object goes.

#include "tools/common/ToolCommandLine.h"

#include <QString>

class TToolPassword {
public:
  explicit TToolPassword(QString variable);
  ~TToolPassword();
  TToolPassword(const TToolPassword&) = delete;
  TToolPassword& operator=(const TToolPassword&) = delete;

  // The option --password-file, for the tool's command line; it keeps the file name here.
  TToolOption Option();
  const QString& Variable() const { return FVariable; }

  // Reads the password. False with `error` set when a password file was named but cannot be read.
  bool Load(QString& error);
  bool Given() const { return !FText.isEmpty(); }
  // Asks on the controlling terminal, without echo, when standard input is one; false (nothing
  // asked) otherwise, or when nothing was entered.
  bool AskOnTerminal(const QString& prompt);
  const QString& Text() const { return FText; }

private:
  QString FVariable;
  QString FFile;
  QString FText;
};
