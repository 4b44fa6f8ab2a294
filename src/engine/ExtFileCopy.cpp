// The copy worker: source, temporary destination, plain copy, verification and finishing.
#include "engine/ExtFileToolsInternal.h"

#include "engine/DestFolder.h"
#include "engine/ExtFileStream.h"
#include "engine/FileErrors.h"
#include "engine/FilePropUtils.h"
#include "engine/GzipFormat.h"
#include "engine/PathUtils.h"
#include "engine/RawInflate.h"
#include "engine/ZipRead.h"
#include "foundation/LangUtils.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>

using namespace ExtFileDetail;

namespace {
// Below this, reading and writing costs less than the kernel's copy machinery.
constexpr int64_t kKernelCopyMin = int64_t(1) << 20;
} // namespace

TCopyThread::TCopyThread(const QString& sourceName, const QString& destName, uint32_t bufSize)
    : TCopyThread(sourceName, destName, nullptr, eoCopy, bufSize)
{
}

// Reads from an already open stream: file data comes from source instead of a lookup, and no
// metadata beyond times and attributes is carried (see PlainCopy).
TCopyThread::TCopyThread(const TFileData& source, TByteSource& stream, const QString& destName, uint32_t bufSize)
    : TCopyThread(source, stream, destName, nullptr, eoCopy, bufSize)
{
}

TCopyThread::TCopyThread(const QString& sourceName, const QString& destName, TEncryption* crypt, int errFlag,
                         uint32_t bufSize)
    : TEngineThread(errFlag, bufSize), FSourceName(sourceName), FDestName(destName), FCrypting(crypt),
      FName(sourceName.mid(sourceName.lastIndexOf(QLatin1Char('/')) + 1))
{
}

TCopyThread::TCopyThread(const TFileData& source, TByteSource& stream, const QString& destName, TEncryption* crypt,
                         int errFlag, uint32_t bufSize)
    : TEngineThread(errFlag, bufSize), FSourceName(source.FullPath), FDestName(destName), FCrypting(crypt),
      FSourceData(source), FStreamSource(&stream), FName(source.FileName)
{
}

TCopyThread::~TCopyThread()
{
  // Runs before this object's members are destroyed, as each derived worker does in its own
  // destructor.
  StopWorker();
}

int TCopyThread::Execute()
{
  return PlainCopy();
}

void TCopyThread::ReleaseStreams()
{
  // The raw pointers are cleared before the objects they point into are released: FSrc into
  // FFileSource or the caller's stream, FDest into FTemp.
  FSrc = nullptr;
  FFileSource.reset();
  FSource.reset();
  FDest = nullptr;
  FTemp.reset();
}

int TCopyThread::OpenSource()
{
  if (!FStreamSource) {
    // A missing file or folder on the way is ceNotFound; any other lookup failure is ceOpen.
    if (!GetFileData(FSourceName, FSourceData)) {
      const int error = errno;
      SetSysError(error);
      return error == ENOENT || error == ENOTDIR ? ceNotFound : ceOpen;
    }
  }
  // An empty destination name is accepted only in test mode, where nothing is written.
  if (FDestName.isEmpty() && !FTestOnly) {
    SetSysErrorMsg(svTr("No destination file name was given."));
    return ceCreate;
  }
  if (FStreamSource) {
    FSrc = FStreamSource;
    FSrcSize = FSourceData.FileSize;
    return 0;
  }
  if (FSourceData.FileAttr & faDirectory) {
    SetSysError(EISDIR);
    return ceOpen;
  }
  try {
    FSource = std::make_unique<TExtFileStream>(FSourceName, fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError& e) {
    SetSysError(e.ErrorCode());
    SetSysErrorMsg(e.Message());
    return ceOpen;
  }
  // Only sources larger than one buffer get the sequential-read hint.
  if (FSourceData.FileSize > int64_t(BufSize()))
    FSource->ReadSequentially();
  // The size of what was opened, should the name have changed hands meanwhile; -1 for a pipe or
  // device, which is read to its end.
  FFileSource = std::make_unique<TFileSource>(*FSource, [this] { return UserBreak(); });
  FSrcSize = FFileSource->Size();
  FSrc = FFileSource.get();
  return 0;
}

int TCopyThread::RequireLength()
{
  // Decrypting and unzipping need the length in advance; a pipe or device (FSrcSize -1) is
  // refused.
  if (FSrcSize >= 0)
    return 0;
  SetSysErrorMsg(svTr("This is a pipe or a device. This kind of backup can only be read from a file, "
                      "whose length is known before it is read."));
  return ceOpen;
}

int64_t TCopyThread::SourcePhase() const
{
  // A negative value announces the length of a phase to DoProgress: a 5000-byte source gives
  // -5000; -1 stands for an unknown length.
  return FSrcSize >= 0 ? -FSrcSize : -1;
}

int TCopyThread::CreateDest()
{
  if (FTestOnly)
    return 0;
  // A name the file system cannot take would only fail at the final rename, after all the work.
  const QByteArray encoded = QFile::encodeName(FDestName);
  // The last part is measured after the last '/': "/d/abc" gives 6 - 2 - 1 = 3 bytes; with no '/',
  // lastIndexOf gives -1 and the whole name is measured.
  if (encoded.size() - encoded.lastIndexOf('/') - 1 > NAME_MAX || encoded.size() >= PATH_MAX)
    return PathTooLong();
  TFolderRef dir;
  if (FFolder) {
    if (const int error = FFolder->FolderOf(FDestName, dir)) {
      if (error == ENAMETOOLONG)
        return PathTooLong();
      SetSysError(error);
      return ceCreate;
    }
  }
  // Looked up through the destination folder's handle when there is one, otherwise by whole path
  // relative to the current folder.
  const TPathKind kind = PathKind(dir ? *dir : *TFolderHandle::WholePaths(), FDestName);
  const bool exists = kind != pkNone;
  if (exists) {
    if (kind == pkFolder) {
      SetSysError(EISDIR);
      return ceCreate;
    }
    if (!FOverwrite) {
      SetSysError(EEXIST);
      return ceCreate;
    }
  }
  // Write-through is asked for when the cache is off or when verifying, so the read-back sees what
  // reached the disk.
  const uint32_t mode = wfNormal | (FNoWriteCache || FVerify ? uint32_t(wfWriteThrough) : 0u);
  FTemp = std::make_unique<TTempFile>();
  try {
    FDest = &FTemp->Create(FDestName, mode, exists, dir, FFolder);
  } catch (const EWriteFileStreamError& e) {
    FTemp.reset();
    if (e.Code() == ENAMETOOLONG)
      return PathTooLong();
    SetSysError(e.Code());
    return ceCreate;
  }
  return 0;
}

int TCopyThread::PathTooLong()
{
  const QString text = PathLengthError(FDestName);
  if (text.isEmpty())
    SetSysError(ENAMETOOLONG);
  else
    SetSysErrorMsg(text);
  return cePathTooLong;
}

int64_t TCopyThread::ReadSource(void* buf, size_t len)
{
  auto* p = static_cast<uint8_t*>(buf);
  size_t done = 0;
  // Read may return less than asked, so this loops; a short total means end of data, and -1 means
  // an error even after partial data.
  while (done < len) {
    const int64_t n = FSrc->Read(p + done, len - done);
    if (n < 0)
      return -1;
    if (n == 0)
      break;
    done += size_t(n);
  }
  return int64_t(done);
}

int TCopyThread::ReadFailure(int code)
{
  // A caller's stream has no error code to report, only a general message.
  if (!FFileSource) {
    SetSysErrorMsg(svTr("The source could not be read."));
    return code;
  }
  // The wait for a pipe's writer was given up for a cancel: that is the result, not a fault.
  if (FFileSource->Error == ECANCELED && UserBreak())
    return ceUserBreak;
  SetSysError(FFileSource->Error);
  return code;
}

int TCopyThread::SourceChanged(bool grew)
{
  SetSysErrorMsg(grew ? svTr("The file grew while it was read: the copy would lack its end.")
                      : svTr("The file became shorter while it was read."));
  return ceRead;
}

int TCopyThread::SourceEnd()
{
  uint8_t probe;
  // Called after all the expected bytes: any further byte means the source grew.
  const int64_t n = ReadSource(&probe, 1);
  if (n < 0)
    return ReadFailure(ceRead);
  return n ? SourceChanged(true) : 0;
}

int TCopyThread::PumpSource(TFileAction action, const std::function<int(const uint8_t*, size_t)>& put)
{
  const bool sized = FSrcSize >= 0;
  // A sized source is read in blocks up to its remaining length; with a block of 4096 and a size
  // of 10000 the wants are 4096, 4096, 1808, then 0, which goes to SourceEnd.
  const size_t block = sized ? BlockFor(FSrcSize, BufSize()) : BufSize();
  uint8_t* buf = Buffer(block);
  for (;;) {
    if (!WaitWhilePaused())
      return ceUserBreak;
    // The remainder uses UTotal, so a pass that continues after the kernel loop starts where that
    // loop stopped.
    const size_t want = sized ? size_t(std::min<int64_t>(int64_t(block), FSrcSize - UTotal)) : block;
    if (want == 0)
      return SourceEnd();
    const int64_t n = ReadSource(buf, want);
    if (n < 0)
      return ReadFailure(ceRead);
    if (n > 0) {
      if (const int r = put(buf, size_t(n)))
        return r;
      UTotal += n;
      DoProgress(action, UTotal, true);
      if (UserBreak())
        return ceUserBreak;
    }
    // A short read ends a source of unknown size normally, but means a sized source has shrunk.
    if (size_t(n) < want)
      return sized ? SourceChanged(false) : 0;
  }
}

int TCopyThread::WriteDest(const void* buf, size_t len)
{
  // Without a destination (test mode) data is only read and counted.
  if (!FDest)
    return 0;
  try {
    FDest->Write(buf, int64_t(len));
  } catch (const EWriteFileStreamError& e) {
    SetSysError(e.Code());
    return WriteFailureCode(e.Code());
  }
  return 0;
}

int TCopyThread::CopyData(TFileAction action, bool kernelCopy)
{
  // The kernel path needs two real files and at least kKernelCopyMin bytes; it sees no data, so
  // the CRC is made inline only on the plain path.
  bool kernel = kernelCopy && FSource && FDest && FSrcSize >= kKernelCopyMin;
  const bool withCrc = FVerify && !kernel;
  UTotal = 0;
  FCrc = 0;
  while (kernel && UTotal < FSrcSize) {
    if (!WaitWhilePaused())
      return ceUserBreak;
    // Copied in chunks of one buffer so that progress, pause and cancel are seen between chunks.
    const int64_t r = FSource->CopyRangeTo(*FDest, std::min<int64_t>(BufSize(), FSrcSize - UTotal));
    if (r < 0) {
      if (IsDiskFull(errno)) {
        SetSysError(errno);
        return ceDiskFull;
      }
      // Not offered between these two files: the plain loop goes on where this stopped, and
      // a real fault shows there on the side where it happened.
      kernel = false;
      break;
    }
    // Nothing copied before the expected length means the source became shorter.
    if (r == 0)
      return SourceChanged(false);
    UTotal += r;
    DoProgress(action, UTotal, true);
    if (UserBreak())
      return ceUserBreak;
  }
  // If the kernel loop finished, only the end probe is left; if it fell back, PumpSource copies
  // the rest.
  const int r = kernel ? SourceEnd() : PumpSource(action, [this, withCrc](const uint8_t* data, size_t len) {
    if (withCrc)
      FCrc = Crc32(FCrc, data, len);
    return WriteDest(data, len);
  });
  if (r)
    return r;
  CTotal = UTotal;
  if (FVerify && !withCrc) {
    // The kernel copied without showing the data: the source is read again for its CRC.
    DoProgress(acVerify, -FSrcSize, false);
    // The CRC pass rereads the source from its start; a read that ends early is a verify failure.
    if (FSource->Seek(0, SEEK_SET) != 0) {
      SetSysError(errno);
      return ceVerify;
    }
    uint8_t* buf = Buffer(size_t(FSrcSize));
    int64_t done = 0;
    FCrc = 0;
    while (done < FSrcSize) {
      if (!WaitWhilePaused())
        return ceUserBreak;
      const int64_t n = ReadSource(buf, size_t(std::min<int64_t>(BufSize(), FSrcSize - done)));
      if (n <= 0)
        return n < 0 ? ReadFailure(ceVerify) : ceVerify;
      FCrc = Crc32(FCrc, buf, size_t(n));
      done += n;
      DoProgress(acVerify, done, false);
    }
  }
  return 0;
}

TCryptBlockHook TCopyThread::BlockHook(TFileAction action)
{
  // Returns false to stop the cipher on cancel or when a pause ends in cancel; only the writing
  // phases count as written bytes.
  return [this, action](uint64_t done) {
    DoProgress(action, int64_t(done), action != acVerify);
    return !UserBreak() && WaitWhilePaused();
  };
}

std::function<bool(int64_t, int64_t)> TCopyThread::ZipHook(TFileAction action)
{
  // Each copy of the hook announces the total once, on its first call, as a negative phase length.
  return [this, action, announced = false](int64_t done, int64_t total) mutable {
    if (!announced) {
      announced = true;
      DoProgress(action, -total, false);
    }
    DoProgress(action, done, action != acVerify);
    return !UserBreak() && WaitWhilePaused();
  };
}

int TCopyThread::ZipFailure(int code, const QString& detail, const TZipRead& zip)
{
  // Success and cancel pass with no message; a decrypt failure also keeps the reader's cipher
  // result.
  if (code == ceSuccess || code == ceUserBreak)
    return code;
  SetSysErrorMsg(detail);
  if (code == ceDecrypt)
    FCryptResult = zip.CryptResult();
  return code;
}

int TCopyThread::CryptFailure(TCryptResult r, int failCode, const TDestSink* sink)
{
  // FCryptResult is kept for every outcome, crOk included; read and write failures take their own
  // detail paths, the others the cipher's text.
  FCryptResult = r;
  switch (r) {
  case crOk:
    return 0;
  case crUserBreak:
    return ceUserBreak;
  case crReadError:
    return ReadFailure(ceRead);
  case crWriteError:
    return SinkFailure(sink);
  default:
    SetSysErrorMsg(CryptResultText(r));
    return failCode;
  }
}

int TCopyThread::SinkFailure(const TDestSink* sink)
{
  // A destination that could not be created reports its own code first; then a write errno;
  // failing both, a plain ceWrite.
  if (sink && sink->CreateCode)
    return sink->CreateCode;
  if (sink && sink->Error) {
    SetSysError(sink->Error);
    return WriteFailureCode(sink->Error);
  }
  return ceWrite;
}

int TCopyThread::GzFailure(int gzResult, bool atOpen, bool encrypted, const TDestSink* sink)
{
  // Only the writer has a sink; the reader writes through WriteDest.
  const int cryptCode = sink ? ceEncrypt : ceDecrypt;
  const auto g = TGzResult(gzResult);
  switch (g) {
  case gzOk:
    return 0;
  case gzUserBreak:
    return ceUserBreak;
  case gzReadError:
    return ReadFailure(atOpen ? ceHeaderRead : ceRead);
  case gzWriteError:
    return SinkFailure(sink);
  default:
    break;
  }
  SetSysErrorMsg(GzResultText(g));
  switch (g) {
  case gzBadMagic:
  case gzBadHeader:
    return ceBadHeader;
  // Truncation inside the header is a header read failure; in an encrypted body it counts as a
  // cipher failure with crTruncated.
  case gzTruncated:
    if (atOpen)
      return ceHeaderRead;
    if (encrypted) {
      FCryptResult = crTruncated;
      return cryptCode;
    }
    return ceCorrupt;
  case gzNoKey:
    FCryptResult = crNoKey;
    return cryptCode;
  case gzWrongPassword:
    FCryptResult = crWrongPassword;
    return cryptCode;
  case gzBadMac:
    FCryptResult = crBadMac;
    return cryptCode;
  case gzCipherError:
    FCryptResult = crCipherError;
    return cryptCode;
  case gzCompressError:
    return ceWrite;
  default:
    return ceCorrupt;
  }
}

int TCopyThread::FinishDest(const TFileTimestamps& stamps, uint32_t attr, uint32_t meta, TVerifyKind verify)
{
  if (FTestOnly)
    return 0;
  if (FVerify) {
    try {
      // Buffered data is flushed so the read-back by name sees all of it.
      FDest->Flush();
    } catch (const EWriteFileStreamError& e) {
      SetSysError(e.Code());
      return WriteFailureCode(e.Code());
    }
  }
  // Read back by name while the file is still open: its metadata is set through it below.
  if (verify != vkNone)
    if (const int r = VerifyDest(verify))
      return r;

  // Each kind of metadata goes over only when the user's setting and meta both allow it;
  // timestamps and attributes depend only on the settings.
  uint32_t options = 0;
  if (FCopyAltStreams && (meta & moAltStreams))
    options |= moAltStreams;
  if (FCopyStorage && (meta & moSummary))
    options |= moSummary;
  if (FCopyAcl && (meta & moPermissions))
    options |= moPermissions;
  if (FCopyTimeStamp)
    options |= moTimestamps | (FCopyCrTm ? uint32_t(moCreationTime) : 0u) | (FCheckTime ? uint32_t(moCheckTime) : 0u);
  if (FCopyAttr)
    options |= moAttributes | (FResetArchive ? uint32_t(moResetArchive) : 0u);
  const TMetaCopyResult m = CopyFileMetadata(FSourceName, FTemp->Name(), stamps, attr, options, FDest->Handle());
  FNotCarried = m.NotCarried;
  // WriteDest does nothing from here on, as FDest points into the file about to be closed.
  FDest = nullptr;
  if (const int error = FTemp->Close()) {
    // A failed close can be the first news of a failed write-back (network file systems).
    SetSysError(error);
    return WriteFailureCode(error);
  }
  // A metadata failure does not stop the commit: its code is returned only after the rename
  // succeeds.
  if (m.ErrCode)
    SetSysError(m.SysError);
  if (const int error = FTemp->Commit(FDestName, FOverwrite)) {
    if (error == ENAMETOOLONG)
      return PathTooLong();
    SetSysError(error);
    // EEXIST means the name was taken meanwhile, and overwriting was not allowed.
    return error == EEXIST ? ceCreate : ceRename;
  }
  return m.ErrCode;
}

int TCopyThread::VerifyDest(TVerifyKind kind)
{
  // Every kind reads the temporary file back by name: vkCopy and vkGzip compare CRC and length,
  // vkEnc only the plain length after a full decrypt.
  if (kind == vkZip)
    return VerifyZip();
  std::unique_ptr<TExtFileStream> stream;
  try {
    stream = std::make_unique<TExtFileStream>(FTemp->Name(), fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError& e) {
    SetSysError(e.ErrorCode());
    SetSysErrorMsg(e.Message());
    return ceVerifyOpen;
  }
  if (UTotal > int64_t(BufSize()))
    stream->ReadSequentially();
  TFileSource source(*stream, [this] { return UserBreak(); });
  const int64_t size = stream->Size();
  // Counted in bytes of the original, as the phase that wrote them.
  DoProgress(acVerify, -UTotal, false);
  const size_t block = BufSize();
  uint8_t* buf = Buffer(block);

  if (kind == vkCopy) {
    uint32_t crc = 0;
    int64_t done = 0;
    for (;;) {
      if (!WaitWhilePaused())
        return ceUserBreak;
      const int64_t n = source.Read(buf, block);
      if (n < 0) {
        SetSysError(source.Error);
        return ceVerify;
      }
      crc = Crc32(crc, buf, size_t(n));
      done += n;
      DoProgress(acVerify, done, false);
      // A read shorter than the block, 0 included, is the end of the file.
      if (size_t(n) < block)
        break;
    }
    if (crc != FCrc || done != UTotal) {
      SetSysErrorMsg(svTr("The written file differs from the source."));
      return ceVerify;
    }
    return 0;
  }

  if (kind == vkGzip) {
    TGzReader reader(source, FCrypting);
    const TGzResult open = reader.Open();
    if (open == gzBadMagic || open == gzBadHeader)
      return ceBadHeader;
    if (open == gzReadError || open == gzTruncated) {
      SetSysError(source.Error);
      return ceHeaderRead;
    }
    TGzResult g = open;
    while (g == gzOk) {
      if (!WaitWhilePaused())
        return ceUserBreak;
      size_t n = 0;
      g = reader.Read(buf, block, n);
      if (g != gzOk || n == 0)
        break;
      DoProgress(acVerify, int64_t(reader.Total()), false);
      if (UserBreak())
        return ceUserBreak;
    }
    if (g != gzOk || reader.Crc() != FCrc || int64_t(reader.Total()) != UTotal) {
      SetSysErrorMsg(g != gzOk ? GzResultText(g) : svTr("The written file differs from the source."));
      return ceVerify;
    }
    return 0;
  }

  // vkEnc
  uint8_t head[EncHeaderSize];
  const int64_t n = source.Read(head, EncHeaderSize);
  TEncHeader h;
  // The cipher starts after the header, so the stream is moved past it before decrypting.
  if (n < 0 || !ParseEncHeader(head, size_t(n), h) || stream->Seek(h.Size, SEEK_SET) != h.Size) {
    SetSysError(source.Error);
    return ceHeaderRead;
  }
  const TCryptResult r = FCrypting->DecryptStream(source, nullptr, uint64_t(size - h.Size), h.KeyMode,
                                                  BlockHook(acVerify));
  if (r == crUserBreak)
    return ceUserBreak;
  // The plain length is what remains after the file header, the cipher header and the MAC; it must
  // equal the bytes the write phase counted.
  const int64_t plain = size - h.Size - FCrypting->HeaderSize() - AesMacSize;
  if (r != crOk || plain != UTotal) {
    SetSysErrorMsg(r != crOk ? CryptResultText(r) : svTr("The written file differs from the source."));
    return ceVerify;
  }
  return 0;
}

int TCopyThread::OpenZip(const QString& name, std::unique_ptr<TZipRead>& zip)
{
  std::unique_ptr<TZipSegments> segments;
  try {
    segments = std::make_unique<TZipFileSegments>(name);
  } catch (const EExtFileStreamError& e) {
    SetSysError(e.ErrorCode());
    SetSysErrorMsg(e.Message());
    return ceOpen;
  }
  zip = std::make_unique<TZipRead>(std::move(segments), name, FCrypting, int(BufSize()));
  QString detail;
  // Only a single-member archive is accepted; an archive holding none or several is reported as a
  // bad header.
  const int r = zip->ReadEntries({}, 1, detail);
  if (r == ceSuccess && zip->AnnouncedEntries() == 1)
    return 0;
  if (r == ceSuccess) {
    // Restoring one member of several would report success for what is only part of the backup.
    SetSysErrorMsg(zip->IsEmpty() ? svTr("The archive is empty")
                                  : SvFormat("The archive holds %u files instead of one",
                                             {static_cast<unsigned long long>(zip->AnnouncedEntries())}));
    return ceBadHeader;
  }
  // A bad signature or a failed read is a header fault; other codes go through ZipFailure.
  if (r == ceZipSignature || r == ceRead) {
    SetSysErrorMsg(detail);
    return r == ceRead ? ceHeaderRead : ceBadHeader;
  }
  return ZipFailure(r, detail, *zip);
}

int TCopyThread::VerifyZip()
{
  std::unique_ptr<TZipRead> zip;
  if (const int r = OpenZip(FTemp->Name(), zip)) {
    // Whatever the reader found wrong, the archive just written does not read back.
    if (r == ceOpen)
      return ceVerifyOpen;
    return r == ceHeaderRead ? ceHeaderRead : ceBadHeader;
  }
  // Counted in bytes of the original, as the phase that wrote them.
  zip->SetOnProgress(ZipHook(acVerify));
  // A sink with no target only counts the CRC and the size of the extracted member.
  TCrcSink sink(nullptr);
  QString detail;
  const int r = zip->ExtractToSink(0, sink, detail);
  if (r == ceUserBreak)
    return ceUserBreak;
  if (r != ceSuccess || sink.Crc != FCrc || sink.Size != UTotal) {
    SetSysErrorMsg(r != ceSuccess ? detail : svTr("The written file differs from the source."));
    return ceVerify;
  }
  return 0;
}

int TCopyThread::PlainCopy()
{
  if (const int r = OpenSource())
    return r;
  // A shell copy needs a real file; its progress starts with an unknown length.
  const bool shell = (FShellCopy & scmCopy) && FSource;
  DoProgress(acCopy, shell ? -1 : SourcePhase(), false);
  if (const int r = CreateDest())
    return r;
  // The kernel copy is tried for a shell copy, or whenever the data need not be verified.
  if (const int r = CopyData(acCopy, shell || !FVerify))
    return r;
  const uint32_t meta = FStreamSource ? 0 : kMetaFull;
  return FinishDest(FSourceData.TimeStamps, FSourceData.FileAttr, meta, FVerify ? vkCopy : vkNone);
}
