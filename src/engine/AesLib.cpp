/*
 * Encrypts and decrypts streams in the zip AES layout: keys derived from the password and a salt
 * with PBKDF2-HMAC-SHA1, AES in counter mode built from ECB blocks over a little-endian counter,
 * and a cut HMAC-SHA1 over the ciphertext. TCrypt holds up to kPwdForms encodings of the password
 * and the cipher state. A run is BeginEncrypt or BeginDecrypt, then EncryptBlock or DecryptBlock
 * over the data in order, then FinishEncrypt or FinishDecrypt, which clear FKeysReady. TEncryption
 * drives that order over a byte source and sink, writing or reading salt and verifier, data and
 * MAC. BuildEncHeader and ParseEncHeader handle a separate small header.
 */
#include "engine/AesLib.h"

#include "foundation/Cp1252.h"
#include "foundation/LangUtils.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace {

// Keystream is made this many blocks at a time: one AES call per 4 KiB of data.
constexpr size_t kWorkBlocks = 256;

void StoreCounter(uint8_t* block, uint64_t counter)
{
  // Little-endian over the first 8 bytes, the rest stays zero (the zip AES layout).
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(block, &counter, 8);
  } else {
    for (int i = 0; i < 8; ++i)
      block[i] = uint8_t(counter >> (8 * i));
  }
  std::memset(block + 8, 0, 8);
}

void XorInto(uint8_t* p, const uint8_t* k, size_t n)
{
  // Eight bytes at a time through memcpy, which needs no alignment of either buffer; the tail goes
  // byte by byte.
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, k + i, 8);
    a ^= b;
    std::memcpy(p + i, &a, 8);
  }
  for (; i < n; ++i)
    p[i] ^= k[i];
}

const EVP_CIPHER* EcbCipher(size_t keyLen)
{
  switch (keyLen) {
  case 16: return EVP_aes_128_ecb();
  case 24: return EVP_aes_192_ecb();
  case 32: return EVP_aes_256_ecb();
  // Other key lengths give null, and TAesEcb::Init then fails.
  default: return nullptr;
  }
}

// Copies at most AesMaxPasswordBytes of `bytes` into `dest`, then wipes `bytes`.
int TakePassword(QByteArray& bytes, uint8_t* dest)
{
  // A longer password is cut at AesMaxPasswordBytes; the whole source is wiped either way.
  const int n = int(std::min<qsizetype>(bytes.size(), AesMaxPasswordBytes));
  std::memcpy(dest, bytes.constData(), size_t(n));
  if (!bytes.isEmpty())
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
  return n;
}

// Reads exactly `len` bytes unless the source ends: returns the count read, -1 on error.
int64_t ReadFull(TByteSource& source, uint8_t* buf, size_t len)
{
  size_t got = 0;
  while (got < len) {
    const int64_t n = source.Read(buf + got, len - got);
    if (n < 0)
      return -1;
    // A read of 0 is the end of the source; the count may then be short of len, which callers
    // treat as the end or as truncation.
    if (n == 0)
      break;
    got += size_t(n);
  }
  return int64_t(got);
}

} // namespace

int AesKeyLength(int mode)
{
  // Key bytes grow by 8 per mode step: modes 1, 2 and 3 give 16, 24 and 32, the lengths EcbCipher
  // accepts; any other mode gives 0.
  return mode >= kmAes128 && mode <= kmAes256 ? 8 + 8 * mode : 0;
}

int AesSaltLength(int mode)
{
  // Salt grows by 4 per step: 8, 12 and 16 bytes for modes 1 to 3.
  return mode >= kmAes128 && mode <= kmAes256 ? 4 + 4 * mode : 0;
}

int AesHeaderSize(int mode)
{
  const int salt = AesSaltLength(mode);
  // The header before the data is the salt followed by the password verifier; 0 for a mode that is
  // not AES.
  return salt ? salt + AesVerifierSize : 0;
}

QString CryptResultText(TCryptResult r)
{
  switch (r) {
  case crOk: return svTr("No error");
  case crUserBreak: return svTr("Terminated by user");
  case crNoKey: return svTr("The file is encrypted but no password was given");
  case crWrongPassword: return svTr("Wrong password");
  case crBadMac: return svTr("The encrypted data is damaged (authentication code mismatch)");
  case crTruncated: return svTr("The encrypted data is incomplete");
  case crReadError: return svTr("The encrypted data could not be read");
  case crWriteError: return svTr("The data could not be written");
  case crCipherError: return svTr("The encryption library failed");
  }
  return svTr("Unknown encryption error");
}

bool Pbkdf2HmacSha1(const uint8_t* pwd, size_t pwdLen, const uint8_t* salt, size_t saltLen,
                    unsigned iterations, uint8_t* out, size_t outLen)
{
  static const char kEmpty = 0;
  // OpenSSL takes int lengths and counts, so larger values and zero iterations are refused rather
  // than cut.
  if (pwdLen > INT_MAX || saltLen > INT_MAX || outLen > INT_MAX || iterations == 0 || iterations > INT_MAX)
    return false;
  // An empty password passes a one-byte static, so the pointer is never null.
  return PKCS5_PBKDF2_HMAC(pwdLen ? reinterpret_cast<const char*>(pwd) : &kEmpty, int(pwdLen), salt,
                           int(saltLen), int(iterations), EVP_sha1(), int(outLen), out) == 1;
}

TAesEcb::TAesEcb() : FCtx(EVP_CIPHER_CTX_new()) {}

TAesEcb::~TAesEcb()
{
  EVP_CIPHER_CTX_free(FCtx); // clears the key schedule
}

bool TAesEcb::Init(const uint8_t* key, size_t keyLen)
{
  const EVP_CIPHER* cipher = EcbCipher(keyLen);
  if (!FCtx || !cipher)
    return false;
  // No IV: ECB here only encrypts counter blocks.
  if (EVP_EncryptInit_ex(FCtx, cipher, nullptr, key, nullptr) != 1)
    return false;
  // Padding off: Encrypt passes whole blocks and expects exactly as many bytes back.
  return EVP_CIPHER_CTX_set_padding(FCtx, 0) == 1;
}

bool TAesEcb::Encrypt(const uint8_t* in, uint8_t* out, size_t blocks)
{
  // EVP takes an int length; callers pass bulk buffers, so split only what could overflow.
  constexpr size_t kMaxBlocks = size_t(1) << 26;
  while (blocks) {
    // 2^26 blocks are 1 GiB, which fits the int length.
    const size_t b = std::min(blocks, kMaxBlocks);
    int outLen = 0;
    if (EVP_EncryptUpdate(FCtx, out, &outLen, in, int(b * 16)) != 1 || size_t(outLen) != b * 16)
      return false;
    in += b * 16;
    out += b * 16;
    blocks -= b;
  }
  return true;
}

// The context exists only when the HMAC implementation was fetched; every method checks FCtx.
THmacSha1::THmacSha1() : FMac(EVP_MAC_fetch(nullptr, "HMAC", nullptr)), FCtx(FMac ? EVP_MAC_CTX_new(FMac) : nullptr) {}

THmacSha1::~THmacSha1()
{
  EVP_MAC_CTX_free(FCtx);
  EVP_MAC_free(FMac);
}

bool THmacSha1::Init(const uint8_t* key, size_t keyLen)
{
  if (!FCtx)
    return false;
  static const uint8_t kEmpty = 0;
  char digest[] = "SHA1";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
  // A null key would mean "keep the previous key".
  return EVP_MAC_init(FCtx, keyLen ? key : &kEmpty, keyLen, params) == 1;
}

bool THmacSha1::Update(const uint8_t* data, size_t len)
{
  return FCtx && (len == 0 || EVP_MAC_update(FCtx, data, len) == 1);
}

bool THmacSha1::Final(uint8_t out[DigestSize])
{
  size_t outLen = 0;
  // Fails unless the full SHA-1 digest came out.
  return FCtx && EVP_MAC_final(FCtx, out, &outLen, DigestSize) == 1 && outLen == DigestSize;
}

// ---------------------------------------------------------------------------------------------

TCrypt::TCrypt(const QString& password, int mode, int legacyCodePage) : FWork(new uint8_t[kWorkBlocks * 16])
{
  std::memset(FPwd, 0, sizeof FPwd);
  std::memset(FKeystream, 0, sizeof FKeystream);
  QByteArray forms[kPwdForms];
  // The first form is the CP1252 bytes, or UTF-8 when CP1252 cannot hold the password; the second
  // is always UTF-8; the third is filled only for a legacy code page other than the default.
  if (!StringToCp1252(password, forms[0]))
    forms[0] = password.toUtf8();
  forms[1] = password.toUtf8();
  if (legacyCodePage != DefaultLegacyCodePage)
    StringToCodePage(password, legacyCodePage, forms[2]);
  for (int i = 0; i < kPwdForms; ++i) {
    FPwdLen[i] = TakePassword(forms[i], FPwd[i]);
    // Forms that are alike (an ASCII password; a long one that differs only after the cut) are
    // tried once.
    for (int j = 0; j < i && FPwdLen[i]; ++j) {
      // A form equal to an earlier one is wiped and given length 0, which BeginDecrypt skips.
      if (FPwdLen[j] == FPwdLen[i] && std::memcmp(FPwd[j], FPwd[i], size_t(FPwdLen[i])) == 0) {
        OPENSSL_cleanse(FPwd[i], sizeof FPwd[i]);
        FPwdLen[i] = 0;
      }
    }
  }
  SetKeyMode(mode);
  // For a stated mode SetKeyMode leaves FFixedKey alone, so it is set here after the call.
  FFixedKey = mode >= kmAes128 && mode <= kmAes256;
}

TCrypt::~TCrypt()
{
  Wipe();
}

void TCrypt::Wipe()
{
  OPENSSL_cleanse(FPwd, sizeof FPwd);
  OPENSSL_cleanse(FKeystream, sizeof FKeystream);
  OPENSSL_cleanse(FWork.get(), kWorkBlocks * 16);
  std::fill(std::begin(FPwdLen), std::end(FPwdLen), 0);
}

void TCrypt::SetKeyMode(int mode)
{
  if (mode >= kmAes128 && mode <= kmAes256) {
    FMode = mode;
    return;
  }
  FFixedKey = false;
  // Without a stated mode the strength follows the length of the first form: under 32 bytes
  // AES-128, 32 to 47 AES-192, 48 or more AES-256, so a 40-byte password gives AES-192.
  const int len = FPwdLen[0];
  FMode = len < 32 ? kmAes128 : len >= 48 ? kmAes256 : kmAes192;
}

void TCrypt::DeriveKeys(int which, const uint8_t* salt, int mode, uint8_t verifier[AesVerifierSize])
{
  const int keyLen = AesKeyLength(mode);
  // PBKDF2 output is AES key, HMAC key, then verifier; the array fits the largest case of two
  // 32-byte keys.
  uint8_t derived[2 * 32 + AesVerifierSize];
  const size_t derivedLen = size_t(2 * keyLen + AesVerifierSize);
  bool ok = Pbkdf2HmacSha1(FPwd[which], size_t(FPwdLen[which]), salt, size_t(AesSaltLength(mode)), AesIterations,
                           derived, derivedLen);
  // AES and HMAC are keyed only after the derivation succeeded; any failure leaves FCipherFailed
  // for the callers to check.
  ok = ok && FAes.Init(derived, size_t(keyLen)) && FHmac.Init(derived + keyLen, size_t(keyLen));
  std::memcpy(verifier, derived + 2 * keyLen, AesVerifierSize);
  OPENSSL_cleanse(derived, sizeof derived);
  FCipherFailed = !ok;
  FCounter = 0;
  // The counter is pre-incremented, so the first block uses 1; FKsPos 16 marks the kept keystream
  // block used up.
  FKsPos = 16;
}

void TCrypt::Xcrypt(uint8_t* p, size_t n)
{
  // Leftover keystream from the previous call comes first, so splitting the data does not change
  // the stream: 10 bytes then 20 use counter 1 for bytes 0 to 15 and counter 2 for 16 to 29, as
  // one call of 30 would.
  while (n && FKsPos < 16) {
    *p++ ^= FKeystream[FKsPos++];
    --n;
  }
  uint8_t* work = FWork.get();
  while (n >= 16) {
    // Whole blocks go kWorkBlocks at a time through FWork, one AES call each; a failed call only
    // sets FCipherFailed, which the Finish step reports.
    const size_t blocks = std::min(n / 16, kWorkBlocks);
    for (size_t i = 0; i < blocks; ++i)
      StoreCounter(work + 16 * i, ++FCounter);
    if (!FAes.Encrypt(work, work, blocks))
      FCipherFailed = true;
    XorInto(p, work, blocks * 16);
    p += blocks * 16;
    n -= blocks * 16;
  }
  if (n) {
    // A tail under 16 bytes uses a block kept in FKeystream; its unused bytes serve the next call.
    StoreCounter(FKeystream, ++FCounter);
    if (!FAes.Encrypt(FKeystream, FKeystream, 1))
      FCipherFailed = true;
    FKsPos = 0;
    while (n--)
      *p++ ^= FKeystream[FKsPos++];
  }
}

TCryptResult TCrypt::BeginEncrypt(uint8_t* header)
{
  FKeysReady = false;
  FActiveMode = 0;
  if (!HasPassword())
    return crNoKey;
  const int salt = AesSaltLength(FMode);
  // Each run gets a fresh random salt; the verifier follows it in the header, derived from
  // password form 0.
  if (RAND_bytes(header, salt) != 1)
    return crCipherError;
  DeriveKeys(0, header, FMode, header + salt);
  if (FCipherFailed)
    return crCipherError;
  FActiveMode = FMode;
  FKeysReady = true;
  return crOk;
}

void TCrypt::EncryptBlock(uint8_t* buf, size_t len)
{
  Xcrypt(buf, len);
  // The MAC covers the ciphertext, so it is taken after encrypting in place.
  if (!FHmac.Update(buf, len))
    FCipherFailed = true;
}

TCryptResult TCrypt::FinishEncrypt(uint8_t mac[AesMacSize])
{
  uint8_t full[THmacSha1::DigestSize];
  if (!FKeysReady || FCipherFailed || !FHmac.Final(full))
    return crCipherError;
  // Only the first AesMacSize bytes of the digest are kept; clearing FKeysReady makes another
  // Finish fail until a new Begin.
  std::memcpy(mac, full, AesMacSize);
  FKeysReady = false;
  return crOk;
}

TCryptResult TCrypt::BeginDecrypt(const uint8_t* head, size_t headLen, int statedMode)
{
  FKeysReady = false;
  FActiveMode = 0;
  if (!HasPassword())
    return crNoKey;
  int modes[3];
  int count = 0;
  // A stated mode is the only one tried; otherwise FMode first, then the others in the order 128,
  // 256, 192.
  if (statedMode >= kmAes128 && statedMode <= kmAes256) {
    modes[count++] = statedMode;
  } else {
    modes[count++] = FMode;
    for (const int m : {kmAes128, kmAes256, kmAes192})
      if (m != FMode)
        modes[count++] = m;
  }
  bool tried = false;
  for (int which = 0; which < kPwdForms; ++which) {
    if (FPwdLen[which] == 0)
      continue;
    for (int i = 0; i < count; ++i) {
      const int mode = modes[i];
      const int salt = AesSaltLength(mode);
      // A mode whose salt and verifier do not fit the bytes read is skipped; when none fit, the
      // result is crTruncated rather than a wrong password.
      if (size_t(salt + AesVerifierSize) > headLen)
        continue;
      tried = true;
      uint8_t verifier[AesVerifierSize];
      DeriveKeys(which, head, mode, verifier);
      if (FCipherFailed)
        return crCipherError;
      // The first form and mode whose verifier matches the header's wins, with the keys DeriveKeys
      // already loaded.
      if (std::memcmp(verifier, head + salt, AesVerifierSize) == 0) {
        FActiveMode = mode;
        FKeysReady = true;
        return crOk;
      }
    }
  }
  return tried ? crWrongPassword : crTruncated;
}

void TCrypt::DecryptBlock(uint8_t* buf, size_t len)
{
  // The reverse of EncryptBlock: the MAC needs the ciphertext, which Xcrypt overwrites in place.
  if (!FHmac.Update(buf, len))
    FCipherFailed = true;
  Xcrypt(buf, len);
}

TCryptResult TCrypt::FinishDecrypt(const uint8_t mac[AesMacSize])
{
  uint8_t full[THmacSha1::DigestSize];
  if (!FKeysReady || FCipherFailed || !FHmac.Final(full))
    return crCipherError;
  FKeysReady = false;
  // CRYPTO_memcmp takes the same time whichever bytes differ.
  return CRYPTO_memcmp(full, mac, AesMacSize) == 0 ? crOk : crBadMac;
}

// ---------------------------------------------------------------------------------------------

TEncryption::TEncryption(const QString& password, int mode, uint32_t bufSize, int legacyCodePage)
  : TCrypt(password, mode, legacyCodePage), FBufSize(std::max<uint32_t>(bufSize, 4096))
{
}

TEncryption::~TEncryption()
{
  if (!FBuffer.empty())
    OPENSSL_cleanse(FBuffer.data(), FBuffer.size());
}

uint8_t* TEncryption::Buffer()
{
  // Allocated on first use and wiped in the destructor.
  if (FBuffer.empty())
    FBuffer.resize(FBufSize);
  return FBuffer.data();
}

TCryptResult TEncryption::EncryptStream(TByteSource& source, TByteSink& dest, const TCryptBlockHook& hook)
{
  uint8_t header[AesMaxHeaderSize];
  TCryptResult r = BeginEncrypt(header);
  if (r != crOk)
    return r;
  if (!dest.Write(header, size_t(HeaderSize())))
    return crWriteError;
  uint8_t* buf = Buffer();
  uint64_t done = 0;
  for (;;) {
    // Each block is a full FBufSize unless the source ends; a short block ends the loop without
    // another read.
    const int64_t n = ReadFull(source, buf, FBufSize);
    if (n < 0)
      return crReadError;
    if (n == 0)
      break;
    EncryptBlock(buf, size_t(n));
    if (!dest.Write(buf, size_t(n)))
      return crWriteError;
    done += uint64_t(n);
    // The hook gets the bytes done so far; false stops with crUserBreak, leaving dest partly
    // written.
    if (hook && !hook(done))
      return crUserBreak;
    if (uint64_t(n) < FBufSize)
      break;
  }
  uint8_t mac[AesMacSize];
  r = FinishEncrypt(mac);
  if (r != crOk)
    return r;
  return dest.Write(mac, AesMacSize) ? crOk : crWriteError;
}

TCryptResult TEncryption::DecryptStream(TByteSource& source, TByteSink* dest, uint64_t length, int statedMode,
                                        const TCryptBlockHook& hook)
{
  if (!HasPassword())
    return crNoKey;
  // `length` counts header, data and MAC; less than the smallest header plus MAC cannot hold a
  // stream.
  if (length < uint64_t(AesHeaderSize(kmAes128) + AesMacSize))
    return crTruncated;
  uint8_t* buf = Buffer();
  // The head may reach into the ciphertext; those bytes start the first block.
  const size_t headLen = size_t(std::min<uint64_t>(AesMaxHeaderSize, length - AesMacSize));
  int64_t n = ReadFull(source, buf, headLen);
  if (n < 0)
    return crReadError;
  if (size_t(n) < headLen)
    return crTruncated;
  TCryptResult r = BeginDecrypt(buf, headLen, statedMode);
  if (r != crOk)
    return r;
  const size_t header = size_t(HeaderSize());
  // Now that the mode is known, length is checked against its real header.
  if (length < header + AesMacSize)
    return crTruncated;
  uint64_t remaining = length - header - AesMacSize;
  // Bytes read past the real header are ciphertext and move to the buffer's front; they are at
  // most `remaining`, since headLen never exceeds length less AesMacSize.
  size_t filled = headLen - header;
  std::memmove(buf, buf + header, filled);
  uint64_t done = 0;
  while (remaining > 0) {
    const size_t want = size_t(std::min<uint64_t>(FBufSize, remaining));
    n = ReadFull(source, buf + filled, want - filled);
    if (n < 0)
      return crReadError;
    if (size_t(n) < want - filled)
      return crTruncated;
    filled = 0;
    DecryptBlock(buf, want);
    // A null dest decrypts and checks the MAC without writing anything.
    if (dest && !dest->Write(buf, want))
      return crWriteError;
    remaining -= want;
    done += want;
    if (hook && !hook(done))
      return crUserBreak;
  }
  uint8_t mac[AesMacSize];
  n = ReadFull(source, mac, AesMacSize);
  if (n < 0)
    return crReadError;
  // The MAC follows the data; a source ending before it counts as truncation.
  if (n < AesMacSize)
    return crTruncated;
  return FinishDecrypt(mac);
}

// ---------------------------------------------------------------------------------------------

void BuildEncHeader(uint8_t out[EncHeaderSize], int keyMode, uint32_t unixTime, uint16_t attr)
{
  // Three signature bytes, then a flags byte whose bits 3 and 4 hold the key mode and whose bit 0
  // marks the long form with time and attributes.
  out[0] = 'Q';
  out[1] = 'X';
  out[2] = 'E';
  out[3] = uint8_t(0x42 | 0x01 | ((keyMode & 3) << 3));
  for (int i = 0; i < 4; ++i)
    out[4 + i] = uint8_t(unixTime >> (8 * i));
  out[8] = uint8_t(attr);
  out[9] = uint8_t(attr >> 8);
}

bool ParseEncHeader(const uint8_t* data, size_t len, TEncHeader& h)
{
  h = TEncHeader();
  // No signature is not an error: the result is true with Present false.
  if (len < 4 || data[0] != 'Q' || data[1] != 'X' || data[2] != 'E' || (data[3] & 0xE6) != 0x42)
    return true;
  h.Present = true;
  h.KeyMode = (data[3] >> 3) & 3;
  // Without bit 0 the header is the four bytes alone.
  if (!(data[3] & 0x01)) {
    h.Size = 4;
    return true;
  }
  // false only when the long form is cut off.
  if (len < size_t(EncHeaderSize))
    return false;
  h.Size = EncHeaderSize;
  h.UnixTime = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;
  h.Attr = uint16_t(data[8] | data[9] << 8);
  return true;
}
