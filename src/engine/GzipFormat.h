#pragma once
// The suite's gzip files: standard gzip members (RFC 1952) whose extra field records both
// sizes as 64-bit numbers, and ".gze" files whose raw deflate stream is wrapped in the AES
// container of AesLib ("QX" subfield with the key mode, FLG bit 0x20). The reader also takes
// what other gzip tools write: comments, header CRC, several members, no size subfield, and
// zero bytes after the last member (the padding of tape and block-device images).
//
// Everything in a header is untrusted: lengths are checked against the data before use,
// the stored name is bounded and reduced to one clean file name.

#include "engine/AesLib.h"
#include "engine/DeflateSink.h"
#include "engine/InflateSource.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

enum TGzResult : int {
  gzOk,
  gzUserBreak,
  gzBadMagic,      // not a gzip file ("Illegal file header")
  gzBadHeader,     // gzip signature but an invalid or unsupported header ("Illegal file header")
  gzTruncated,     // the file ends inside a header, the data or the trailer
  gzReadError,
  gzWriteError,
  gzCorrupt,       // deflate data, CRC, length or size fields do not agree ("Corrupt file")
  gzNoKey,         // encrypted, but no password was given
  gzWrongPassword, // the password verifier did not match
  gzBadMac,        // encrypted data damaged: authentication code mismatch
  gzCipherError,
  gzCompressError, // zlib refused to start (out of memory)
};
QString GzResultText(TGzResult r);

// Longest stored name kept: the reader cuts a longer one (after reducing it to its last
// component) instead of refusing the file; file names are far shorter on every file system.
constexpr size_t GzMaxNameBytes = 1024;
// A header with comment larger than this is not accepted (nothing legitimate comes close).
constexpr size_t GzMaxHeaderBytes = size_t(1) << 20;
constexpr int GzDefaultLevel = -1; // zlib's default compression level
constexpr uint8_t GzOsAnsi = 0;    // stored name in Windows-1252
constexpr uint8_t GzOsUtf8 = 11;   // stored name in UTF-8

struct TGzHeader {
  uint8_t Flags = 0;
  uint8_t Os = 0;
  uint32_t UnixTime = 0;
  bool HasName = false;
  QString Name;          // cleaned: one name component, no separators or control characters
  int KeyMode = -1;      // -1 not encrypted, 0 encrypted without a stated mode, 1..3
  bool HasSizes = false; // size subfield present and filled in (a compressed size of 0 means
                         // the writer never got to fill it in)
  uint64_t CSize = 0;    // bytes between header and trailer
  uint64_t USize = 0;    // bytes of the original file
  size_t Size = 0;       // header length in bytes
  bool Encrypted() const { return KeyMode >= 0; }
};

// Parses a member header from the start of `data`. gzTruncated means that `len` bytes do not
// hold the whole header (more data may complete it); gzBadMagic and gzBadHeader are final.
TGzResult ParseGzHeader(const uint8_t* data, size_t len, TGzHeader& h);
// The header as the suite writes it, with zero size fields (WriteGzSizes fills them in).
// `keyMode` -1 writes a plain ".gz" header. A name longer than GzMaxNameBytes is not stored.
std::vector<uint8_t> BuildGzHeader(const QString& name, uint32_t unixTime, int keyMode);
// Reduces a stored name to its last component; empty when nothing usable is left: no name,
// ".", "..", or a name with a control character.
QString CleanGzName(const QString& stored);

// Writes one gzip file into `dest` (which must start empty: the size fields are patched at
// offset 16 at the end). With `crypt` the deflate stream is encrypted on the fly.
class TGzWriter {
public:
  TGzWriter(TByteSink& dest, TCrypt* crypt, int level = GzDefaultLevel);
  ~TGzWriter();
  TGzWriter(const TGzWriter&) = delete;
  TGzWriter& operator=(const TGzWriter&) = delete;

  TGzResult Begin(const QString& name, uint32_t unixTime);
  TGzResult Write(const uint8_t* data, size_t len);
  TGzResult Finish();

  uint32_t Crc() const { return FData.Crc(); }
  uint64_t UncompressedSize() const { return FData.UncompressedSize(); }
  uint64_t CompressedSize() const { return FData.CompressedSize(); } // what the size subfield records

private:
  TGzResult Failure(TDeflateSinkResult r) const;

  TByteSink& FDest;
  TCrypt* FCrypt;
  int FLevel;
  TDeflateSink FData;
  bool FBegun = false;
  bool FStarted = false;
};

// Reads a gzip file from `source`, member after member, checking every trailer; encrypted
// files are decrypted and inflated in one pass and their authentication code checked. For a
// large encrypted file a second thread reads and decrypts ahead of the inflater; it alone uses
// `source` and the crypt object until the ciphertext has been handed over.
class TGzReader {
public:
  // `crypt` may be null: plain files still read, encrypted ones give gzNoKey.
  TGzReader(TByteSource& source, TCrypt* crypt);
  ~TGzReader();
  TGzReader(const TGzReader&) = delete;
  TGzReader& operator=(const TGzReader&) = delete;

  // Parses the first header and, for an encrypted file with a password, checks it.
  TGzResult Open();
  const TGzHeader& Header() const { return FFirst; }
  // Produces up to `cap` bytes. `produced` 0 with gzOk means the end: every member and its
  // trailer (or the authentication code) has been checked.
  TGzResult Read(uint8_t* out, size_t cap, size_t& produced);

  // CRC-32 of all bytes produced, complete once Read has reported the end.
  uint32_t Crc() const { return FCrc; }
  uint64_t Total() const { return FTotal; }
  int Members() const { return FMembers; }

private:
  enum TState { stClosed, stData, stNextMember, stDone, stFailed };
  TGzResult StartMember(bool first);
  TGzResult EndMember();
  // Zeros to the end of the source are accepted after the last member, anything else is not.
  TGzResult SkipZeroPadding();
  TGzResult Fail(TGzResult r);
  TGzResult Failed(TInflateResult r);

  TByteSource& FSource;
  TCrypt* FCrypt;
  TInflateSource FData;
  TState FState = stClosed;
  TGzHeader FFirst, FHdr;
  int64_t FSize = -1;        // length of the source, -1 when unknown
  uint64_t FMemberStart = 0; // offset of the member's data
  uint32_t FCrc = 0;
  uint64_t FTotal = 0;
  int FMembers = 0;
  TGzResult FError = gzOk;
};

// Information for file lists (TGzFileInfo of the suite).
struct TGzFileInfo {
  QString Filename;        // stored name, empty without one
  uint32_t UnixTime = 0;   // MTIME as stored
  uint16_t Attr = 0xFFFF;  // Windows attributes of the gzip file itself, 0xFFFF when unreadable
  int Count = 1;           // members; only the first header is read
  int64_t CSize = 0;
  int64_t USize = 0;
  bool Encrypted = false;
  int EncMode = -1;        // key mode, -1 when not encrypted
};
// Reads the header of `fileName`. Without a size subfield the sizes come from the file
// length and the trailer's length field. False when the file is not a readable gzip file.
bool GetGzFileInfo(const QString& fileName, TGzFileInfo& info);
