/*
 * Holds the zip page's entries in a vector, each with its display text and data, and finds entries
 * by destination and by source through two hashes. Each hash holds the first index of each key.
 * `FIndexed` says whether the hashes match the vector: Add() keeps them current while they are
 * valid, and sorting, removing and UpdateItem() mark them stale. Index() rebuilds them from the
 * whole vector on the next lookup.
 */
#include "restore/FileTransferList.h"

#include "engine/PathUtils.h"
#include "restore/FileCopyList.h"

#include <algorithm>

int TFileTransferList::Add(const QString& text, TFileTransferInfo info)
{
  // Add() never stores ftZipFile; such an entry becomes ftFile with FromZip set.
  if (info.FType == ftZipFile) {
    info.FType = ftFile;
    info.FromZip = true;
  }
  // FName is always taken from FDest here, so the name the caller passes only becomes the entry's
  // text.
  info.FName = NamePart(info.FDest);
  const int index = Count();
  // While the hashes are stale they are left alone, because the next lookup rebuilds them from
  // every entry, this one included.
  if (FIndexed) {
    // The hashes keep the first entry of each name.
    if (!FByDest.contains(info.FDest))
      FByDest.insert(info.FDest, index);
    if (!FBySource.contains(info.FSource))
      FBySource.insert(info.FSource, index);
  }
  FItems.push_back({text, std::move(info)});
  return index;
}

int TFileTransferList::AddItem(const QString& name, TFileType type, const QString& source, const QString& dest,
                               const TFileTime& time, uint32_t attr, int dirIndex, int64_t uSize, int64_t size,
                               bool compressed, bool zipCompressed, bool encrypted, bool selected)
{
  TFileTransferInfo i;
  i.FType = type;
  i.IsSelected = selected;
  i.Compressed = compressed;
  i.ZipCompressed = zipCompressed;
  i.Encrypted = encrypted;
  i.FSource = source;
  i.FDest = dest;
  i.FTimeStamp = time;
  i.DirIndex = dirIndex;
  i.FAttr = attr;
  i.USize = uSize;
  i.FSize = size;
  return Add(name, std::move(i));
}

int TFileTransferList::AddItem(const QString& name, TFileType type, const QString& source, const QString& dest,
                               const TFileTime& time, uint32_t attr)
{
  // Defaults: no directory entry, zero sizes, not compressed or encrypted, and not selected.
  return AddItem(name, type, source, dest, time, attr, -1, 0, 0, false, false, false, false);
}

int TFileTransferList::AddItem(const QString& name, TFileType type, const QString& source, const TFileTime& time,
                               int64_t size, uint32_t attr)
{
  // The name doubles as the destination, and the stored size fills both the uncompressed and the
  // stored size.
  return AddItem(name, type, source, name, time, attr, -1, size, size, false, false, false, false);
}

int TFileTransferList::AddAndSelectItem(const QString& name, TFileType type, const QString& source, const QString& dest,
                                        const TFileTime& time, uint32_t attr)
{
  return AddItem(name, type, source, dest, time, attr, -1, 0, 0, false, false, false, true);
}

int TFileTransferList::AddAndSelectItem(const QString& name, TFileType type, const QString& source, const QString& dest,
                                        const TFileTime& time, uint32_t attr, bool compressed)
{
  return AddItem(name, type, source, dest, time, attr, -1, 0, 0, compressed, false, false, true);
}

int TFileTransferList::AddError(const QString& message)
{
  TFileTransferInfo i;
  i.FType = ftError;
  return Add(message, std::move(i));
}

void TFileTransferList::UpdateItem(int index, const TFileTransferUpdate& u)
{
  if (!Valid(index))
    return;
  TFileTransferInfo& i = FItems[size_t(index)].Info;
  // Only a strictly later time is taken: with an entry at 10, an update at 12 replaces the data,
  // while one at 10 or 8 changes nothing.
  if (!(i.FTimeStamp < u.TimeStamp))
    return;
  i.FSource = u.Source;
  i.FTimeStamp = u.TimeStamp;
  i.FAttr = u.Attr;
  i.DirIndex = u.DirIndex;
  i.USize = u.USize;
  i.FSize = u.FSize;
  i.Compressed = u.Compressed;
  i.ZipCompressed = u.ZipCompressed;
  i.Encrypted = u.Encrypted;
  // The source may have changed, so the source hash is stale; the destination and the entry's kind
  // are kept.
  FIndexed = false;
}

void TFileTransferList::SetError(int index, const QString& message)
{
  if (!Valid(index))
    return;
  // Only the kind and text change, and source and destination stay, so the hashes remain valid.
  FItems[size_t(index)].Info.FType = ftError;
  FItems[size_t(index)].Text = message;
}

void TFileTransferList::UpdateIndex(int index, int dirIndex)
{
  if (Valid(index))
    FItems[size_t(index)].Info.DirIndex = dirIndex;
}

void TFileTransferList::Index() const
{
  if (FIndexed)
    return;
  FByDest.clear();
  FBySource.clear();
  // Going from the end lets earlier entries overwrite later ones. With destination "a" at 2 and at
  // 5, for example, 5 is inserted and then 2, leaving 2.
  for (int i = Count() - 1; i >= 0; --i) {
    FByDest.insert(FItems[size_t(i)].Info.FDest, i);
    FBySource.insert(FItems[size_t(i)].Info.FSource, i);
  }
  FIndexed = true;
}

int TFileTransferList::IndexOfDestFile(const QString& name) const
{
  Index();
  return FByDest.value(name, -1);
}

int TFileTransferList::IndexOfSourceFile(const QString& name, int maxCount) const
{
  Index();
  // The first entry of a source lies within the first maxCount entries exactly when any does.
  const int first = FBySource.value(name, -1);
  // With the first entry at 7, maxCount 5 gives -1 and maxCount -1 gives 7; a source that is not
  // listed gives -1 either way.
  return maxCount < 0 || first < maxCount ? first : -1;
}

void TFileTransferList::SortByDate()
{
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const TItem& a, const TItem& b) { return a.Info.FTimeStamp < b.Info.FTimeStamp; });
  FIndexed = false;
}

void TFileTransferList::SortBySize()
{
  // The greater-than comparison puts the largest first.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const TItem& a, const TItem& b) { return a.Info.FSize > b.Info.FSize; });
  FIndexed = false;
}

void TFileTransferList::RemoveEntry(int index)
{
  if (!Valid(index))
    return;
  // The entries after `index` shift down by one, so the hashed positions are stale.
  FItems.erase(FItems.begin() + index);
  FIndexed = false;
}

void TFileTransferList::Clear()
{
  FItems.clear();
  FByDest.clear();
  FBySource.clear();
  // Empty hashes match an empty list, so they count as valid.
  FIndexed = true;
}

void TFileTransferList::SetType(int index, TFileType type)
{
  if (Valid(index))
    FItems[size_t(index)].Info.FType = type;
}

void TFileTransferList::SetSelected(int index, bool selected)
{
  if (Valid(index))
    FItems[size_t(index)].Info.IsSelected = selected;
}
