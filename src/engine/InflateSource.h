#pragma once
// The data part shared by the gzip and zip readers, the reading counterpart of TDeflateSink:
// bytes from a source, optionally inside the AES container, stored or raw deflate, never
// inflated beyond the declared size, with the CRC-32 of what came out.
//
// Damage inside encrypted data is mostly found long before the end of the data. Reading then goes
// on to the authentication code, which tells altered data (CryptFailure() crBadMac) apart from
// data the writer got wrong (irDamaged).
//
// Around the data the same buffer serves the caller's own records (gzip headers and trailers):
// what the inflater read ahead of the end of a deflate stream is handed back there.

#include "engine/AesLib.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TRawInflater;

enum TInflateResult : int {
  irOk,
  irReadError,  // the byte source failed
  irTruncated,  // the byte source ended inside the data, the authentication code or the tail
  irDamaged,    // the data do not decode to what was declared: Damage() tells how
  irCryptError, // the authentication code did not match, or the cipher failed: CryptFailure()
};

enum TInflateDamage : int {
  idNone,
  idInvalid,   // not a valid deflate stream
  idEndsEarly, // the data end inside the deflate stream
  idTrailing,  // data follow the end of the deflate stream
  idTooLong,   // the stream inflates beyond the declared size
};

class TInflateSource {
public:
  // `bufSize` is the read size. With `decryptAhead`, a second thread reads and decrypts large
  // encrypted deflate data ahead of the inflater (AES and HMAC then overlap the inflate); it
  // alone uses the source and the crypt object until the ciphertext has been handed over.
  explicit TInflateSource(size_t bufSize, bool decryptAhead = false);
  ~TInflateSource();
  TInflateSource(const TInflateSource&) = delete;
  TInflateSource& operator=(const TInflateSource&) = delete;

  // Reads from `source` from its current position on, until the next Attach; what was
  // buffered from the previous source is dropped.
  void Attach(TByteSource& source);

  // Makes `n` bytes available at Data(), fewer only when the source ends (irOk then too).
  TInflateResult Fill(size_t n);
  const uint8_t* Data() const { return FIn.data() + FInPos; }
  size_t Avail() const { return FInLen - FInPos; }
  void Skip(size_t n) { FInPos += n; }
  // Position of Data() in the source, counted from Attach.
  uint64_t Offset() const { return FOffset + FInPos; }

  // Starts the data at Data(). `crypt` null for plain data, else an object that has checked the
  // container header: `payload` bytes of ciphertext follow, then the authentication code.
  // `payload` -1 (plain deflate only) reads until the deflate stream ends; `usize` -1 leaves the
  // output unbounded. Stored data are `payload` bytes long; what is not buffered yet goes from
  // the source straight into the caller's buffer.
  void Begin(TCrypt* crypt, bool deflate, int64_t payload, int64_t usize);
  // Produces up to `cap` bytes; with `cap` above 0, `produced` is 0 only once Ended(). On
  // damage, `produced` still counts what was written to `out` before it was found.
  TInflateResult Read(uint8_t* out, size_t cap, size_t& produced);
  // All output has been delivered: Finish checks the end.
  bool Ended() const { return FEnded; }
  // Checks the end: nothing may follow the deflate stream inside the payload, and the
  // authentication code must match. The `tail` bytes after the data must be there too (at Data()
  // on return): a source that ends inside them is truncated, whatever the code says.
  TInflateResult Finish(size_t tail);

  uint32_t Crc() const { return FCrc; }
  uint64_t Produced() const { return FProduced; }
  TInflateDamage Damage() const { return FDamage; }
  TCryptResult CryptFailure() const { return FCryptFailure; }

  // Fill(n) where fewer bytes are a truncation.
  TInflateResult Need(size_t n);

private:
  class TDecryptAhead;
  void Compact();
  void MakeReady();
  // Fetches more of the data into [pos, ready end): irTruncated when the source has ended.
  TInflateResult More();
  // Past the payload: what is buffered belongs to the caller again.
  void EndData();
  TInflateResult ReadStored(uint8_t* out, size_t cap, size_t& produced);
  TInflateResult Damaged(TInflateDamage damage);
  TInflateResult CheckMac(size_t tail);

  size_t FBufSize;
  bool FDecryptAhead;
  TByteSource* FSource = nullptr;
  std::unique_ptr<TRawInflater> FInflater;
  std::unique_ptr<TDecryptAhead> FAhead; // delivers the rest of the ciphertext, decrypted
  std::vector<uint8_t> FIn;
  // [pos, ready end) goes to the inflater; [ready end, len) is ciphertext still to decrypt, or
  // what follows the payload.
  size_t FInPos = 0, FReadyEnd = 0, FInLen = 0;
  uint64_t FOffset = 0; // source offset of FIn[0]
  bool FEof = false;

  TCrypt* FCrypt = nullptr;
  bool FDeflate = false;
  bool FBounded = false; // the payload has a known length
  uint64_t FLeft = 0;    // payload not yet in [pos, ready end)
  int64_t FUSize = -1;
  bool FNeedInput = true; // the inflater stopped for want of input, not of output room
  bool FEnded = false;
  uint32_t FCrc = 0;
  uint64_t FProduced = 0;
  TInflateDamage FDamage = idNone;
  TCryptResult FCryptFailure = crOk;
};
