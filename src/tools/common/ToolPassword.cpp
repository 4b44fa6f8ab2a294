#include "tools/common/ToolPassword.h"

#include "foundation/LangUtils.h"

#include <QFile>

#include <cstdio>

namespace {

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
  if (FFile.isEmpty()) {
    FText = qEnvironmentVariable(FVariable.toLocal8Bit().constData());
    return true;
  }
  QFile f;
  // Unbuffered, so that no copy of the password stays behind in a buffer of QFile.
  const QIODevice::OpenMode mode = QIODevice::ReadOnly | QIODevice::Unbuffered;
  const bool open = FFile == QLatin1String("-") ? f.open(stdin, mode) : (f.setFileName(FFile), f.open(mode));
  if (!open) {
    error = SvFormat("The password file \"%s\" cannot be read: %s", {FFile, f.errorString()});
    return false;
  }
  QByteArray raw = f.readAll();
  // Only the first line counts, so that an editor's final line break is no part of it.
  const qsizetype end = raw.indexOf('\n');
  FText = QString::fromUtf8(QByteArrayView(raw.constData(), end < 0 ? raw.size() : end));
  if (FText.endsWith(QLatin1Char('\r')))
    FText.chop(1);
  raw.fill('\0');
  return true;
}
