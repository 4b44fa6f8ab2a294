#pragma once
// Writing one-member zip archives in one pass: local header, data (stored, raw deflate, or
// either inside the AES container), central directory and end records. The header fields that
// depend on the data are patched afterwards, which is why the sink must take WriteAt.
//
// Zip64 local fields are chosen up front from the source size, and always for a source whose
// size is not known before its end (a pipe): it may reach any size. The central directory and
// the end records switch to Zip64 for each value that reaches 0xFFFFFFFF, which in a 32-bit
// field means "see the Zip64 record".

#include "engine/AesLib.h"
#include "engine/DeflateSink.h"
#include "engine/FileUtils.h"
#include "engine/ZipFormat.h"
#include "engine/ZipRead.h"

#include <QString>

#include <cstdint>
#include <vector>

struct TZipLimits {
  // Larger sources get Zip64 sizes in the local header; the margin below 4 GiB leaves room for
  // deflate growing incompressible data and for the AES overhead.
  uint64_t Zip64Source = 0xFF000000;
  // The first value a 32-bit field cannot hold. Tests lower both limits to see the Zip64 layout
  // on small files.
  uint64_t Field = Zip32Limit;
};

class TZipWriter {
public:
  // The size Begin takes for a source that shows its length only at its end.
  static constexpr uint64_t UnknownSize = UINT64_MAX;

  // `crypt` (with a password) encrypts the member and forces compression on. `level` is a zlib
  // compression level.
  TZipWriter(TByteSink& dest, TCrypt* crypt, bool compress, int level = -1, const TZipLimits& limits = TZipLimits());
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  // Writes the local header for a member called `name` (its file name part is stored) that will
  // hold `size` bytes (or UnknownSize) last written at `mtime`, with the attribute word `attr`.
  // Returns 0 or a composed code (ceWrite, ceEncrypt, cePathTooLong).
  int Begin(const QString& name, uint64_t size, const TFileTime& mtime, uint32_t attr);
  int Write(const uint8_t* data, size_t len);
  // Completes the data, patches the local header and writes the central directory and end
  // records. ceRead when fewer or more bytes came than Begin announced (unless UnknownSize).
  int Finish();

  uint32_t Crc() const { return FData.Crc(); }
  uint64_t UncompressedSize() const { return FData.UncompressedSize(); }
  uint64_t CompressedSize() const { return FData.CompressedSize(); }
  // Why a step failed with ceEncrypt.
  TCryptResult CryptFailure() const { return FCrypt && !FCrypt->HasPassword() ? crNoKey : FData.CryptFailure(); }

private:
  TByteSink& FDest;
  TCrypt* FCrypt;
  bool FCompress;
  int FLevel;
  TZipLimits FLimits;
  TDeflateSink FData;
  QByteArray FName;
  uint64_t FSize = 0;
  uint16_t FVersion = 0, FFlags = 0, FMethod = 0, FInner = 0;
  uint32_t FDosTime = 0, FAttr = 0;
  size_t FAesExtraAt = 0; // offset of the AES field in the local header
  bool FZip64 = false, FAe2 = false, FStarted = false;
};
