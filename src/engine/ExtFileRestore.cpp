// The restoring workers: decrypt, gunzip, one-file unzip, and zip member extract and compare.
#include "engine/ExtFileToolsInternal.h"

#include "engine/FileErrors.h"
#include "engine/FilePropUtils.h"
#include "engine/GzipFormat.h"
#include "engine/PathUtils.h"
#include "engine/ZipRead.h"
#include "foundation/LangUtils.h"

#include <cerrno>

using namespace ExtFileDetail;

TDecryptThread::TDecryptThread(const QString& sourceName, const QString& destName, TEncryption* crypt,
                               uint32_t bufSize)
    : TCopyThread(sourceName, destName, crypt, crypt ? eoDecrypt : eoCopy, bufSize)
{
}

TDecryptThread::~TDecryptThread()
{
  StopWorker();
}

int TDecryptThread::Execute()
{
  if (!FCrypting)
    return PlainCopy();
  if (const int r = OpenSource())
    return r;
  if (const int r = RequireLength())
    return r;
  DoProgress(acDecrypt, -FSrcSize, false);
  uint8_t head[EncHeaderSize];
  const int64_t n = ReadSource(head, EncHeaderSize);
  TEncHeader h;
  if (n < 0)
    return ReadFailure(ceHeaderRead);
  if (!ParseEncHeader(head, size_t(n), h)) {
    SetSysErrorMsg(svTr("The file ends inside its header."));
    return ceHeaderRead;
  }
  if (FSource->Seek(h.Size, SEEK_SET) != h.Size) {
    SetSysError(errno);
    return ceHeaderRead;
  }
  // The password is checked before the first byte reaches the destination.
  TDestSink sink(*this, true);
  const TCryptResult r = FCrypting->DecryptStream(*FSrc, FTestOnly ? nullptr : &sink, uint64_t(FSrcSize - h.Size),
                                                  h.KeyMode, BlockHook(acDecrypt));
  if (r != crOk)
    return CryptFailure(r, ceDecrypt, &sink);
  if (!sink.Open())
    return sink.CreateCode; // nothing to write: an empty file
  UTotal = FSrcSize - h.Size - FCrypting->HeaderSize() - AesMacSize;
  TFileTimestamps stamps = FSourceData.TimeStamps;
  if (h.UnixTime != 0)
    stamps.LastWriteTime = TFileTime::FromUnix(h.UnixTime);
  const uint32_t attr = h.Attr != 0xFFFF ? h.Attr : FSourceData.FileAttr;
  return FinishDest(stamps, attr, moAltStreams | moPermissions, vkNone);
}

// ---------------------------------------------------------------------------------------------

TGUnZipThread::TGUnZipThread(const QString& sourceName, const QString& destName, TEncryption* crypt,
                             uint32_t bufSize)
    : TCopyThread(sourceName, destName, crypt, eoGUnzip, bufSize)
{
}

TGUnZipThread::~TGUnZipThread()
{
  StopWorker();
}

int TGUnZipThread::Execute()
{
  if (const int r = OpenSource())
    return r;
  // The header and the password are checked before the destination is touched.
  TGzReader reader(*FSrc, FCrypting);
  const TGzResult open = reader.Open();
  const TGzHeader& h = reader.Header();
  // A complete header with data missing behind it is a damaged file, not an unreadable header.
  if (open != gzOk)
    return GzFailure(open, h.Size == 0, h.Encrypted(), nullptr);
  int64_t total = int64_t(h.USize);
  if (!h.HasSizes) {
    // Only for the bar: files of other tools state the size modulo 2^32 in their last bytes.
    uint8_t isize[4];
    int64_t got = 0;
    total = FSrcSize >= 4 && FSource->ReadAt(uint64_t(FSrcSize - 4), isize, 4, got) == 0 && got == 4
              ? int64_t(isize[0] | isize[1] << 8 | isize[2] << 16 | uint32_t(isize[3]) << 24)
              : 1;
  }
  const TFileAction action = h.Encrypted() ? acDecrypt : acUnCompress;
  DoProgress(action, -total, false);
  if (const int r = CreateDest())
    return r;
  // One byte more than declared lets the reader see the end in the same call.
  const size_t cap = h.HasSizes ? BlockFor(total + 1, BufSize()) : BufSize();
  uint8_t* buf = Buffer(cap);
  for (;;) {
    if (!WaitWhilePaused())
      return ceUserBreak;
    size_t n = 0;
    const TGzResult g = reader.Read(buf, cap, n);
    if (g != gzOk)
      return GzFailure(g, false, h.Encrypted(), nullptr);
    if (n == 0)
      break;
    if (const int r = WriteDest(buf, n))
      return r;
    DoProgress(action, int64_t(reader.Total()), true);
    if (UserBreak())
      return ceUserBreak;
  }
  FCrc = reader.Crc();
  UTotal = int64_t(reader.Total());
  CTotal = FSrcSize;
  TFileTimestamps stamps = FSourceData.TimeStamps;
  if (h.UnixTime != 0)
    stamps.LastWriteTime = TFileTime::FromUnix(h.UnixTime);
  return FinishDest(stamps, FSourceData.FileAttr, moPermissions, vkNone);
}

// ---------------------------------------------------------------------------------------------

TUnZipThread::TUnZipThread(const QString& sourceName, const QString& destName, TEncryption* crypt, uint32_t bufSize)
    : TCopyThread(sourceName, destName, crypt, eoUnzip, bufSize)
{
}

TUnZipThread::TUnZipThread(const QString& sourceName, const QString& destName, int errFlag)
    : TCopyThread(sourceName, destName, nullptr, errFlag, DefaultBufSize)
{
}

TUnZipThread::~TUnZipThread()
{
  StopWorker();
}

int TUnZipThread::Execute()
{
  if (const int r = OpenSource())
    return r;
  if (const int r = RequireLength())
    return r;
  std::unique_ptr<TZipRead> zip;
  if (const int r = OpenZip(FSourceName, zip))
    return r;
  zip->SetOnProgress(ZipHook(zip->IsEncrypted(0) ? acDecrypt : acUnCompress));
  // The password is checked before the first byte reaches the destination.
  TDestSink dest(*this, true);
  TCrcSink sink(&dest);
  QString detail;
  const int r = zip->ExtractToSink(0, sink, detail);
  if (r == ceWrite)
    return SinkFailure(&dest);
  if (r != ceSuccess)
    return ZipFailure(r, detail, *zip);
  if (!dest.Open())
    return dest.CreateCode; // nothing to write: an empty file
  FCrc = sink.Crc;
  UTotal = sink.Size;
  CTotal = zip->Directory().front().CSize;
  return FinishDest(FSourceData.TimeStamps, FSourceData.FileAttr, moPermissions, vkNone);
}

// ---------------------------------------------------------------------------------------------

TZipReadThread::TZipReadThread(TZipRead& zip, int index, const QString& destName)
    : TUnZipThread(zip.ZipName(), destName, eoZip), FZip(zip), FIndex(index)
{
}

TZipReadThread::~TZipReadThread()
{
  StopWorker();
}

namespace {
// The reader outlives the worker: its hook must not call into a worker that is gone, and the
// caller's own hook comes back.
class THookLease {
public:
  THookLease(TZipRead& zip, TZipHook hook) : FZip(zip), FSaved(zip.OnProgress())
  {
    zip.SetOnProgress(std::move(hook));
  }
  ~THookLease() { FZip.SetOnProgress(std::move(FSaved)); }

private:
  TZipRead& FZip;
  TZipHook FSaved;
};
} // namespace

int TZipReadThread::Execute()
{
  const THookLease lease(FZip, ZipHook(FZip.IsEncrypted(FIndex) ? acDecrypt : acUnCompress));
  QString detail;
  return ZipFailure(FZip.ExtractFile(FIndex, FDestName, nullptr, 0, detail, FFolder), detail, FZip);
}

TZipCompareThread::TZipCompareThread(TZipRead& zip, int index, const QString& fileName)
    : TZipReadThread(zip, index, fileName)
{
}

TZipCompareThread::~TZipCompareThread()
{
  StopWorker();
}

int TZipCompareThread::Execute()
{
  const THookLease lease(FZip, ZipHook(acVerify));
  QString detail;
  return ZipFailure(FZip.CompareFile(FIndex, FDestName, detail), detail, FZip);
}
