// The writing workers: gzip, encrypted and zip backups of a file.
#include "engine/ExtFileToolsInternal.h"

#include "engine/FileErrors.h"
#include "engine/FilePropUtils.h"
#include "engine/GzipFormat.h"
#include "engine/ZipWrite.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <functional>

using namespace ExtFileDetail;

namespace {
// Clamps the 64-bit seconds into the 32-bit time field of the gzip and encrypted headers. A time
// before 1970, such as -5, becomes 0, and 5 000 000 000 becomes 4 294 967 295 instead of wrapping
// round.
uint32_t UnixTime32(const TFileTime& t)
{
  return uint32_t(std::clamp<int64_t>(t.Sec, 0, UINT32_MAX));
}
} // namespace

// Records the format's CRC and compressed size, and the ratio in thousandths of the uncompressed
// total: 250 compressed bytes of 1000 give 250. With UTotal 0 the ratio keeps its earlier value,
// so there is no division by zero.
void TCopyThread::NoteCompressed(uint32_t crc, uint64_t compressedSize)
{
  FCrc = crc;
  CTotal = int64_t(compressedSize);
  if (UTotal > 0)
    FRatio = int(std::lround(double(CTotal) * 1000.0 / double(UTotal)));
}

// Runs in a fixed order: open the source, create the destination, write the gzip header with the
// name and last-write time, and push each source block through the writer. It then finishes the
// trailer, records the totals and hands metadata and verification to FinishDest. A failing step
// returns its code at once.
int TCopyThread::WriteGz()
{
  if (const int r = OpenSource())
    return r;
  DoProgress(acCompress, SourcePhase(), false);
  if (const int r = CreateDest())
    return r;
  TDestSink sink(*this, false);
  TGzWriter writer(sink, FCrypting, FCompLevel);
  TGzResult g = writer.Begin(FName, UnixTime32(FSourceData.TimeStamps.LastWriteTime));
  if (g != gzOk)
    return GzFailure(g, false, false, &sink);
  if (const int r = PumpSource(acCompress, [&](const uint8_t* data, size_t len) {
        const TGzResult w = writer.Write(data, len);
        return w == gzOk ? 0 : GzFailure(w, false, false, &sink);
      }))
    return r;
  g = writer.Finish();
  if (g != gzOk)
    return GzFailure(g, false, false, &sink);
  NoteCompressed(writer.Crc(), writer.CompressedSize());
  // A stream source has no file of its own to take metadata from, so it asks for none.
  const uint32_t meta = FStreamSource ? 0 : kMetaFull;
  return FinishDest(FSourceData.TimeStamps, FSourceData.FileAttr, meta, FVerify ? vkGzip : vkNone);
}

int TCopyThread::WriteEnc()
{
  if (const int r = OpenSource())
    return r;
  DoProgress(acEncrypt, SourcePhase(), false);
  if (const int r = CreateDest())
    return r;
  // The header goes out before any encrypted byte. It holds the key mode, the clamped time and
  // only the low 16 bits of the attribute word.
  uint8_t head[EncHeaderSize];
  BuildEncHeader(head, FCrypting->KeyMode(), UnixTime32(FSourceData.TimeStamps.LastWriteTime),
                 uint16_t(FSourceData.FileAttr));
  if (const int r = WriteDest(head, EncHeaderSize))
    return r;
  TDestSink sink(*this, false);
  // UTotal is reset here and then advanced by the progress callback. After EncryptStream it
  // therefore holds the number of plain bytes read from the source.
  UTotal = 0;
  const TCryptBlockHook hook = BlockHook(acEncrypt);
  const TCryptResult r = FCrypting->EncryptStream(*FSrc, sink, [this, &hook](uint64_t done) {
    UTotal = int64_t(done);
    return hook(done);
  });
  if (r != crOk)
    return CryptFailure(r, ceEncrypt, &sink);
  // The container is read to the source's end, which must be where it was when it was opened.
  if (FSrcSize >= 0 && UTotal != FSrcSize)
    return SourceChanged(UTotal > FSrcSize);
  CTotal = UTotal;
  const uint32_t meta = FStreamSource ? 0 : kMetaFull;
  return FinishDest(FSourceData.TimeStamps, FSourceData.FileAttr, meta, FVerify ? vkEnc : vkNone);
}

int TCopyThread::WriteZip()
{
  if (const int r = OpenSource())
    return r;
  DoProgress(acCompress, SourcePhase(), false);
  if (const int r = CreateDest())
    return r;
  TDestSink sink(*this, false);
  TZipWriter writer(sink, FCrypting, FCompress, FCompLevel);
  // Turns the zip writer's codes into the thread's failure reports. A write failure is reported as
  // the sink's own error when the sink has one, and as a compressor failure otherwise. Codes other
  // than the three handled pass through unchanged.
  auto failed = [this, &sink, &writer](int code) {
    switch (code) {
    case ceWrite:
      if (sink.Error || sink.CreateCode)
        return SinkFailure(&sink);
      SetSysErrorMsg(GzResultText(gzCompressError));
      return ceWrite;
    case ceEncrypt: {
      // Never let a refusal without a stated reason pass as success.
      const TCryptResult why = writer.CryptFailure();
      return CryptFailure(why == crOk ? crCipherError : why, ceEncrypt, &sink);
    }
    case cePathTooLong:
      return PathTooLong();
    default:
      return code;
    }
  };
  // A negative FSrcSize means the size is not known in advance, and the writer receives it as
  // UnknownSize.
  const uint64_t size = FSrcSize >= 0 ? uint64_t(FSrcSize) : TZipWriter::UnknownSize;
  if (const int r = writer.Begin(FName, size, FSourceData.TimeStamps.LastWriteTime, FSourceData.FileAttr))
    return failed(r);
  if (const int r = PumpSource(acCompress, [&](const uint8_t* data, size_t len) {
        const int w = writer.Write(data, len);
        return w ? failed(w) : 0;
      }))
    return r;
  if (const int r = writer.Finish())
    return failed(r);
  NoteCompressed(writer.Crc(), writer.CompressedSize());
  // Unlike gzip and encrypted output, zip asks FinishDest only for alternate streams and
  // permissions.
  const uint32_t meta = FStreamSource ? 0 : moAltStreams | moPermissions;
  return FinishDest(FSourceData.TimeStamps, FSourceData.FileAttr, meta, FVerify ? vkZip : vkNone);
}

TGZipThread::TGZipThread(const QString& sourceName, const QString& destName, TEncryption* crypt, uint32_t bufSize)
    : TGZipThread(sourceName, destName, crypt, eoGZip, bufSize)
{
}

TGZipThread::TGZipThread(const TFileData& source, TByteSource& stream, const QString& destName, TEncryption* crypt,
                         uint32_t bufSize)
    : TGZipThread(source, stream, destName, crypt, eoGZip, bufSize)
{
}

TGZipThread::TGZipThread(const QString& sourceName, const QString& destName, TEncryption* crypt, int errFlag,
                         uint32_t bufSize)
    : TCopyThread(sourceName, destName, crypt, errFlag, bufSize)
{
  // Marks the thread as compressing; TWinCopyThread overwrites this flag from its options.
  FCompress = true;
}

TGZipThread::TGZipThread(const TFileData& source, TByteSource& stream, const QString& destName, TEncryption* crypt,
                         int errFlag, uint32_t bufSize)
    : TCopyThread(source, stream, destName, crypt, errFlag, bufSize)
{
  FCompress = true;
}

TGZipThread::~TGZipThread()
{
  StopWorker();
}

int TGZipThread::Execute()
{
  return WriteGz();
}

// ---------------------------------------------------------------------------------------------

namespace {
// Picks the operation that failure codes carry, in the same order of precedence that Execute uses:
// zip over gzip over encryption. For example, coZipCompress|coCompress gives eoZip, and a key with
// no compression bit gives eoEncrypt.
int WinCopyErrFlag(uint32_t options, const TEncryption* crypt)
{
  if (options & coZipCompress)
    return eoZip;
  if (options & coCompress)
    return eoGZip;
  return crypt ? eoEncrypt : eoCopy;
}
} // namespace

TWinCopyThread::TWinCopyThread(const QString& sourceName, const QString& destName, TEncryption* crypt,
                               uint32_t options, uint32_t bufSize)
    : TGZipThread(sourceName, destName, crypt, WinCopyErrFlag(options, crypt), bufSize),
      FZipCompress(options & coZipCompress)
{
  // Replaces the true set by TGZipThread's constructor, so gzip runs only when coCompress is
  // given.
  FCompress = options & coCompress;
  FVerify = options & coVerify;
  FOverwrite = options & coOverwrite;
  FCopyStorage = options & coStorage;
  FCopyAltStreams = options & coAltStreams;
  FCopyAcl = options & coPermissions;
  FCopyAttr = options & coAttributes;
  FCopyTimeStamp = options & coTimeStamp;
  FCopyCrTm = options & coCreationTime;
  FCheckTime = options & coCheckTime;
  FNoWriteCache = options & coNoCache;
  FResetArchive = options & coResetArchive;
}

TWinCopyThread::TWinCopyThread(const TFileData& source, TByteSource& stream, const QString& destName,
                               TEncryption* crypt, uint32_t options, uint32_t bufSize)
    : TGZipThread(source, stream, destName, crypt, WinCopyErrFlag(options, crypt), bufSize),
      FZipCompress(options & coZipCompress)
{
  FCompress = options & coCompress;
  // Verification is honoured here too: a device backup that was asked to verify must not
  // report success unchecked.
  FVerify = options & coVerify;
  // Unlike the path form, this constructor does not read the storage, alternate-stream,
  // permission, attribute or archive-reset bits from `options`.
  FOverwrite = options & coOverwrite;
  FCopyTimeStamp = options & coTimeStamp;
  FCopyCrTm = options & coCreationTime;
  FCheckTime = options & coCheckTime;
  FNoWriteCache = options & coNoCache;
}

TWinCopyThread::~TWinCopyThread()
{
  StopWorker();
}

int TWinCopyThread::Execute()
{
  // A verified copy always writes without cache.
  if (FVerify)
    FNoWriteCache = true;
  // Shell copy applies only to a path source; a stream source always goes through the writers
  // below.
  if ((FShellCopy & scmCopy) && !FStreamSource)
    return PlainCopy();
  // Zip wins over gzip, and either wins over plain encryption. A key combined with coCompress
  // still reaches WriteGz, where TGzWriter receives FCrypting.
  if (FZipCompress)
    return WriteZip();
  if (FCompress)
    return WriteGz();
  if (FCrypting)
    return WriteEnc();
  return PlainCopy();
}
