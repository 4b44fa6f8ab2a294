#pragma once
// The list of files a restore takes from a folder or from scheduled runs: one entry per restored
// name, in the order the files were taken, with the stored file behind each.
//
// Restored names are file identities, and Linux keeps "Report.txt" and "report.txt" apart, so
// they compare case-sensitively. Lookups are hashed: a folder of 100,000 files or 20 runs of
// 5,000 files each would otherwise cost a search per file.

#include "engine/FileUtils.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

// One file to restore.
struct TFileCopyInfo {
  TFileCopyInfo() = default;
  TFileCopyInfo(const QString& source, const TFileTime& time, bool compressed, bool zipCompressed, bool encrypted,
                int64_t size = 0)
    : Source(source), Compressed(compressed), ZipCompressed(zipCompressed), Encrypted(encrypted), FTimeStamp(time),
      FSize(size)
  {}
  TFileCopyInfo(const QString& source, const TFileTime& time, int64_t size)
    : Source(source), FTimeStamp(time), FSize(size)
  {}

  // Whole directory: the stored name inside its folder; schedule and selected files: the full
  // path of the stored file; inside a zip archive: the member's path there.
  QString Source;
  bool Compressed = false;    // gzip or a one-file zip archive
  bool ZipCompressed = false; // the compression is a one-file zip archive
  bool Encrypted = false;
  TFileTime FTimeStamp; // last write of the stored file (UTC)
  int64_t FSize = 0;    // size of the stored file
};

class TFileCopyList {
public:
  struct TEntry {
    QString Name; // restored name, relative to the folder the list belongs to
    TFileCopyInfo Info;
  };

  // What AddNewest did with a file.
  enum TNewest {
    nwAdded,    // the name was not listed yet
    nwReplaced, // the file is strictly newer than the listed one, which it replaced
    nwKept,     // the listed file is as new or newer; the file was not taken
  };

  int Count() const { return int(FEntries.size()); }
  bool IsEmpty() const { return FEntries.empty(); }
  const TEntry& At(int index) const { return FEntries[size_t(index)]; }
  std::vector<TEntry>::const_iterator begin() const { return FEntries.begin(); }
  std::vector<TEntry>::const_iterator end() const { return FEntries.end(); }

  // The index of `name`, -1 when it is not listed.
  int IndexOf(const QString& name) const;
  // Appends `name`, which must not be listed yet; returns its index.
  int Append(const QString& name, const TFileCopyInfo& info);
  // The newest version wins: a name not listed yet is appended, a listed one takes `info` only
  // when it is strictly newer, so that of equal times the file found first stays. `other`
  // receives the file that was not taken (the one replaced, or `info` itself).
  TNewest AddNewest(const QString& name, const TFileCopyInfo& info, TFileCopyInfo* other = nullptr);
  // Newest first; of equal times the earlier entry stays first.
  void SortByTimeDescending();
  int64_t TotalSize() const;

private:
  void Reindex();

  std::vector<TEntry> FEntries;
  QHash<QString, int> FIndex;
};
