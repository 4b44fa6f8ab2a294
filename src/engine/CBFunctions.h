#pragma once
// Progress reporting of the copy engine and the zip classes.

#include <cstdint>
#include <functional>

// The phase a progress report belongs to.
enum TFileAction : int {
  acNone,
  acCopy,
  acCompress,
  acUnCompress,
  acEncrypt,
  acDecrypt,
  acVerify,
  acZipVerify,
  acAddVerify,
  acFtpWrite,
  acFtpRead,
  acScan,
  acZipCopy,
  acSegmentCopy,
  acPrepare,
};

// A negative count announces a new phase and its total (the absolute value; -1 when the total
// is unknown); a positive count is the bytes of that phase done so far. `speedLimit` tells the
// handler whether this phase is one that may be throttled.
using TFileProgressEvent = std::function<void(TFileAction action, int64_t count, bool speedLimit)>;
