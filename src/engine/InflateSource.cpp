#include "engine/InflateSource.h"

#include "engine/RawInflate.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// The inflater hands back up to this many bytes it read ahead of the end of a stream.
constexpr size_t kInflateReadAhead = 8;
// Below this much ciphertext a second thread costs more than it saves.
constexpr uint64_t kDecryptAheadMin = 1 << 20;

} // namespace

// HMAC and AES cost about an eighth of the inflate time; on their own thread they overlap it.
// A few pieces in flight are enough to keep both sides busy and bound the memory.
class TInflateSource::TDecryptAhead {
public:
  TDecryptAhead(TByteSource& source, TCrypt& crypt, uint64_t cipherLen)
    : FSource(source), FCrypt(crypt), FLeft(cipherLen), FThread([this] { Run(); })
  {
  }

  ~TDecryptAhead()
  {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
  }

  // Copies up to `len` decrypted bytes, waiting only while none are ready. 0 when the source
  // ended before the ciphertext did, -1 after a read error (the source keeps its reason).
  int64_t Read(uint8_t* buf, size_t len)
  {
    size_t done = 0;
    while (done < len) {
      {
        std::unique_lock<std::mutex> lock(FLock);
        if (done == 0)
          FChanged.wait(lock, [this] { return FReady > 0 || FEnded; });
        if (FReady == 0) {
          if (done == 0 && FFailed)
            return -1;
          break;
        }
      }
      // Ready pieces belong to this side until they are given back below.
      TPiece& p = FPieces[FTake];
      const size_t n = std::min(len - done, p.Len - FTakePos);
      std::memcpy(buf + done, p.Data.data() + FTakePos, n);
      done += n;
      FTakePos += n;
      if (FTakePos == p.Len) {
        FTakePos = 0;
        FTake = (FTake + 1) % kPieces;
        {
          const std::lock_guard<std::mutex> lock(FLock);
          --FReady;
        }
        FChanged.notify_all();
      }
    }
    return int64_t(done);
  }

private:
  static constexpr int kPieces = 4;
  static constexpr size_t kPieceSize = 256 * 1024;
  struct TPiece {
    std::vector<uint8_t> Data = std::vector<uint8_t>(kPieceSize);
    size_t Len = 0;
  };

  void Run()
  {
    int put = 0;
    while (FLeft > 0) {
      {
        std::unique_lock<std::mutex> lock(FLock);
        FChanged.wait(lock, [this] { return FStop || FReady < kPieces; });
        if (FStop)
          return;
      }
      TPiece& p = FPieces[put];
      const size_t want = size_t(std::min<uint64_t>(kPieceSize, FLeft));
      size_t got = 0;
      bool failed = false, ended = false;
      while (got < want) {
        const int64_t n = FSource.Read(p.Data.data() + got, want - got);
        failed = n < 0;
        ended = n == 0;
        if (n <= 0)
          break;
        got += size_t(n);
      }
      FCrypt.DecryptBlock(p.Data.data(), got);
      FLeft -= got;
      p.Len = got;
      if (got)
        put = (put + 1) % kPieces;
      {
        const std::lock_guard<std::mutex> lock(FLock);
        FReady += got ? 1 : 0;
        FFailed = failed;
        FEnded = failed || ended || FLeft == 0;
      }
      FChanged.notify_all();
      if (failed || ended)
        return;
    }
  }

  TByteSource& FSource;
  TCrypt& FCrypt;
  uint64_t FLeft; // ciphertext not yet read; only the thread uses it
  TPiece FPieces[kPieces];
  int FTake = 0;       // the piece the reader copies from next
  size_t FTakePos = 0;
  std::mutex FLock;
  std::condition_variable FChanged;
  int FReady = 0;      // pieces filled and not yet copied out
  bool FEnded = false; // nothing more will come
  bool FFailed = false;
  bool FStop = false;
  std::thread FThread; // last: starts once everything above exists
};

TInflateSource::TInflateSource(size_t bufSize, bool decryptAhead) : FBufSize(bufSize), FDecryptAhead(decryptAhead) {}

TInflateSource::~TInflateSource() = default;

void TInflateSource::Attach(TByteSource& source)
{
  FAhead.reset();
  FSource = &source;
  FInPos = FInLen = 0;
  FOffset = 0;
  FEof = false;
  EndData();
}

void TInflateSource::Compact()
{
  // What the inflater may hand back stays in the buffer.
  const size_t drop = FInPos > kInflateReadAhead ? FInPos - kInflateReadAhead : 0;
  if (drop == 0)
    return;
  std::memmove(FIn.data(), FIn.data() + drop, FInLen - drop);
  FOffset += drop;
  FReadyEnd -= drop;
  FInLen -= drop;
  FInPos -= drop;
}

void TInflateSource::MakeReady()
{
  if (!FBounded) {
    FReadyEnd = FInLen;
    return;
  }
  const size_t n = size_t(std::min<uint64_t>(FInLen - FReadyEnd, FLeft));
  if (n == 0)
    return;
  if (FCrypt)
    FCrypt->DecryptBlock(FIn.data() + FReadyEnd, n);
  FReadyEnd += n;
  FLeft -= n;
}

TInflateResult TInflateSource::Fill(size_t n)
{
  if (FInLen - FInPos >= n)
    return irOk;
  Compact();
  // Room for a whole read behind what the inflater may hand back.
  const size_t size = std::max(FBufSize + kInflateReadAhead, FInPos + n);
  if (FIn.size() < size)
    FIn.resize(size);
  while (FInLen - FInPos < n && !FEof) {
    size_t want = std::min(FIn.size() - FInLen, FBufSize);
    // What follows the payload is read only once the payload is used up.
    if (FBounded && FLeft > 0)
      want = size_t(std::min<uint64_t>(want, FLeft));
    int64_t got;
    if (FAhead) {
      // Everything buffered is decrypted while the thread runs, so its bytes extend that part.
      got = FAhead->Read(FIn.data() + FInLen, want);
      if (got > 0) {
        FReadyEnd += size_t(got);
        FLeft -= uint64_t(got);
      }
      if (got <= 0 || FLeft == 0)
        FAhead.reset(); // the source and the crypt object are ours again
    } else {
      got = FSource->Read(FIn.data() + FInLen, want);
    }
    if (got < 0)
      return irReadError;
    if (got == 0)
      FEof = true;
    FInLen += size_t(got);
  }
  MakeReady();
  return irOk;
}

void TInflateSource::Begin(TCrypt* crypt, bool deflate, int64_t payload, int64_t usize)
{
  FCrypt = crypt;
  FDeflate = deflate;
  FBounded = payload >= 0;
  FLeft = FBounded ? uint64_t(payload) : 0;
  FUSize = usize;
  FReadyEnd = FInPos;
  MakeReady();
  if (FDecryptAhead && FCrypt && FDeflate && FLeft > kDecryptAheadMin) {
    try {
      FAhead = std::make_unique<TDecryptAhead>(*FSource, *FCrypt, FLeft);
    } catch (const std::system_error&) {
      // No thread to be had: this one decrypts as it reads.
    }
  }
  if (FDeflate) {
    if (!FInflater)
      FInflater = std::make_unique<TRawInflater>();
    FInflater->Reset();
  }
  FNeedInput = true;
  FEnded = !FDeflate && FLeft == 0 && FInPos == FReadyEnd;
  FCrc = 0;
  FProduced = 0;
  FDamage = idNone;
  FCryptFailure = crOk;
}

TInflateResult TInflateSource::ReadStored(uint8_t* out, size_t cap, size_t& produced)
{
  // Only what is buffered already is copied; the rest goes from the source straight into `out`.
  size_t n = std::min(cap, FReadyEnd - FInPos);
  if (n) {
    std::memcpy(out, FIn.data() + FInPos, n);
    FInPos += n;
  } else {
    // The buffer is used up: it starts again behind these bytes.
    const int64_t got = FSource->Read(out, size_t(std::min<uint64_t>(cap, FLeft)));
    if (got < 0)
      return irReadError;
    if (got == 0)
      return irTruncated;
    n = size_t(got);
    if (FCrypt)
      FCrypt->DecryptBlock(out, n);
    FLeft -= n;
    FOffset += FInLen + n;
    FInPos = FReadyEnd = FInLen = 0;
  }
  FCrc = Crc32(FCrc, out, n);
  FProduced += n;
  produced = n;
  FEnded = FLeft == 0 && FInPos == FReadyEnd;
  return irOk;
}

TInflateResult TInflateSource::Read(uint8_t* out, size_t cap, size_t& produced)
{
  produced = 0;
  if (FEnded || cap == 0)
    return irOk;
  if (!FDeflate)
    return ReadStored(out, cap, produced);
  while (produced == 0) {
    // The inflater may hold decoded output from input it has already taken, so an empty input
    // is a reason to fetch more only once it stopped short of filling the output.
    if (FInPos == FReadyEnd && FNeedInput) {
      if (FBounded && FLeft == 0)
        return Damaged(idEndsEarly);
      if (const TInflateResult r = More())
        return r;
    }
    // Never inflate past the declared size: one more byte than declared is already damage.
    uint8_t spare;
    uint8_t* dst = out;
    size_t room = cap;
    if (FUSize >= 0) {
      const uint64_t left = uint64_t(FUSize) - FProduced;
      if (left == 0) {
        dst = &spare;
        room = 1;
      } else {
        room = size_t(std::min<uint64_t>(room, left));
      }
    }
    std::ptrdiff_t used = 0;
    size_t made = 0;
    const TRawInflater::TStatus st = FInflater->Inflate(FIn.data() + FInPos, FReadyEnd - FInPos, dst, room, used, made);
    // At the end of the stream the inflater hands back what it read ahead, so the position
    // can move back.
    FInPos = size_t(std::ptrdiff_t(FInPos) + used);
    // What came out before damage was found is counted: the caller may report how far it got.
    if (dst != &spare) {
      FCrc = Crc32(FCrc, dst, made);
      FProduced += made;
      produced = made;
    }
    if (st == TRawInflater::isError)
      return Damaged(idInvalid);
    if (dst == &spare && made)
      return Damaged(idTooLong);
    if (st == TRawInflater::isEnd) {
      FEnded = true;
      break;
    }
    if (used == 0 && made == 0 && FInPos < FReadyEnd)
      return Damaged(idInvalid);
    FNeedInput = made < room;
  }
  return irOk;
}

TInflateResult TInflateSource::More()
{
  if (const TInflateResult r = Fill(1))
    return r;
  return FInPos == FReadyEnd ? irTruncated : irOk;
}

TInflateResult TInflateSource::Need(size_t n)
{
  if (const TInflateResult r = Fill(n))
    return r;
  return Avail() < n ? irTruncated : irOk;
}

void TInflateSource::EndData()
{
  FCrypt = nullptr;
  FBounded = false;
  FReadyEnd = FInLen;
}

TInflateResult TInflateSource::CheckMac(size_t tail)
{
  TCrypt& crypt = *FCrypt;
  EndData();
  if (const TInflateResult r = Need(AesMacSize + tail))
    return r;
  FCryptFailure = crypt.FinishDecrypt(Data());
  if (FCryptFailure != crOk)
    return irCryptError;
  FInPos += AesMacSize;
  return irOk;
}

TInflateResult TInflateSource::Damaged(TInflateDamage damage)
{
  FDamage = damage;
  if (!FCrypt)
    return irDamaged;
  // Reading on to the authentication code tells damaged data apart from a fault of the writer.
  FInPos = FReadyEnd;
  while (FLeft > 0) {
    if (const TInflateResult r = More())
      return r;
    FInPos = FReadyEnd;
  }
  const TInflateResult r = CheckMac(0);
  return r == irOk ? irDamaged : r;
}

TInflateResult TInflateSource::Finish(size_t tail)
{
  if (FBounded && (FInPos != FReadyEnd || FLeft != 0))
    return Damaged(idTrailing);
  if (FCrypt)
    return CheckMac(tail);
  EndData();
  return Need(tail);
}
