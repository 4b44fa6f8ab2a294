#pragma once
// The history of a combo box: newest first, an entry equal to a new one (ignoring case) moves to
// the top with the new spelling, and a full list drops its last entry for a new one. Stored in
// an ini section as "History0", "History1", …

#include <QString>
#include <QStringList>

class TMemIniFile;

class THistoryList {
public:
  // `maxCount`: the drop-down count of the box; a longer list read from a file is kept until
  // entries are added, each addition dropping one.
  explicit THistoryList(int maxCount) : FMax(maxCount) {}

  void Add(const QString& text);
  // Reads "History0" … up to `readLimit` keys, skipping empty values, when the section exists.
  void Load(const TMemIniFile& ini, const QString& section, int readLimit);
  // Replaces the section's keys by the entries; the section keeps its place in the file.
  void Save(TMemIniFile& ini, const QString& section) const;

  const QStringList& Items() const { return FItems; }
  QString First() const { return FItems.value(0); }
  int MaxCount() const { return FMax; }
  void Clear() { FItems.clear(); }

private:
  int FMax;
  QStringList FItems;
};
