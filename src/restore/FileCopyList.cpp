/*
 * Keeps the entries in a vector and maps each name to its position in a hash. Append() and
 * AddNewest() keep the two in step, and a sort rebuilds the hash from the new order.
 */
#include "restore/FileCopyList.h"

#include <algorithm>

int TFileCopyList::IndexOf(const QString& name) const
{
  return FIndex.value(name, -1);
}

int TFileCopyList::Append(const QString& name, const TFileCopyInfo& info)
{
  const int index = Count();
  FEntries.push_back({name, info});
  FIndex.insert(name, index);
  return index;
}

TFileCopyList::TNewest TFileCopyList::AddNewest(const QString& name, const TFileCopyInfo& info, TFileCopyInfo* other)
{
  const int index = IndexOf(name);
  if (index < 0) {
    Append(name, info);
    return nwAdded;
  }
  TFileCopyInfo& listed = FEntries[size_t(index)].Info;
  // A listed time of 10 with a new time of 12 replaces the listed file and hands the old one to
  // `other`; a new time equal to 10 keeps the listed file.
  if (listed.FTimeStamp < info.FTimeStamp) {
    if (other)
      *other = listed;
    listed = info;
    return nwReplaced;
  }
  if (other)
    *other = info;
  return nwKept;
}

void TFileCopyList::SortByTimeDescending()
{
  // The reversed comparison puts the newest first, and the stable sort keeps the earlier of equal
  // times first.
  std::stable_sort(FEntries.begin(), FEntries.end(),
                   [](const TEntry& a, const TEntry& b) { return b.Info.FTimeStamp < a.Info.FTimeStamp; });
  // The entries have moved, so every hashed position is stale.
  Reindex();
}

int64_t TFileCopyList::TotalSize() const
{
  int64_t total = 0;
  for (const TEntry& e : FEntries)
    total += e.Info.FSize;
  return total;
}

void TFileCopyList::Reindex()
{
  FIndex.clear();
  FIndex.reserve(qsizetype(FEntries.size()));
  for (size_t i = 0; i < FEntries.size(); ++i)
    FIndex.insert(FEntries[i].Name, int(i));
}
