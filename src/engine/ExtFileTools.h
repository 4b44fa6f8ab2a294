#pragma once
// The copy engine: one worker thread per file that copies, compresses, restores, encrypts,
// decrypts or verifies it and reports one composed error code (FileErrors.h).
//
// Calling protocol: create the worker, set its properties, Start, then let the Finished signal
// (queued to the creating thread's event loop) or WaitFor say that it is done; read ErrorCode
// and SysErrorMsg; delete it. Deleting a worker that still runs, paused or not, cancels it and
// waits for it; it ends after the block in progress. Each worker runs on a thread of its own;
// threads are kept for the next worker, because starting one can cost more than a small file.
//
// Progress reaches the handler on the thread that created the worker, through that thread's
// event loop, so the worker never waits for a window. While the handler lags behind, byte counts
// of one phase are merged into the newest; phase announcements are never merged away.
// Pause holds the worker before its next block (the AES loops included); CancelThread ends it
// after the current block with "Terminated by user", also while it is paused.
//
// What reaches the destination: the source is opened and checked first (gzip header, password
// verifier), then the data goes into a uniquely named temporary file beside the destination
// (TTempFile). It takes the destination's place only after its CRC, authentication code and
// size have been checked (and, with Verify, the written file has been read back), and after its
// timestamps and attributes are set through the still open file. A caller that writes many
// files gives the workers one TDestFolder (SetDestFolder), so that the destination's folder is
// opened once for all of them. A failure or cancel removes the temporary file: an existing
// destination stays byte-identical. Restoring decrypts, inflates and writes in one pass, and
// writing a ".gze" or an encrypted zip member compresses and encrypts in one pass; no
// intermediate file is made.
// Failures of the metadata copy are warnings (0x2xx): the file is in place all the same.

#include "engine/AesLib.h"
#include "engine/CBFunctions.h"
#include "engine/FileUtils.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TDestFolder;
class TExtFileStream;
class TFdStream;
class TTempFile;
class TWriteFileStream;
class TZipRead;

// The worker thread with pause, cancel, progress hand-over and completion signal.
class TEngineThread : public QObject {
  Q_OBJECT
public:
  static constexpr uint32_t DefaultBufSize = 0x80000;
  ~TEngineThread() override;

  // Starts the work; a second call does nothing.
  void Start();
  // Does the work on the calling thread instead and returns when it is done (Finished has been
  // emitted); nothing happens when the work was started before. For callers that are no window
  // thread (a command-line tool, a run loop on a thread of its own): they save the hand-over to
  // a worker and back, which costs more than a small file on virtual machines. Progress reaches
  // the handler directly; Pause and CancelThread work from other threads as with Start.
  void RunHere();
  // Ends the work after the current block ("Terminated by user"), also while paused.
  void CancelThread();
  bool Paused() const;
  // Ignored once the work is done.
  void SetPaused(bool paused);
  // Set before Start; runs on the thread that created the worker.
  void SetOnProgress(TFileProgressEvent handler) { FOnProgress = std::move(handler); }

  bool Done() const { return FDone.load(std::memory_order_acquire); }
  // Waits until done; false when the time ran out first (-1: no limit). WaitFor(0) only looks
  // for a moment (0.1 ms) without sleeping: a caller that tries it before entering its event
  // loop saves that loop's round trip for every small file.
  bool WaitFor(int timeoutMs = -1);

  // Valid once Done: 0, or the operation bits ORed with the failing step's code.
  int ErrorCode() const { return FError; }
  // The operation bits of this worker (eoCopy, eoGZip, …).
  int ErrorType() const { return FErrFlag; }
  // The cause in words (system error text or the reason a file was refused); may be empty.
  const QString& SysErrorMsg() const { return FSysErrMsg; }
  // The system error in its stored form ((7 << 16) | errno), 0 when none.
  uint32_t SysError() const { return FSysError; }

signals:
  // Emitted once from the worker when the result can be read. Connect it with the default
  // (queued) connection: a receiver that deletes the worker on the worker's own thread would wait
  // for itself.
  void Finished();

protected:
  TEngineThread(int errFlag, uint32_t bufSize);

  // The work, on the worker thread: 0 or the failing step's code without operation bits.
  virtual int Execute() = 0;
  // Closes what the work opened and removes what it left unfinished; runs right after Execute,
  // also after a failure, before a paused worker waits to finish.
  virtual void ReleaseStreams() {}
  // Cancels the work and waits until it has left the worker. Every class of the family calls
  // it in its destructor, so that the work never runs on a partly destroyed object.
  void StopWorker();

  // Waits while paused; false when cancelled.
  bool WaitWhilePaused();
  bool UserBreak() const { return FUserBreak.load(std::memory_order_relaxed); }
  // Queues a progress report for the creating thread; never waits for it.
  void DoProgress(TFileAction action, int64_t count, bool speedLimit);
  // Records the system error (errno) of a failure; SetSysErrorMsg gives a better text where
  // there is one.
  void SetSysError(int error);
  void SetSysErrorMsg(const QString& text) { FSysErrMsg = text; }
  // The transfer buffer: `minSize` bytes, but at least 4 KiB and at most the block size.
  uint8_t* Buffer(size_t minSize);
  uint32_t BufSize() const { return FBufSize; }

  int FErrFlag;

private:
  void Run();
  bool MarkStarted();
  void DeliverProgress();

  struct TProgressItem {
    TFileAction Action;
    int64_t Count;
    bool SpeedLimit;
  };

  // Shared with the running work, so that it stays valid up to the work's very last step.
  struct TSync {
    std::mutex Lock;
    std::condition_variable Wake;
    bool Paused = false;
    bool Started = false;
    bool Finished = false; // the result can be read
    std::atomic<bool> Released{false}; // the work no longer touches the worker
  };

  uint32_t FBufSize;
  std::vector<uint8_t> FBuffer;
  TFileProgressEvent FOnProgress;
  bool FDirectProgress = false; // RunHere: progress calls the handler on the working thread
  std::shared_ptr<TSync> FSync;
  std::atomic<bool> FUserBreak{false};
  std::atomic<bool> FDone{false};
  std::mutex FMailLock;
  std::vector<TProgressItem> FMail;
  int FError = 0;
  uint32_t FSysError = 0;
  QString FSysErrMsg;
};

// Copies a byte range between two open streams from their current positions (zip members).
// Errors carry no severity: 0x1004 read, 0x1005 write, 0x1007 disk full, 0x1080 cancelled.
class TCopyStreamThread : public TEngineThread {
  Q_OBJECT
public:
  // The streams are not owned and must outlive the worker.
  TCopyStreamThread(TFdStream& source, TFdStream& dest, int64_t length, bool speedLimit,
                    uint32_t bufSize = DefaultBufSize);
  ~TCopyStreamThread() override;
  int64_t Total() const { return FTotal; }

protected:
  int Execute() override;

private:
  TFdStream& FSource;
  TFdStream& FDest;
  int64_t FLength;
  bool FSpeedLimit;
  int64_t FTotal = 0;
};

enum TShellCopyMode : uint32_t {
  scmCopy = 0x01,
  scmQuiet = 0x02,
};

// File-to-file copy; the base of every mode. Properties are set before Start.
class TCopyThread : public TEngineThread {
  Q_OBJECT
public:
  TCopyThread(const QString& sourceName, const QString& destName, uint32_t bufSize = DefaultBufSize);
  // A source that is no file (a device object): metadata from `source`, bytes from `stream`,
  // which is not owned and must outlive the worker. Streams and permissions are not copied.
  TCopyThread(const TFileData& source, TByteSource& stream, const QString& destName,
              uint32_t bufSize = DefaultBufSize);
  ~TCopyThread() override;

  void SetCheckTime(bool on) { FCheckTime = on; }
  void SetCopyAttr(bool on) { FCopyAttr = on; }
  void SetCopyCreationTime(bool on) { FCopyCrTm = on; }
  void SetCopyPermissions(bool on) { FCopyAcl = on; }
  void SetCopyStorage(bool on) { FCopyStorage = on; }
  void SetCopyAltStreams(bool on) { FCopyAltStreams = on; }
  void SetCopyTimeStamp(bool on) { FCopyTimeStamp = on; }
  void SetOverwrite(bool on) { FOverwrite = on; }
  void SetResetArchiveBit(bool on) { FResetArchive = on; }
  // scmCopy: the kernel copies the data (copy_file_range: reflinks and server-side copies
  // where the file system has them), reported as a phase of unknown size. scmQuiet changes
  // nothing here: there is no dialog to silence.
  void SetShellCopy(uint32_t modes) { FShellCopy = modes; }
  // Every block goes to the medium before the next, and verification reads the medium.
  void SetNoWriteCache(bool on) { FNoWriteCache = on; }
  // Reads and checks the source completely (CRC, authentication code, sizes) and writes
  // nothing; the destination name is ignored.
  void SetTestOnly(bool on) { FTestOnly = on; }
  // The destination's folder is taken from `folder`, which keeps it open for the caller's next
  // file (DestFolder.h); `folder` is not owned, may serve several workers at once and must
  // outlive this one. Without it the destination is found by its path.
  void SetDestFolder(TDestFolder* folder) { FFolder = folder; }

  // CRC-32 of the uncompressed data.
  uint32_t Crc() const { return FCrc; }
  // Compressed size per mille of the uncompressed size, -1 until known (gzip writing).
  int Ratio() const { return FRatio; }
  // Metadata that was asked for but cannot exist on this system (TNotCarried).
  uint32_t NotCarried() const { return FNotCarried; }
  // Why an encrypted file failed, for telling a wrong password from damaged data.
  TCryptResult CryptResult() const { return FCryptResult; }

protected:
  TCopyThread(const QString& sourceName, const QString& destName, TEncryption* crypt, int errFlag,
              uint32_t bufSize);
  TCopyThread(const TFileData& source, TByteSource& stream, const QString& destName, TEncryption* crypt,
              int errFlag, uint32_t bufSize);

  int Execute() override;
  void ReleaseStreams() override;

  // How the written file is checked before it replaces the destination.
  enum TVerifyKind { vkNone, vkCopy, vkGzip, vkEnc, vkZip };
  // Which source properties a mode carries over besides times and attributes.
  static constexpr uint32_t kMetaFull = 0x07; // moAltStreams | moSummary | moPermissions

  // Source metadata and opening: 0x10E, 0x101 (empty destination name), 0x102. A pipe or device
  // gets FSrcSize -1: the modes that write a backup read it to its end.
  int OpenSource();
  // 0x102 for a source of unknown length (a pipe or device), for the modes that need the length:
  // an ".enc" file ends in its authentication code, a zip archive in its directory.
  int RequireLength();
  // The count that announces a phase over the whole source: its size negated, -1 when unknown.
  int64_t SourcePhase() const;
  // The temporary destination: 0x101 for an existing destination without Overwrite, a folder
  // in its place or a file that cannot be created. Nothing happens in test-only mode.
  int CreateDest();
  int PathTooLong();
  // Flush, verification, metadata and rename; `meta` holds the TMetaOption bits of kMetaFull
  // that the mode allows.
  int FinishDest(const TFileTimestamps& stamps, uint32_t attr, uint32_t meta, TVerifyKind verify);
  // Reads the source into the destination, with the kernel copying file to file when
  // `kernelCopy`; 0x104 read or changed source, 0x105/0x107 write.
  int CopyData(TFileAction action, bool kernelCopy);
  int VerifyDest(TVerifyKind kind);
  // Reads the written archive back and compares its member's CRC and size with what was written.
  int VerifyZip();
  // Opens an archive and reads its first entry: ceOpen, ceHeaderRead (read failure),
  // ceBadHeader (no archive, or an empty one) or the reader's code for a damaged directory.
  int OpenZip(const QString& name, std::unique_ptr<TZipRead>& zip);
  // Reads up to `len` source bytes: the count (short only at the end), or -1 (ReadFailure tells
  // the code).
  int64_t ReadSource(void* buf, size_t len);
  // The code of a failed source read, `code` with the cause kept; ceUserBreak when a cancel
  // ended the wait for a pipe's writer.
  int ReadFailure(int code);
  // 0x104 with the cause: the source ended before the size it had when it was opened, or has
  // more data after it. Either way what was read is no copy of any state of the file.
  int SourceChanged(bool grew);
  // Looks one byte past the stated size: 0 at the end, SourceChanged(true) when more follows.
  int SourceEnd();
  // Reads the rest of the source block by block into `put` (0 or a code), counting UTotal on and
  // reporting `action`: a source of known size must end exactly there (SourceChanged), a pipe or
  // device is read to its end.
  int PumpSource(TFileAction action, const std::function<int(const uint8_t*, size_t)>& put);
  int WriteDest(const void* buf, size_t len);
  // The hook of the AES loops: progress, pause and cancel after each block.
  TCryptBlockHook BlockHook(TFileAction action);
  // The same for the zip reader (a TZipHook); its first call announces the member's size.
  std::function<bool(int64_t, int64_t)> ZipHook(TFileAction action);

  class TFileSource;
  class TDestSink;
  int CryptFailure(TCryptResult r, int failCode, const TDestSink* sink);
  int SinkFailure(const TDestSink* sink);
  int GzFailure(int gzResult, bool atOpen, bool encrypted, const TDestSink* sink);

  // Keeps the written data's CRC and compressed size, and the ratio from them.
  void NoteCompressed(uint32_t crc, uint64_t compressedSize);
  int PlainCopy();
  int WriteGz();
  int WriteEnc();
  int WriteZip();
  // The code of a failed zip read (0 passes); a decryption failure also sets CryptResult.
  int ZipFailure(int code, const QString& detail, const TZipRead& zip);

  QString FSourceName, FDestName;
  TEncryption* FCrypting;
  TFileData FSourceData;
  int64_t FSrcSize = 0;
  std::unique_ptr<TExtFileStream> FSource;
  std::unique_ptr<TFileSource> FFileSource;
  TByteSource* FStreamSource = nullptr; // device form
  TByteSource* FSrc = nullptr;          // one of the two
  std::unique_ptr<TTempFile> FTemp;
  TWriteFileStream* FDest = nullptr;
  TDestFolder* FFolder = nullptr;

  bool FCheckTime = true;
  uint32_t FShellCopy = 0;
  bool FNoWriteCache = false;
  bool FTestOnly = false;
  bool FCopyTimeStamp = true;
  bool FCopyAttr = true;
  bool FResetArchive = false;
  bool FCopyCrTm = false;
  bool FCopyStorage = false;
  bool FCopyAltStreams = false;
  bool FCopyAcl = false;
  bool FOverwrite = false;
  bool FVerify = false;
  bool FCompress = false;
  int FCompLevel = -1;
  QString FName; // stored in a gzip header

  uint32_t FCrc = 0;
  int64_t UTotal = 0;
  int64_t CTotal = 0;
  int FRatio = -1;
  uint32_t FNotCarried = 0;
  TCryptResult FCryptResult = crOk;
};

// Restores a ".enc" file; without an encryption object it is the plain copy.
class TDecryptThread : public TCopyThread {
  Q_OBJECT
public:
  // `crypt` is not owned; it may serve the next file once this worker is done.
  TDecryptThread(const QString& sourceName, const QString& destName, TEncryption* crypt,
                 uint32_t bufSize = DefaultBufSize);
  ~TDecryptThread() override;

protected:
  int Execute() override;
};

// Restores a ".gz" or ".gze" file (decrypt, inflate and write in one pass).
class TGUnZipThread : public TCopyThread {
  Q_OBJECT
public:
  TGUnZipThread(const QString& sourceName, const QString& destName, TEncryption* crypt,
                uint32_t bufSize = DefaultBufSize);
  ~TGUnZipThread() override;

protected:
  int Execute() override;
};

// Restores the single member of a one-file zip archive. The archive is checked first (not an
// archive or no member: ceBadHeader; no or a wrong password: ceDecrypt before the destination is
// touched); the restored file gets the archive file's own last-write time and attributes.
class TUnZipThread : public TCopyThread {
  Q_OBJECT
public:
  TUnZipThread(const QString& sourceName, const QString& destName, TEncryption* crypt,
               uint32_t bufSize = DefaultBufSize);
  ~TUnZipThread() override;

protected:
  TUnZipThread(const QString& sourceName, const QString& destName, int errFlag);

  int Execute() override;
};

// Extracts member `index` of an open archive into `destName` (a new file that replaces the
// destination when the member checked out) with the member's time and attributes, so that a
// window stays responsive while a big member is decoded. `zip` is not owned and has its
// directory read and decrypts with its own password; the caller leaves it alone until the
// worker is done. An existing destination is replaced (Overwrite does not apply: the caller has
// decided). The worker uses the reader's progress hook while it runs and clears it afterwards.
// Crc stays 0: the reader checks the member's own.
class TZipReadThread : public TUnZipThread {
  Q_OBJECT
public:
  TZipReadThread(TZipRead& zip, int index, const QString& destName);
  ~TZipReadThread() override;

protected:
  int Execute() override;

  TZipRead& FZip;
  int FIndex;
};

// Compares member `index` of an open archive with the file `fileName`: ceNotFound (no file),
// ceSize, ceContent, ceCompareRead (the file could not be read).
class TZipCompareThread : public TZipReadThread {
  Q_OBJECT
public:
  TZipCompareThread(TZipRead& zip, int index, const QString& fileName);
  ~TZipCompareThread() override;

protected:
  int Execute() override;
};

// Writes a ".gz" file, or a ".gze" file when an encryption object is given.
class TGZipThread : public TCopyThread {
  Q_OBJECT
public:
  TGZipThread(const QString& sourceName, const QString& destName, TEncryption* crypt,
              uint32_t bufSize = DefaultBufSize);
  TGZipThread(const TFileData& source, TByteSource& stream, const QString& destName, TEncryption* crypt,
              uint32_t bufSize = DefaultBufSize);
  ~TGZipThread() override;

  // zlib level: 0 none, 1 fastest, -1 default, 9 best.
  void SetCompressionLevel(int level) { FCompLevel = level; }
  // The name stored in the header; the source's file name unless set.
  void SetFilename(const QString& name) { FName = name; }

protected:
  TGZipThread(const QString& sourceName, const QString& destName, TEncryption* crypt, int errFlag,
              uint32_t bufSize);
  TGZipThread(const TFileData& source, TByteSource& stream, const QString& destName, TEncryption* crypt,
              int errFlag, uint32_t bufSize);

  int Execute() override;
};

// Options of TWinCopyThread, bit n = option n.
enum TCopyOption : uint32_t {
  coCompress = 1u << 0,
  coZipCompress = 1u << 1,
  coVerify = 1u << 2,
  coOverwrite = 1u << 3,
  coStorage = 1u << 4,
  coAltStreams = 1u << 5,
  coPermissions = 1u << 6,
  coAttributes = 1u << 7,
  coTimeStamp = 1u << 8,
  coCreationTime = 1u << 9,
  coCheckTime = 1u << 10,
  coNoCache = 1u << 11,
  coResetArchive = 1u << 12,
};

// The option-driven copy of backups: plain, gzip, ".enc" or a one-member zip archive (compressed
// with coCompress, AES-encrypted with an encryption object), each optionally read back and
// checked.
class TWinCopyThread : public TGZipThread {
  Q_OBJECT
public:
  // Every option sets its property (an option left out switches it off).
  TWinCopyThread(const QString& sourceName, const QString& destName, TEncryption* crypt, uint32_t options,
                 uint32_t bufSize = DefaultBufSize);
  // Device form: only coCompress, coZipCompress, coOverwrite, coTimeStamp, coCreationTime,
  // coCheckTime and coNoCache apply.
  TWinCopyThread(const TFileData& source, TByteSource& stream, const QString& destName, TEncryption* crypt,
                 uint32_t options, uint32_t bufSize = DefaultBufSize);
  ~TWinCopyThread() override;

protected:
  int Execute() override;

private:
  bool FZipCompress;
};
