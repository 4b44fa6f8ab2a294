/*
 * Decides whether a restored file may replace what is already at its destination.
 * ReadDestinationState gathers existence, write protection and last-write time; DecideOverwrite
 * asks Replaces whether the mode wants a replacement, then weighs the protection.
 */
#include "restore/OverwriteRule.h"

#include "engine/FileUtils.h"

#include <cstdlib>

namespace {

constexpr int64_t kOneHour = 3600;

bool Replaces(const TOverwriteRule& rule, int64_t sourceTime, const TDestinationState& dest)
{
  switch (rule.Mode) {
  case omAlways:
    return true;
  case omNever:
    return false;
  case omOlder:
    break;
  }
  // Positive when the source is newer. With DeltaTime 2 and DstIgnore, a source newer by 3601 s
  // lies within 2 of an hour and is kept; a source newer by 3 s replaces.
  const int64_t d = sourceTime - dest.LastWrite;
  if (d <= rule.DeltaTime)
    return false;
  return !rule.DstIgnore || std::abs(d - kOneHour) > rule.DeltaTime;
}

} // namespace

TOverwriteDecision DecideOverwrite(const TOverwriteRule& rule, int64_t sourceTime, const TDestinationState& dest)
{
  if (!dest.Exists)
    return odWrite;
  if (!Replaces(rule, sourceTime, dest))
    return odKeep;
  if (!dest.ReadOnly)
    return odWrite;
  return rule.OverwriteProtected ? odClearReadOnly : odProtected;
}

TDestinationState ReadDestinationState(const QString& path)
{
  TDestinationState s;
  uint32_t attr = 0;
  if (FileGetAttr(path, attr, false) != 0)
    return s;
  s.Exists = true;
  s.ReadOnly = (attr & faReadOnly) != 0;
  TFileData data;
  if (GetFileData(path, data))
    s.LastWrite = data.TimeStamps.LastWriteTime.Sec;
  return s;
}
