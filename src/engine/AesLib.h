#pragma once
// The AES stream container of all encrypted backup data: PBKDF2-HMAC-SHA1 key derivation,
// AES in counter mode with a little-endian block counter, HMAC-SHA1 over the ciphertext cut
// to 10 bytes. Laid out as salt | 2-byte password verifier | ciphertext | 10-byte code, the
// same bytes that AES-encrypted zip members carry, so the code serves ".enc", ".gze" and zip.
//
// The block interface (BeginEncrypt/EncryptBlock/FinishEncrypt and the decrypting
// counterparts) lets a caller decrypt, inflate and write in one pass; TEncryption adds
// whole-stream helpers with a per-block hook for pause, progress and cancel.

#include "foundation/Cp1252.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// OpenSSL types, kept out of the header.
struct evp_cipher_ctx_st;
struct evp_mac_st;
struct evp_mac_ctx_st;

// Key modes as stored in the files. 0 (kmAuto) means "not stated": the writer picks by
// password length, the reader tries the modes against the password verifier.
enum TKeyMode : int { kmAuto = 0, kmAes128 = 1, kmAes192 = 2, kmAes256 = 3 };

constexpr int AesMacSize = 10;          // trailer of every container
constexpr int AesVerifierSize = 2;
constexpr int AesMaxHeaderSize = 18;    // salt of AES-256 plus verifier
constexpr int AesMaxPasswordBytes = 128;
constexpr int AesIterations = 1000;

// 16, 24 or 32 for modes 1..3; 0 for anything else.
int AesKeyLength(int mode);
// 8, 12 or 16 for modes 1..3; 0 for anything else.
int AesSaltLength(int mode);
// Salt plus verifier; 0 for an invalid mode.
int AesHeaderSize(int mode);

// Outcome of a container operation. Everything but crOk and crUserBreak is a failure that the
// copy engine reports as "Decryption failed"/"Encryption failed"; the value tells why.
enum TCryptResult : int {
  crOk,
  crUserBreak,
  crNoKey,         // no password: an encrypted file cannot be opened
  crWrongPassword, // the password verifier did not match (no data was produced)
  crBadMac,        // the data was damaged: the authentication code did not match
  crTruncated,     // the container ends before its declared length
  crReadError,
  crWriteError,
  crCipherError,   // the crypto library refused (out of memory, invalid mode)
};
// A short user-visible explanation of the result, for the detail text of a failed file.
QString CryptResultText(TCryptResult r);

// Byte source and sink the container and gzip code work on. The copy engine adapts its
// file streams to them; nothing here assumes a file.
class TByteSource {
public:
  virtual ~TByteSource() = default;
  // Reads up to `len` bytes; returns the count, 0 only at the end, -1 on a read error.
  virtual int64_t Read(void* buf, size_t len) = 0;
  // Total length in bytes, -1 when unknown.
  virtual int64_t Size() const = 0;
};

class TByteSink {
public:
  virtual ~TByteSink() = default;
  // Writes all `len` bytes at the end; false on any failure (including a short write).
  virtual bool Write(const void* buf, size_t len) = 0;
  // Overwrites bytes already written, counted from the first byte this sink received.
  virtual bool WriteAt(uint64_t offset, const void* buf, size_t len) = 0;
};

// The three primitives, exposed so that they can be checked against published answers.
bool Pbkdf2HmacSha1(const uint8_t* pwd, size_t pwdLen, const uint8_t* salt, size_t saltLen,
                    unsigned iterations, uint8_t* out, size_t outLen);

class TAesEcb {
public:
  TAesEcb();
  ~TAesEcb();
  TAesEcb(const TAesEcb&) = delete;
  TAesEcb& operator=(const TAesEcb&) = delete;
  // keyLen 16, 24 or 32.
  bool Init(const uint8_t* key, size_t keyLen);
  // Encrypts `blocks` 16-byte blocks in one call; in and out may be the same buffer.
  bool Encrypt(const uint8_t* in, uint8_t* out, size_t blocks);
private:
  struct evp_cipher_ctx_st* FCtx;
};

class THmacSha1 {
public:
  static constexpr int DigestSize = 20;
  THmacSha1();
  ~THmacSha1();
  THmacSha1(const THmacSha1&) = delete;
  THmacSha1& operator=(const THmacSha1&) = delete;
  bool Init(const uint8_t* key, size_t keyLen);
  bool Update(const uint8_t* data, size_t len);
  bool Final(uint8_t out[DigestSize]);
private:
  struct evp_mac_st* FMac;
  struct evp_mac_ctx_st* FCtx;
};

// One password, any number of containers. Each BeginEncrypt/BeginDecrypt derives fresh keys,
// so one object serves a whole run; a key mode read from one file applies to that file only.
// Used by one thread at a time. Password bytes, keys and buffers are wiped on destruction.
class TCrypt {
public:
  // The password is written as Windows-1252 bytes when every character fits, otherwise as
  // UTF-8, cut to its first 128 bytes. Reading tries that form, then UTF-8, then the bytes in
  // `legacyCodePage` (a Windows ANSI code page, Cp1252.h): a file made on a Windows system with
  // another code page has its password in that one. `mode` 1..3 fixes the key mode; anything
  // else lets the password length decide.
  TCrypt(const QString& password, int mode, int legacyCodePage = DefaultLegacyCodePage);
  ~TCrypt();
  TCrypt(const TCrypt&) = delete;
  TCrypt& operator=(const TCrypt&) = delete;

  bool HasPassword() const { return FPwdLen[0] > 0; }
  int KeyMode() const { return FMode; }
  // 1..3 fixes the mode; any other value chooses it from the password length
  // (below 32 bytes AES-128, 48 or more AES-256, else AES-192) and clears FixedKey.
  void SetKeyMode(int mode);
  bool FixedKey() const { return FFixedKey; }
  // Salt plus verifier of the container being processed, or of KeyMode() before any.
  int HeaderSize() const { return AesHeaderSize(FActiveMode ? FActiveMode : FMode); }
  // The key mode of the container being processed (0 before any).
  int ActiveMode() const { return FActiveMode; }

  // Writes with KeyMode(): fills `header` (AesHeaderSize(KeyMode()) bytes) with a fresh
  // random salt and the verifier and prepares the keys.
  TCryptResult BeginEncrypt(uint8_t* header);
  // In place, any length; consecutive calls form one keystream.
  void EncryptBlock(uint8_t* buf, size_t len);
  TCryptResult FinishEncrypt(uint8_t mac[AesMacSize]);

  // Checks the password against the container start. `head` holds the first `headLen`
  // bytes of the container: pass min(AesMaxHeaderSize, container length - AesMacSize).
  // `statedMode` 1..3 is the mode the file states; 0 tries KeyMode() first, then the
  // other modes. A non-ASCII password is also tried in its other forms. On crOk the
  // ciphertext starts at HeaderSize(); crWrongPassword when nothing matched.
  TCryptResult BeginDecrypt(const uint8_t* head, size_t headLen, int statedMode);
  void DecryptBlock(uint8_t* buf, size_t len);
  TCryptResult FinishDecrypt(const uint8_t mac[AesMacSize]);

protected:
  void DeriveKeys(int which, const uint8_t* salt, int mode, uint8_t verifier[AesVerifierSize]);
  void Xcrypt(uint8_t* buf, size_t len);
  void Wipe();

  int FMode = kmAes128;
  bool FFixedKey = false;
  int FActiveMode = 0;
  bool FKeysReady = false;
  // [0] the form used for writing; [1] UTF-8 and [2] the legacy code page, each empty when it
  // is a form tried before or the password does not fit the code page.
  static constexpr int kPwdForms = 3;
  uint8_t FPwd[kPwdForms][AesMaxPasswordBytes];
  int FPwdLen[kPwdForms] = {0, 0, 0};
  // Counter block state: FCounter is the number of the last block whose keystream was made.
  uint64_t FCounter = 0;
  uint8_t FKeystream[16];
  int FKsPos = 16;
  bool FCipherFailed = false;
  TAesEcb FAes;
  THmacSha1 FHmac;
  std::unique_ptr<uint8_t[]> FWork; // counter blocks / keystream for bulk calls
};

// Called after every block with the plaintext bytes done so far; returning false stops the
// operation with crUserBreak. The copy engine waits on its pause event, reports progress and
// tests its cancel flag here.
using TCryptBlockHook = std::function<bool(uint64_t done)>;

class TEncryption : public TCrypt {
public:
  static constexpr uint32_t DefaultBufSize = 0x80000;
  TEncryption(const QString& password, int mode, uint32_t bufSize = DefaultBufSize,
              int legacyCodePage = DefaultLegacyCodePage);
  ~TEncryption();

  // Reads `source` to its end and writes one complete container to `dest`.
  TCryptResult EncryptStream(TByteSource& source, TByteSink& dest, const TCryptBlockHook& hook = {});
  // Reads a container of `length` bytes from `source` and writes the plaintext to `dest`
  // (nullptr only checks it). `statedMode` as in BeginDecrypt. A source that ends early
  // gives crTruncated.
  TCryptResult DecryptStream(TByteSource& source, TByteSink* dest, uint64_t length, int statedMode,
                             const TCryptBlockHook& hook = {});

private:
  uint32_t FBufSize;
  std::vector<uint8_t> FBuffer;
  uint8_t* Buffer();
};

// Signature header in front of the container in ".enc" files.
constexpr int EncHeaderSize = 10;
struct TEncHeader {
  bool Present = false;   // false: the container starts at offset 0
  int Size = 0;           // 0, 4 or 10 bytes that precede the container
  int KeyMode = 0;        // 0 when the header states none
  uint32_t UnixTime = 0;  // last-write time of the original, 0 when not stored
  uint16_t Attr = 0xFFFF; // Windows attributes of the original, 0xFFFF when not stored
};
// The 10-byte form as the suite writes it.
void BuildEncHeader(uint8_t out[EncHeaderSize], int keyMode, uint32_t unixTime, uint16_t attr);
// Parses the first `len` bytes of a ".enc" file. Returns false only when the signature is
// present but the file ends inside it; a file without the signature is valid (Present false).
bool ParseEncHeader(const uint8_t* data, size_t len, TEncHeader& h);
