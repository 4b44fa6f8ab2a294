#pragma once
// Composed error codes of the copy engine and their texts.
//
// A composed code is a 32-bit value: bits 0-7 the error number, bits 8-11 the severity and
// bits 12-15 the operation. A worker thread ORs its operation into the code of the failing
// step, so steps return codes without operation bits. 0 is success. The code is turned into
// text only for display and logs, and no text function can be crashed by a bad translation.
//
// System error values on this platform are errno numbers. A value without facility bits
// (bits 16-26) is stored as (7 << 16) | errno, as the engine keeps it next to the composed code.

#include <QString>
#include <cstdint>

// Error numbers (bits 0-7).
enum TErrorNo : int {
  erNone = 0,
  erCreate = 1,
  erOpen = 2,
  erClose = 3,
  erRead = 4,
  erWrite = 5,
  erAttributes = 6,
  erDiskFull = 7,
  erHeader = 8,
  erCorrupt = 9,
  erEncrypt = 10,
  erDecrypt = 11,
  erVerify = 12,
  erPathTooLong = 13,
  erNotFound = 14,
  erTimestamp = 15,
  erSummary = 16,
  erTimeout = 17,
  erStream = 18,
  erPermissions = 19,
  erFileExists = 20,
  erSize = 21,
  erVerifyOpen = 22,
  erCreateDir = 23,
  erFtpRead = 24,
  erFtpWrite = 25,
  erFtpConnect = 26,
  erFtpClosed = 27,
  erFtpData = 28,
  erFtpTimeout = 29,
  erContent = 30,
  erNewSegment = 31,
  erZipSignature = 32,
  erExtract = 33,
  erFormat = 34,
  erRename = 35,
  erNextSegment = 36,
  erAltStreams = 37,
  erDelete = 38,
  erUserBreak = 128,
};

// Severity (bits 8-11).
enum TErrorSeverity : int {
  esNone = 0,
  esError = 0x100,
  esWarning = 0x200,
  esError2 = 0x300, // second-level error: reading the destination back
};

// Operation (bits 12-15), set by the worker thread.
enum TErrorOperation : int {
  eoNone = 0,
  eoCopy = 0x1000,
  eoGZip = 0x2000,
  eoGUnzip = 0x3000,
  eoZip = 0x4000,
  eoEncrypt = 0x5000,
  eoDecrypt = 0x6000,
  eoUnzip = 0x7000,
};

// The composed values the engine, the formats and the zip classes produce (constants, not an
// enumeration, so that a thread can OR its operation into them).
inline constexpr int ceSuccess = 0x000;
inline constexpr int ceUserBreak = 0x080;
inline constexpr int ceHeaderRead = 0x004; // header could not be read (no severity)
inline constexpr int ceBadHeader = 0x008; // wrong signature (no severity)
inline constexpr int ceCreate = 0x101;
inline constexpr int ceRename = 0x123;
inline constexpr int ceOpen = 0x102;
inline constexpr int ceRead = 0x104;
inline constexpr int ceWrite = 0x105;
inline constexpr int ceResetAttributes = 0x106; // attributes of an existing destination
inline constexpr int ceDiskFull = 0x107;
inline constexpr int ceCorrupt = 0x109;
inline constexpr int ceEncrypt = 0x10A;
inline constexpr int ceDecrypt = 0x10B;
inline constexpr int ceVerify = 0x10C;
inline constexpr int cePathTooLong = 0x10D;
inline constexpr int ceNotFound = 0x10E;
inline constexpr int ceStream = 0x112;
inline constexpr int ceSize = 0x115;
inline constexpr int ceVerifyOpen = 0x116;
inline constexpr int ceContent = 0x11E;
inline constexpr int ceZipSignature = 0x120;
inline constexpr int ceFormat = 0x122;
inline constexpr int ceNextSegment = 0x124;
inline constexpr int ceAttributes = 0x206;
inline constexpr int ceTimestamp = 0x20F;
inline constexpr int ceSummary = 0x210;
inline constexpr int cePermissions = 0x213;
inline constexpr int ceAltStreams = 0x225;
inline constexpr int ceCompareRead = 0x304;
// A member that cannot be extracted safely (unsafe name, a file in the way of a folder), and a
// folder that could not be created.
inline constexpr int ceExtract = int(esError) | int(erExtract);
inline constexpr int ceCreateDir = int(esError) | int(erCreateDir);

constexpr int ErrorNumber(int code) { return code & 0xFF; }
constexpr int ErrorSeverity(int code) { return code & 0xF00; }
constexpr int ErrorOperation(int code) { return code & 0xF000; }

// The code of a failed write: "Low disk space" when the system reports a full disk or an
// exhausted quota, "Could not write to file" otherwise.
bool IsDiskFull(int sysError);
int WriteFailureCode(int sysError);

// The form in which the engine keeps a system error next to the composed code.
constexpr uint32_t StoredSysError(uint32_t sysError)
{
  return (sysError & 0x07FF0000u) == 0 ? (7u << 16) | sysError : sysError;
}

// The text of a composed code, e.g. `Warning - Error copying alternate data streams (-> gzip)`,
// or with a file name `Error - Could not open file: "a.txt" (extra) (-> Copy)`.
QString CopyErrorMessage(int errCode, const QString& fileName = QString(), const QString& extra = QString());
// "System error: <system message> (0x%.8x)".
QString SysErrorText(uint32_t sysError);
// Errors of device objects and their data streams: the system message and the code, or
// "Error code = 0x%.8x" for a code the system has no message for.
QString ComponentErrorText(uint32_t code);
// The system's message for an errno number (thread-safe).
QString SystemMessage(int sysError);
