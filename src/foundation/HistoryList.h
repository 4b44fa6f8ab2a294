#pragma once
// The history of a combo box: newest first, an entry equal to a new one moves to the top with the
// new spelling, and a full list drops its last entry for a new one. Stored in an ini section as
// "History0", "History1", …
//
// What "equal" means depends on what the box holds: texts a person types (filter masks) are equal
// ignoring case, paths are equal as the file system compares them, which here is case by case:
// "/data/Photos" and "/data/photos" are two folders.

#include <QString>
#include <QStringList>

class TMemIniFile;

enum THistoryKind { hkText, hkPath };

class THistoryList {
public:
  // `maxCount`: the drop-down count of the box; a longer list read from a file is kept until
  // entries are added, each addition dropping one.
  explicit THistoryList(int maxCount, THistoryKind kind = hkText) : FMax(maxCount), FKind(kind) {}

  void Add(const QString& text);
  // Reads "History0" … up to `readLimit` keys, skipping empty values, when the section exists.
  void Load(const TMemIniFile& ini, const QString& section, int readLimit);
  // Replaces the section's keys by the entries; the section keeps its place in the file.
  void Save(TMemIniFile& ini, const QString& section) const;

  const QStringList& Items() const { return FItems; }
  QString First() const { return FItems.value(0); }
  int MaxCount() const { return FMax; }
  // How two entries compare; the box showing the list matches typed text the same way.
  Qt::CaseSensitivity Sensitivity() const;
  void Clear() { FItems.clear(); }

private:
  int FMax;
  THistoryKind FKind;
  QStringList FItems;
};
