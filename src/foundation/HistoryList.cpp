/*
 * Keeps the list newest first in FItems; Add and Load change it, Save writes it back as numbered
 * keys, renumbering from zero.
 */
#include "foundation/HistoryList.h"

#include "foundation/IniFileUtils.h"

namespace {
QString Key(int i)
{
  return QStringLiteral("History") + QString::number(i);
}
} // namespace

Qt::CaseSensitivity THistoryList::Sensitivity() const
{
  return FKind == hkPath ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

void THistoryList::Add(const QString& text)
{
  if (text.isEmpty())
    return;
  // A match moves to the top with the new spelling and drops nothing.
  for (int i = 0; i < FItems.size(); ++i)
    if (FItems.at(i).compare(text, Sensitivity()) == 0) {
      FItems.removeAt(i);
      FItems.prepend(text);
      return;
    }
  // Only a new entry drops one, so a longer loaded list shrinks by one per addition.
  if (FItems.size() >= FMax && !FItems.isEmpty())
    FItems.removeLast();
  FItems.prepend(text);
}

void THistoryList::Load(const TMemIniFile& ini, const QString& section, int readLimit)
{
  // A missing section keeps the current items.
  if (!ini.SectionExists(section))
    return;
  FItems.clear();
  for (int i = 0; i < readLimit; ++i) {
    const QString v = ini.ReadString(section, Key(i));
    if (!v.isEmpty())
      FItems.append(v);
  }
}

void THistoryList::Save(TMemIniFile& ini, const QString& section) const
{
  ini.EraseSectionValues(section);
  for (int i = 0; i < FItems.size(); ++i)
    ini.WriteString(section, Key(i), FItems.at(i));
}
