#pragma once
// Zip records shared by the archive reader and the one-member writer: signatures, flags and
// limits, one central directory entry, DOS times and member names.
//
// Names without the UTF-8 flag are DOS bytes: the reader maps them through a DOS-to-ANSI table
// into code page 1252, the writer uses the inverse table when every character has a DOS code
// and falls back to UTF-8 otherwise. Names are untrusted: ZipMemberPath turns a listed name
// into a relative path that cannot leave the folder it is extracted to.

#include "engine/FileErrors.h"
#include "engine/FileUtils.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <exception>

// Record signatures.
constexpr uint32_t ZipLocalSig = 0x04034B50;
constexpr uint32_t ZipCentralSig = 0x02014B50;
constexpr uint32_t ZipEndSig = 0x06054B50;
constexpr uint32_t Zip64EndSig = 0x06064B50;
constexpr uint32_t Zip64LocatorSig = 0x07064B50;
constexpr uint32_t ZipSplitSig = 0x08074B50; // first four bytes of a split archive

constexpr int ZipLocalSize = 30;
constexpr int ZipCentralSize = 46;
constexpr int ZipEndSize = 22;
constexpr int Zip64EndSize = 56;
constexpr int Zip64LocatorSize = 20;
constexpr int ZipMaxComment = 0xFFFF;

// Extra field ids.
constexpr uint16_t ZipExtraZip64 = 0x0001;
constexpr uint16_t ZipExtraAes = 0x9901;
constexpr uint16_t ZipExtraEncName = 0x9909; // the suite's encrypted member name
constexpr int ZipAesExtraSize = 11;          // id, size and the 7 data bytes

// General-purpose flags.
enum TZipFlag : uint16_t {
  zfEncrypted = 0x0001,
  zfDeflateMax = 0x0002,
  zfDataDescriptor = 0x0008,
  zfOneFile = 0x0080, // a one-member archive of the suite
  zfEncName = 0x0100, // the name is in extra field 0x9909
  zfUtf8 = 0x0800,
};

enum TZipMethod : uint16_t { zmStored = 0, zmDeflate = 8, zmAes = 99 };

// A 32-bit size or offset field holding this value refers to the Zip64 extra field, so every
// value from here on needs Zip64.
constexpr uint64_t Zip32Limit = 0xFFFFFFFF;
constexpr uint16_t Zip16Limit = 0xFFFF;

// Host system in the high byte of "version made by".
constexpr uint8_t ZipHostDos = 0;
constexpr uint8_t ZipHostUnix = 3;

// One entry of the central directory.
struct TPkHeader {
  QString DisplayName; // the stored (or decrypted) name decoded, "/" separated, without drive,
                       // share or leading "/"
  QString Root;        // the drive, share or separators in front of the stored name that the
                       // listed name drops ("C:/", "//server/share/", "/"); a name with one asks
                       // to be written outside any folder it is extracted to
  uint32_t TimeStamp = 0; // DOS date in the high, DOS time in the low word
  uint32_t CRC = 0;
  uint16_t MadeBy = 0;
  uint16_t PkVersion = 0; // version needed to extract
  uint16_t GpFlag = 0;
  uint16_t Attr = 0;      // low word of the external attributes (DOS attributes)
  uint16_t UnixMode = 0;  // high word of the external attributes (type and permission bits)
                          // when the host is Unix, else 0
  uint16_t CompMethod = 0;
  uint16_t DirLength = 0; // 46 + name + extra length of the central header
  uint32_t Segment = 0;   // disk number of the local header
  uint16_t EncMode = 0;   // AES strength 1..3, 0 without AES field
  uint16_t EncVers = 0;   // 1 = AE-1 (CRC stored), 2 = AE-2 (CRC 0)
  uint16_t EncMeth = 0;   // the method of the data inside the AES container
  int64_t Offset = 0;     // of the local header in its segment
  int64_t CSize = 0;
  int64_t USize = 0;
  bool IsDir = false;
  bool IsAE2 = false;
  bool Zip64 = false;     // a size or the offset needed Zip64
  // A member that is listed but refused (its name ends up as an earlier member's): the code
  // extraction and comparison fail with, and the reason.
  int ErrCode = 0;
  QString ErrText;

  bool Encrypted() const { return GpFlag & zfEncrypted; }
  // The permission bits to give the extracted file: those of a regular file from a Unix host,
  // 0 when the DOS attributes apply.
  uint32_t UnixPermissions() const
  {
    const uint32_t type = UnixMode & 0170000u;
    return (type == 0 || type == 0100000u) ? UnixMode & 0777u : 0;
  }
  // The method of the data after decryption.
  uint16_t DataMethod() const { return CompMethod == zmAes ? EncMeth : CompMethod; }
};

// The fields of one local header.
struct TZipFileInfo {
  uint16_t Flag = 0;
  uint16_t Method = 0;
  uint32_t TimeStamp = 0;
  uint32_t Crc = 0;
  int64_t CSize = 0;
  int64_t USize = 0;
  int KeyMode = 0; // AES strength, 0 without AES field
  int HeaderSize = 0; // 30 + name + extra length
};

// Little-endian fields.
inline uint16_t ZipLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t ZipLe32(const uint8_t* p)
{
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t ZipLe64(const uint8_t* p) { return uint64_t(ZipLe32(p)) | uint64_t(ZipLe32(p + 4)) << 32; }
inline uint8_t* ZipPut(uint8_t* p, uint64_t v, int bytes)
{
  for (int i = 0; i < bytes; ++i)
    p[i] = uint8_t(v >> (8 * i));
  return p + bytes;
}

// Calls f(id, data, size) for each extra field in `len` bytes. False when a field claims more
// bytes than are left; up to three bytes of padding after the last field are ignored.
template <class F>
bool ForEachZipExtra(const uint8_t* p, size_t len, F&& f)
{
  while (len >= 4) {
    const uint16_t id = ZipLe16(p);
    const size_t size = ZipLe16(p + 2);
    if (size > len - 4)
      return false;
    f(id, p + 4, size);
    p += 4 + size;
    len -= 4 + size;
  }
  return true;
}

// The data of an AES extra field (vendor "AE", version 1 or 2, strength 1..3). False when the
// field is malformed; the actual method is returned as stored.
bool ParseAesExtra(const uint8_t* data, size_t size, uint16_t& version, uint16_t& strength, uint16_t& method);

// Parses a local header with its extra fields from `len` bytes (name and extra included). False
// when the signature does not match, the bytes end inside the header or an extra field overruns.
bool ParseLocalHeader(const uint8_t* data, size_t len, TZipFileInfo& info);

// Raised by the archive reader. ZipError is the composed code with the Zip operation bits.
class EZipError : public std::exception {
public:
  EZipError(const QString& message, int zipError, const QString& sysErrorMsg = QString());
  const QString& Message() const { return FMessage; }
  int ZipError() const { return FZipError; }
  const QString& SysErrorMsg() const { return FSysErrorMsg; }
  const char* what() const noexcept override { return FWhat.constData(); }

private:
  QString FMessage;
  int FZipError;
  QString FSysErrorMsg;
  QByteArray FWhat;
};

// DOS date and time (local time) of `t`, clamped to the range the format can hold
// (1980-01-01 00:00:00 … 2107-12-31 23:59:58); odd seconds are rounded down.
uint32_t FileTimeToDos(const TFileTime& t);
// False when `dos` names no valid date and time.
bool DosToFileTime(uint32_t dos, TFileTime& t);

// The name of an entry as text: UTF-8 when flag 0x0800 is set or when the bytes are valid UTF-8
// (whatever the host: tools on every system store UTF-8 without the flag, and a DOS name
// almost never happens to be valid UTF-8), otherwise DOS bytes through the DOS-to-ANSI table.
QString DecodeZipName(QByteArrayView raw, uint16_t flags);
// The listed form of a decoded name: separators become "/", a drive ("C:"), a server share
// ("\\server\share") and leading separators are removed.
QString ZipDisplayName(const QString& decoded);
// The stored form of a name as the writer keeps it: DOS bytes when every character has a DOS
// code of 33 or more and the bytes cannot be taken for UTF-8, otherwise UTF-8 with `utf8` set.
QByteArray EncodeZipName(const QString& name, bool& utf8);
// The two tables, exposed for the tests: the ANSI byte of a DOS byte 0x80..0xFF, and the DOS
// byte of an ANSI byte 0x80..0xFF (0x20 where there is none).
uint8_t DosToAnsi(uint8_t dos);
uint8_t AnsiToDos(uint8_t ansi);

// The relative path under which a listed name is extracted: components separated by "/",
// empty and "." components dropped, control characters replaced by "_". Returns 0, or for a
// name that cannot be made safe ceExtract (a ".." component, a NUL character, nothing left)
// or cePathTooLong (longer than a path the platform takes), with `relative` empty.
int ZipMemberPath(const QString& displayName, QString& relative);
