/*
 * Turns composed error codes and system error values into translated texts for display and logs.
 * CopyErrorMessage splits a code into number, severity and operation, and looks up the number's
 * message id in a table indexed by number. It then assembles the severity prefix, message, file
 * name, extra text and operation in one of four layouts. SysErrorText and ComponentErrorText use
 * the facility bits to decide whether a value holds an errno the system can describe, and they
 * append the whole value as eight hex digits.
 */
#include "engine/FileErrors.h"

#include "foundation/LangUtils.h"

#include <cerrno>
#include <cstring>

namespace {
// Message ids of the error numbers, index = number; nullptr marks a number without text.
constexpr const char* kErrorTexts[] = {
  nullptr,
  N_("Could not create file"),
  N_("Could not open file"),
  N_("Could not close file"),
  N_("Could not read from file"),
  N_("Could not write to file"),
  N_("Attributes could not be set"),
  N_("Low disk space"),
  N_("Illegal file header"),
  N_("Corrupt file"),
  N_("Encryption failed"),
  N_("Decryption failed"),
  N_("Verification failed"),
  N_("Path too long"),
  N_("File not found"),
  N_("Timestamp could not be set"),
  N_("Error copying document summary"),
  N_("Timeout error on copying file"),
  N_("Undefined stream"),
  N_("Permissions could not be copied"),
  N_("File already exists"),
  N_("Size mismatch"),
  N_("Could not open destination file for verification"),
  N_("Could not create directory"),
  N_("Could not read from FTP"),
  N_("Could not write to FTP"),
  N_("Could not connect to FTP server"),
  N_("FTP connection was closed by server"),
  N_("Could not open FTP data connection"),
  N_("Timeout error on copying file via FTP"),
  N_("Different content"),
  N_("Error creating new zip segment"),
  N_("Illegal zip signature"),
  N_("Could not extract file"),
  N_("Unsupported file format"),
  N_("Could not rename temporary file"),
  N_("Error reading next zip segment"),
  N_("Error copying alternate data streams"),
  N_("Error deleting file"),
};
// The table has 39 entries, for numbers 0 to 38; any larger number gets no text from it.
constexpr int kErrorTextCount = int(sizeof(kErrorTexts) / sizeof(kErrorTexts[0]));

const char* ErrorNumberText(int number)
{
  // erUserBreak (128) lies beyond the table, so it is checked first. The number 0, negatives and
  // numbers past the table give nullptr.
  if (number == erUserBreak)
    return N_("Terminated by user");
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
  // Pads to eight lowercase hex digits: 0x1A gives "0000001a".
  return QString::number(v, 16).rightJustified(8, QLatin1Char('0'));
}

bool HasSystemMessage(uint32_t code)
{
  // Facility 0 is a bare errno, and facility 7 is the stored form that StoredSysError gives one.
  // Any other facility has no system text here.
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
  // erNone takes the system's message for 0, with no severity prefix.
  if (number == erNone) {
    text = SystemMessage(0);
  } else if (const char* msgid = ErrorNumberText(number)) {
    text = SeverityText(ErrorSeverity(errCode)) + svTr(msgid);
  } else {
    text = SeverityText(ErrorSeverity(errCode))
         + SvFormat("Unknown error code ($%.8x)", {uint32_t(errCode)});
  }
  const QString operation = OperationText(ErrorOperation(errCode));
  // Without a file name only the operation is appended: 0x2105 gives "Error - Could not write to
  // file (-> gzip)".
  if (fileName.isEmpty()) {
    if (!operation.isEmpty())
      text += SvFormat(" (-> %s)", {operation});
    return text;
  }
  // One of four layouts is chosen by whether extra text and an operation are present.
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
  // Only the low 16 bits are passed as the errno. For example, 0x0007001C has facility 7, asks for
  // message 28 and ends with "(0x0007001c)".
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
