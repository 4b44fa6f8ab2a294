/*
 * Decodes archive members and hands the bytes to extraction, streaming and comparison callers.
 * Decode walks a member's local header through a TZipSpan, checks it against the central-directory
 * entry and feeds the member's bytes through TInflateSource into a TByteSink, checking size and
 * CRC at the end. Entry vets an index before any decoding. ExtractInto adds the free-space check,
 * discarding or committing the output file, and timestamps. The Raise-based wrappers turn the
 * integer codes into errors that name the archive or the target path.
 */
#include "engine/ZipReadPrivate.h"

#include "engine/ExtFileStream.h"
#include "engine/InflateSource.h"
#include "engine/PathUtils.h"
#include "engine/ZipOutput.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kDefaultBufSize = 0x80000;
constexpr size_t kMaxBufSize = size_t(64) << 20;
// Deflate codes a 258-byte match in two bits at best, so no stream inflates by more.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr int64_t kFreeSpaceCheckMin = int64_t(1) << 20;

// A member's container as the inflating source reads it: exactly its bytes from the span. A
// failed read keeps the span's code and detail.
class TZipDataSource : public TByteSource {
public:
  // FLeft counts down from `len` as reads succeed, so the source never reads past the member into
  // the next one.
  TZipDataSource(TZipSpan& span, uint64_t len) : FSpan(span), FLen(len), FLeft(len) {}
  int64_t Read(void* buf, size_t len) override
  {
    // Each read asks the span for at most the remaining bytes. A request past the end therefore
    // returns 0, not an error.
    const size_t n = size_t(std::min<uint64_t>(len, FLeft));
    if (n == 0)
      return 0;
    // The span reads exactly `n` bytes or fails, so there is no short count to pass on. The
    // failure's code and detail stay here so Decode can report them.
    if ((FCode = FSpan.Read(static_cast<uint8_t*>(buf), n, FDetail)))
      return -1;
    FLeft -= n;
    return int64_t(n);
  }
  // Reports the whole length, not what is left.
  int64_t Size() const override { return int64_t(FLen); }
  int FCode = ceSuccess;
  QString FDetail;

private:
  TZipSpan& FSpan;
  uint64_t FLen, FLeft;
};

const char* DamageText(TInflateDamage damage)
{
  switch (damage) {
  case idNone:
  // idNone has no message of its own and falls back to the generic damage text.
  case idInvalid: return "The compressed data is damaged";
  case idEndsEarly: return "The compressed data ends early";
  case idTrailing: return "Data follows the end of the compressed stream";
  case idTooLong: return "The member inflates beyond its declared size";
  }
  return "The compressed data is damaged";
}

} // namespace

TZipRead::TZipRead(const QString& zipName, const QString& password, int keyMode, int bufSize, int passwordCodePage)
  : TZipRead(std::make_unique<TZipFileSegments>(zipName), zipName, nullptr, bufSize)
{
  // Runs after delegation, so FBufSize is already clamped when the encryption object is sized from
  // it.
  InitEncryption(password, keyMode, passwordCodePage);
}

void TZipRead::InitEncryption(const QString& password, int keyMode, int passwordCodePage)
{
  // A crypt object supplied by the caller is kept. Only an owned one, or none, is replaced here.
  if (FCrypt && !FOwnCrypt)
    return;
  FOwnCrypt.reset();
  // An empty password leaves FCrypt null, so encrypted members later fail with crNoKey.
  if (!password.isEmpty())
    FOwnCrypt = std::make_unique<TEncryption>(password, keyMode, uint32_t(FBufSize), passwordCodePage);
  FCrypt = FOwnCrypt.get();
}

TZipRead::TZipRead(std::unique_ptr<TZipSegments> segments, const QString& zipName, TCrypt* crypt, int bufSize)
  : FZipName(zipName), FSegments(std::move(segments)), FCrypt(crypt),
    FBufSize(bufSize < 1 ? kDefaultBufSize : std::clamp<size_t>(size_t(bufSize), 4096, kMaxBufSize))
{
}

TZipRead::~TZipRead() = default;

int TZipRead::CryptFailed(TCryptResult r, QString& detail) const
{
  // Records why decryption failed, so it can be queried after only an integer code comes back. A
  // user break keeps its own code so callers can tell it from a wrong key.
  FCryptResult = r;
  detail = CryptResultText(r);
  return r == crUserBreak ? ceUserBreak : ceDecrypt;
}

int TZipRead::Decode(const TPkHeader& h, TByteSink& out, QString& detail)
{
  // Clears any cancel request and crypt result left over from an earlier member.
  FCancel = false;
  FCryptResult = crOk;
  TZipSpan span(*FSegments, FLayout, TZipSpan::rgData, h.Segment, uint64_t(h.Offset));
  uint8_t local[ZipLocalSize];
  int r = span.Read(local, ZipLocalSize, detail);
  if (r != ceSuccess)
    return r;
  if (ZipLe32(local) != ZipLocalSig) {
    detail = svTr("The local header of the member has no valid signature");
    return ceZipSignature;
  }
  // The method at offset 8 and the encryption bit at offset 6 must agree with the central
  // directory; the decoding below relies on the directory's values.
  if (ZipLe16(local + 8) != h.CompMethod || (ZipLe16(local + 6) & zfEncrypted) != (h.GpFlag & zfEncrypted))
    return Corrupt(detail, "The local header does not match the central directory");
  // Skips the file name and extra field using the lengths in the local header (offsets 26 and 28),
  // because these can differ from the directory's.
  if ((r = span.Read(nullptr, uint64_t(ZipLe16(local + 26)) + ZipLe16(local + 28), detail)))
    return r;

  const bool aes = h.CompMethod == zmAes;
  if (h.Encrypted() != aes) {
    if (!aes) {
      detail = svTr("The member uses an unsupported encryption");
      return ceFormat;
    }
    return Corrupt(detail, "The AES member is not flagged as encrypted");
  }
  uint64_t payload = uint64_t(h.CSize);
  if (aes) {
    if (!FCrypt || !FCrypt->HasPassword())
      return CryptFailed(crNoKey, detail);
    const int hs = AesHeaderSize(h.EncMode);
    // CSize must hold at least the AES header and the authentication code. The header is then read
    // here, so the source below covers only the data plus the trailing code.
    if (payload < uint64_t(hs + AesMacSize))
      return Corrupt(detail, "The encrypted member is shorter than its container");
    uint8_t head[AesMaxHeaderSize];
    if ((r = span.Read(head, uint64_t(hs), detail)))
      return r;
    const TCryptResult cr = FCrypt->BeginDecrypt(head, size_t(hs), h.EncMode);
    if (cr != crOk)
      return CryptFailed(cr, detail);
    payload -= uint64_t(hs + AesMacSize);
  }
  const uint16_t method = h.DataMethod();
  const uint64_t usize = uint64_t(h.USize);
  // Stored data must be exactly as long as the declared size. Deflated data must be at least
  // usize/1032 bytes, e.g. usize 10,000,000 with 9,000 bytes of payload gives 9,689 > 9,000 and is
  // rejected before any inflating.
  if (method == zmStored ? payload != usize : usize / kMaxDeflateRatio > payload)
    return Corrupt(detail, "The member's sizes do not fit its data");

  // The output buffer and the inflater are kept between members and rebuilt only when missing or
  // the wrong size.
  if (FOut.size() != FBufSize)
    FOut.resize(FBufSize);
  if (!FData)
    FData = std::make_unique<TInflateSource>(FBufSize);
  TZipDataSource source(span, payload + (aes ? AesMacSize : 0));
  FData->Attach(source);
  FData->Begin(aes ? FCrypt : nullptr, method == zmDeflate, int64_t(payload), int64_t(usize));
  // Maps an inflater result to a composed code. Read errors pass on the span's own code and detail
  // rather than a generic one.
  auto failed = [&](TInflateResult ir) {
    switch (ir) {
    case irOk: return ceSuccess;
    case irReadError:
      detail = source.FDetail;
      return source.FCode;
    case irTruncated: return Corrupt(detail, DamageText(idEndsEarly)); // the container ended first
    case irCryptError: return CryptFailed(FData->CryptFailure(), detail);
    case irDamaged: break;
    }
    return Corrupt(detail, DamageText(FData->Damage()));
  };

  // The callback is offered the total before any data, so a caller can refuse even an empty
  // member.
  if (FOnProgress && !FOnProgress(0, int64_t(usize))) {
    detail = svTr("Terminated by user");
    return ceUserBreak;
  }
  while (!FData->Ended()) {
    size_t made = 0;
    if (const TInflateResult ir = FData->Read(FOut.data(), FOut.size(), made))
      return failed(ir);
    // A sink refusal becomes ceWrite; ExtractInto and CompareFile then ask their sink for the real
    // cause.
    if (made && !out.Write(FOut.data(), made))
      return ceWrite;
    if (FCancel || (FOnProgress && !FOnProgress(int64_t(FData->Produced()), int64_t(usize)))) {
      detail = svTr("Terminated by user");
      return ceUserBreak;
    }
  }
  // Ended only means the inflater stopped. Finish and the size check catch a stream that stopped
  // short of the declared size.
  if (const TInflateResult ir = FData->Finish(0))
    return failed(ir);
  if (FData->Produced() != usize)
    return Corrupt(detail, "The member is shorter than its declared size");
  // AE-2 members carry no CRC: their authentication code covers the data.
  if ((!aes || h.EncVers == 1) && FData->Crc() != h.CRC)
    return Corrupt(detail, "CRC mismatch");
  return ceSuccess;
}

const TPkHeader* TZipRead::Entry(int index, int& code, QString& detail) const
{
  // An index out of range is reported as a read error with the index in the detail.
  if (index < 0 || index >= Count()) {
    code = ceRead;
    detail = SvFormat("The archive has no member %d", {index});
    return nullptr;
  }
  const TPkHeader* h = &FList[size_t(index)];
  // A member that failed to parse while the directory was read keeps its error; it is returned
  // here instead of attempting a decode.
  if (h->ErrCode) {
    code = h->ErrCode;
    detail = h->ErrText;
    return nullptr;
  }
  // Fails early for encrypted members when no password is set, before any output file is created.
  if (h->Encrypted() && (!FCrypt || !FCrypt->HasPassword())) {
    code = CryptFailed(crNoKey, detail);
    return nullptr;
  }
  code = ceSuccess;
  return h;
}

int TZipRead::ExtractInto(const TPkHeader& h, TZipOutFile& out, const TFileTimestamps* stamps, uint32_t attr,
                          QString& detail)
{
  // Asked only where refusing early saves real work: a small member that finds no room fails on
  // its first write just as well.
  const int64_t free = h.USize >= kFreeSpaceCheckMin ? out.FreeSpace() : -1;
  // free is -1 when the check was skipped or the space is unknown, and then the decode goes ahead.
  if (free >= 0 && free < h.USize) {
    detail = SvFormat("The member needs %s bytes, %s are free", {QString::number(h.USize), QString::number(free)});
    FErrorFlag = true;
    return ceDiskFull;
  }
  int r = Decode(h, out, detail);
  // ceWrite from Decode says only that the sink refused. The file's stored OS error supplies the
  // real code and text.
  if (r == ceWrite) {
    r = WriteFailureCode(out.WriteError());
    detail = SysErrorText(StoredSysError(uint32_t(out.WriteError())));
  }
  if (r != ceSuccess) {
    // Any failure discards the partial output so no truncated file is left under the target name.
    out.Discard();
    if (ErrorNumber(r) == erWrite || ErrorNumber(r) == erDiskFull)
      FErrorFlag = true;
    return r;
  }
  TFileTimestamps own;
  uint32_t permissions = 0;
  // Without caller stamps, the member's DOS time, attributes and Unix permissions are used and the
  // `attr` argument is ignored. With caller stamps, permissions stay 0.
  if (!stamps) {
    own.Valid = DosToFileTime(h.TimeStamp, own.LastWriteTime);
    stamps = &own;
    attr = h.Attr;
    permissions = h.UnixPermissions();
  }
  r = out.Commit(*stamps, attr, permissions);
  if (r != ceSuccess)
    detail = out.Detail();
  return r;
}

int TZipRead::ExtractFile(int index, const QString& destFilename, const TFileTimestamps* stamps, uint32_t attr,
                          QString& detail, TDestFolder* dest)
{
  int r;
  // Entry runs before Open, so an unusable member never creates or truncates the target file.
  const TPkHeader* h = Entry(index, r, detail);
  if (!h)
    return r;
  TZipOutFile out;
  if ((r = out.Open(destFilename, dest))) {
    detail = out.Detail();
    return r;
  }
  return ExtractInto(*h, out, stamps, attr, detail);
}

void TZipRead::ExtractToFile(int index, const QString& destFilename)
{
  QString detail;
  const int r = ExtractFile(index, destFilename, nullptr, 0, detail);
  // The timestamp and attribute codes are tested before the generic case, which would also match
  // them, so they get messages naming the file.
  if (r == ceTimestamp)
    Raise(SvFormat("Error setting timestamps of \"%s\"", {destFilename}), r, detail);
  if (r == ceAttributes)
    Raise(SvFormat("Error setting attributes of \"%s\"", {destFilename}), r, detail);
  if (r != ceSuccess)
    Raise(SvFormat("Error reading from \"%s\"", {FZipName}), r, detail);
}

QString TZipRead::ExtractUnder(int index, const QString& destDir)
{
  TDestFolder dest(destDir);
  return ExtractUnder(index, dest);
}

QString TZipRead::ExtractUnder(int index, TDestFolder& dest)
{
  const QString& destDir = dest.Root();
  QString detail, relative;
  int r;
  const TPkHeader* h = index >= 0 && index < Count() ? &FList[size_t(index)] : nullptr;
  // The member name is checked before anything is created, for folders as well as files, since
  // both are placed under `dest`.
  if (h && (r = ZipMemberPath(h->DisplayName, relative))) {
    detail = SvFormat("The member name \"%s\" cannot be extracted safely", {h->DisplayName});
    Raise(SvFormat("Error reading from \"%s\"", {FZipName}), r, detail);
  }
  QString path;
  // Folder members bypass Entry, so neither a stored member error nor a missing password stops
  // them.
  if (h && h->IsDir) {
    r = TZipOutFile::MakeFolderUnder(dest, relative, detail);
    path = AddPath(destDir, relative);
  } else if ((h = Entry(index, r, detail))) {
    TZipOutFile out;
    r = out.OpenUnder(dest, relative);
    detail = out.Detail();
    path = out.Path();
    if (r == ceSuccess)
      r = ExtractInto(*h, out, nullptr, 0, detail);
  }
  if (r == ceTimestamp)
    Raise(SvFormat("Error setting timestamps of \"%s\"", {path}), r, detail);
  if (r == ceAttributes)
    Raise(SvFormat("Error setting attributes of \"%s\"", {path}), r, detail);
  if (r != ceSuccess)
    Raise(SvFormat("Error reading from \"%s\"", {FZipName}), r, detail);
  return path;
}

int TZipRead::ExtractToSink(int index, TByteSink& dest, QString& detail)
{
  int r;
  // When Entry fails, r already holds its code.
  if (const TPkHeader* h = Entry(index, r, detail))
    r = Decode(*h, dest, detail);
  return r;
}

void TZipRead::ExtractToStream(int index, TByteSink& dest)
{
  QString detail;
  const int r = ExtractToSink(index, dest, detail);
  if (r != ceSuccess)
    Raise(SvFormat("Error extracting from \"%s\"", {FZipName}), r, detail);
}

bool TZipRead::ExtractToStream(const QString& name, TByteSink& dest)
{
  const int index = IndexOf(name);
  // Returns false only when no member has that name; every other failure is raised.
  if (index < 0)
    return false;
  ExtractToStream(index, dest);
  return true;
}

namespace {

// Compares what a member decodes to with a file, block by block.
class TCompareSink : public TByteSink {
public:
  explicit TCompareSink(TExtFileStream& file, size_t bufSize) : FFile(file), FBuf(bufSize) {}
  // Reads from the file as many bytes as the member just produced and compares them. A mismatch or
  // a read error returns false so Decode stops with ceWrite, and the flags tell CompareFile which
  // it was.
  bool Write(const void* buf, size_t len) override
  {
    const uint8_t* p = static_cast<const uint8_t*>(buf);
    while (len) {
      const size_t n = std::min(len, FBuf.size());
      int64_t got = 0;
      if ((FReadError = FFile.Read(FBuf.data(), int64_t(n), got)))
        return false;
      if (size_t(got) != n || std::memcmp(FBuf.data(), p, n) != 0) {
        FDiffers = true;
        return false;
      }
      p += n;
      len -= n;
    }
    return true;
  }
  // Positioned writes are refused; comparing only moves forward.
  bool WriteAt(uint64_t, const void*, size_t) override { return false; }
  bool FDiffers = false;
  int FReadError = 0;

private:
  TExtFileStream& FFile;
  std::vector<uint8_t> FBuf;
};

} // namespace

int TZipRead::CompareFile(int index, const QString& fileName, QString& detail)
{
  int r;
  const TPkHeader* h = Entry(index, r, detail);
  if (!h)
    return r;
  std::unique_ptr<TExtFileStream> file;
  try {
    file = std::make_unique<TExtFileStream>(fileName, fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError& e) {
    detail = e.Message();
    // A missing file gets its own code; any other open failure is reported as ceCreate.
    return e.ErrorCode() == ENOENT ? ceNotFound : ceCreate;
  }
  file->ReadSequentially();
  const int64_t size = file->Size();
  // The sizes are compared first, so a file of another length is reported without decoding.
  // Together with Decode's own size check, this means every byte of the file is compared.
  if (size != h->USize) {
    detail = SvFormat("The member has %s bytes, the file %s", {QString::number(h->USize), QString::number(size)});
    return ceSize;
  }
  TCompareSink sink(*file, FBufSize);
  r = Decode(*h, sink, detail);
  if (r == ceWrite && sink.FReadError) {
    detail = SysErrorText(StoredSysError(uint32_t(sink.FReadError)));
    return ceCompareRead;
  }
  if (r == ceWrite && sink.FDiffers) {
    detail = svTr("The contents differ");
    return ceContent;
  }
  return r;
}

void TZipRead::CompareToFile(int index, const QString& fileName)
{
  QString detail;
  const int r = CompareFile(index, fileName, detail);
  if (r != ceSuccess)
    Raise(SvFormat("Error comparing file from \"%s\" to \"%s\"", {FZipName, QFileInfo(fileName).fileName()}), r,
          detail);
}

