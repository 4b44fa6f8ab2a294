#pragma once
// The listing of zip archives that the zip page fills: archives, folders, files, links and
// error entries, each with its source, destination and sizes, and whether it is checked for the
// restore.
//
// Lookups by destination and by source are hashed and case-sensitive (Linux keeps "A" and "a"
// apart); an archive of many thousand members is looked up once per member.

#include "engine/FileUtils.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Kinds of entries; the order is kept as the zip page numbers them.
enum TFileType {
  ftRoot,
  ftZipName,
  ftDir,
  ftFile,
  ftZipFile,
  ftDirUp,
  ftEmpty,
  ftTarget,
  ftLink,
  ftSubRoot,
  ftError,
  ftNone
};

struct TFileTransferInfo {
  TFileType FType = ftNone;
  bool IsSelected = false;
  bool Compressed = false;
  bool ZipCompressed = false;
  bool Encrypted = false;
  bool FromZip = false; // added as ftZipFile, which is kept as ftFile with this flag
  QString FName;        // file name part of FDest
  QString FSource;
  QString FDest; // destination or display path
  TFileTime FTimeStamp;
  int DirIndex = -1; // the directory entry this entry belongs to
  uint32_t FAttr = 0;
  int64_t USize = 0; // uncompressed
  int64_t FSize = 0; // stored

  bool IsFileLike() const { return FType == ftFile || FType == ftLink; }
  bool IsDirLike(bool emptyCounts) const { return FType == ftDir || (emptyCounts && FType == ftEmpty); }
};

// The data UpdateItem replaces.
struct TFileTransferUpdate {
  QString Source;
  TFileTime TimeStamp;
  uint32_t Attr = 0;
  int DirIndex = -1;
  int64_t USize = 0;
  int64_t FSize = 0;
  bool Compressed = false;
  bool ZipCompressed = false;
  bool Encrypted = false;
};

class TFileTransferList {
public:
  TFileTransferList() = default;
  TFileTransferList(const TFileTransferList&) = delete;
  TFileTransferList& operator=(const TFileTransferList&) = delete;

  int Count() const { return int(FItems.size()); }
  // The entry's text: its name, or the message of an error entry.
  QString Text(int index) const { return Valid(index) ? FItems[size_t(index)].Text : QString(); }

  // Full form.
  int AddItem(const QString& name, TFileType type, const QString& source, const QString& dest, const TFileTime& time,
              uint32_t attr, int dirIndex, int64_t uSize, int64_t size, bool compressed, bool zipCompressed,
              bool encrypted, bool selected);
  int AddItem(const QString& name, TFileType type, const QString& source, const QString& dest, const TFileTime& time,
              uint32_t attr);
  // With the stored size; the destination is the name.
  int AddItem(const QString& name, TFileType type, const QString& source, const TFileTime& time, int64_t size,
              uint32_t attr);
  int AddAndSelectItem(const QString& name, TFileType type, const QString& source, const QString& dest,
                       const TFileTime& time, uint32_t attr);
  int AddAndSelectItem(const QString& name, TFileType type, const QString& source, const QString& dest,
                       const TFileTime& time, uint32_t attr, bool compressed);
  int AddError(const QString& message);

  // Takes the data of `u` only when its time is later than the entry's; an invalid index is
  // ignored.
  void UpdateItem(int index, const TFileTransferUpdate& u);
  void SetError(int index, const QString& message);
  void UpdateIndex(int index, int dirIndex);

  // The first entry whose destination is `name`, or -1.
  int IndexOfDestFile(const QString& name) const;
  // The first entry whose source is `name` among the first `maxCount` entries (all when
  // negative), or -1.
  int IndexOfSourceFile(const QString& name, int maxCount = -1) const;

  // By time, oldest first; by stored size, largest first. Both keep the order of equals.
  void SortByDate();
  void SortBySize();
  // An invalid index is ignored.
  void RemoveEntry(int index);
  void Clear();

  // The entry, or a spare entry of kind ftNone for an invalid index.
  const TFileTransferInfo& Item(int index) const { return Valid(index) ? FItems[size_t(index)].Info : FNoItem; }
  TFileType Type(int index) const { return Item(index).FType; }
  void SetType(int index, TFileType type);
  bool IsSelected(int index) const { return Item(index).IsSelected; }
  void SetSelected(int index, bool selected);

private:
  struct TItem {
    QString Text;
    TFileTransferInfo Info;
  };
  bool Valid(int index) const { return index >= 0 && size_t(index) < FItems.size(); }
  int Add(const QString& text, TFileTransferInfo info);
  // The first index of each destination and source; rebuilt when entries move or sources change.
  void Index() const;

  std::vector<TItem> FItems;
  const TFileTransferInfo FNoItem;
  mutable QHash<QString, int> FByDest;
  mutable QHash<QString, int> FBySource;
  mutable bool FIndexed = true;
};
