#include "FileErrors.h"

#include "LangUtils.h"

#include <cerrno>
#include <cstring>

namespace {
// Message ids of the error numbers, index = number; nullptr marks a number without text.
constexpr const char* kErrorTexts[] = {
  nullptr,
  "Could not create file",
  "Could not open file",
  "Could not close file",
  "Could not read from file",
  "Could not write to file",
  "Attributes could not be set",
  "Low disk space",
  "Illegal file header",
  "Corrupt file",
  "Encryption failed",
  "Decryption failed",
  "Verification failed",
  "Path too long",
  "File not found",
  "Timestamp could not be set",
  "Error copying document summary",
  "Timeout error on copying file",
  "Undefined stream",
  "Permissions could not be copied",
  "File already exists",
  "Size mismatch",
  "Could not open destination file for verification",
  "Could not create directory",
  "Could not read from FTP",
  "Could not write to FTP",
  "Could not connect to FTP server",
  "FTP connection was closed by server",
  "Could not open FTP data connection",
  "Timeout error on copying file via FTP",
  "Different content",
  "Error creating new zip segment",
  "Illegal zip signature",
  "Could not extract file",
  "Unsupported file format",
  "Could not rename temporary file",
  "Error reading next zip segment",
  "Error copying alternate data streams",
  "Error deleting file",
};
constexpr int kErrorTextCount = int(sizeof(kErrorTexts) / sizeof(kErrorTexts[0]));

const char* ErrorNumberText(int number)
{
  if (number == erUserBreak)
    return "Terminated by user";
  return number > 0 && number < kErrorTextCount ? kErrorTexts[number] : nullptr;
}

QString SeverityText(int severity)
{
  switch (severity) {
  case esError: return svTr("Error - ");
  case esWarning: return svTr("Warning - ");
  case esError2: return svTr("Error(2) - ");
  default: return QString();
  }
}

QString OperationText(int operation)
{
  switch (operation) {
  case eoCopy: return svTr("Copy");
  case eoGZip: return svTr("gzip");
  case eoGUnzip: return svTr("gunzip");
  case eoZip: return svTr("Zip");
  case eoEncrypt: return svTr("Encrypt");
  case eoDecrypt: return svTr("Decrypt");
  case eoUnzip: return svTr("Unzip");
  default: return QString();
  }
}

QString Hex8(uint32_t v)
{
  return QString::number(v, 16).rightJustified(8, QLatin1Char('0'));
}

bool HasSystemMessage(uint32_t code)
{
  const uint32_t facility = (code >> 16) & 0x7FF;
  return facility == 0 || facility == 7;
}
} // namespace

bool IsDiskFull(int sysError)
{
  return sysError == ENOSPC || sysError == EDQUOT;
}

int WriteFailureCode(int sysError)
{
  return IsDiskFull(sysError) ? ceDiskFull : ceWrite;
}

QString SystemMessage(int sysError)
{
  char buf[256];
  // GNU strerror_r: returns either buf or a static string, never fails.
  return QString::fromLocal8Bit(strerror_r(sysError, buf, sizeof buf));
}

QString CopyErrorMessage(int errCode, const QString& fileName, const QString& extra)
{
  const int number = ErrorNumber(errCode);
  QString text;
  if (number == erNone) {
    text = SystemMessage(0);
  } else if (const char* msgid = ErrorNumberText(number)) {
    text = SeverityText(ErrorSeverity(errCode)) + svTr(msgid);
  } else {
    text = SeverityText(ErrorSeverity(errCode))
         + SvFormat("Unknown error code ($%.8x)", {uint32_t(errCode)});
  }
  const QString operation = OperationText(ErrorOperation(errCode));
  if (fileName.isEmpty()) {
    if (!operation.isEmpty())
      text += SvFormat(" (-> %s)", {operation});
    return text;
  }
  if (extra.isEmpty() && operation.isEmpty())
    text += SvFormat(": \"%s\"", {fileName});
  else if (operation.isEmpty())
    text += SvFormat(": \"%s\" (%s)", {fileName, extra});
  else if (extra.isEmpty())
    text += SvFormat(": \"%s\" (-> %s)", {fileName, operation});
  else
    text += SvFormat(": \"%s\" (%s) (-> %s)", {fileName, extra, operation});
  return text;
}

QString SysErrorText(uint32_t sysError)
{
  const QString message = HasSystemMessage(sysError) ? SystemMessage(int(sysError & 0xFFFF))
                                                     : svTr("Unknown system error code");
  return SvFormat("System error: %s", {message}) + QLatin1String(" (0x") + Hex8(sysError) + QLatin1Char(')');
}

QString ComponentErrorText(uint32_t code)
{
  if (HasSystemMessage(code))
    return SystemMessage(int(code & 0xFFFF)) + QLatin1String(" (0x") + Hex8(code) + QLatin1Char(')');
  return svTr("Error code") + QLatin1String(" = 0x") + Hex8(code);
}
