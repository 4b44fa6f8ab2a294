// Arbitrary bytes as a zip archive: the end records and the central directory, then the first
// members decoded into a sink that refuses more than a few MiB. A password object is attached
// so that AES members and encrypted names get past the key check when an input carries a
// matching verifier (the seeds do).

#include "engine/ZipRead.h"

#include <algorithm>

namespace {

constexpr uint64_t kMaxOutput = uint64_t(8) << 20;
constexpr int kMaxMembers = 16;

class TBoundedSink : public TByteSink {
public:
  bool Write(const void*, size_t len) override
  {
    FTotal += len;
    return FTotal <= kMaxOutput;
  }
  bool WriteAt(uint64_t, const void*, size_t) override { return false; }
  uint64_t FTotal = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // One object for all inputs, as a restore run uses one for all files.
  static TCrypt* crypt = new TCrypt(QStringLiteral("fuzz"), kmAuto);
  auto segments = std::make_unique<TZipMemorySegments>(std::vector<TZipMemorySegments::TSpan>{{data, size}});
  TZipRead zip(std::move(segments), QStringLiteral("fuzz.zip"), crypt);
  QString detail;
  if (zip.ReadEntries({}, UINT64_MAX, detail) != ceSuccess)
    return 0;
  for (int i = 0; i < std::min(zip.Count(), kMaxMembers); ++i) {
    TBoundedSink sink;
    zip.ExtractToSink(i, sink, detail);
    QString relative;
    ZipMemberPath(zip.Filename(i), relative);
  }
  return 0;
}
