/*
 * Keeps the preview as typed lines and derives from them, on demand, the visible rows, column
 * texts and search hits. Builders call AddHeader, AddExcluded and AddFile in display order. Each
 * call marks the visible list stale through Changed, and Visible rebuilds it under the current
 * directory display the next time a row is read. Search walks the visible rows and stores where
 * FindNext resumes.
 */
#include "restore/PreviewModel.h"

#include "dialogs/SizeText.h"
#include "engine/PathUtils.h"
#include "filters/WildcardMatch.h"
#include "foundation/LangUtils.h"

#include <QDateTime>

TPreviewModel::TPreviewModel(const TPreviewOptions& options, const QLocale& locale)
  : FOptions(options), FLocale(locale), FDisplay(options.NotEmpty || options.NoDirSel ? ddNotEmpty : ddSelected)
{}

void TPreviewModel::AddHeader(const QString& folder)
{
  // File lines added from now on raise this header's Count; files added before any header count
  // for none.
  FHeader = int(FLines.size());
  FLines.push_back({plHeader, folder, {}, 0, 0});
  Changed();
}

void TPreviewModel::AddExcluded(const QString& name)
{
  FLines.push_back({plExcluded, name, {}, 0, 0});
  Changed();
}

void TPreviewModel::AddFile(const QString& name, const TFileTime& time, int64_t size)
{
  FLines.push_back({plFile, name, time, size, 0});
  if (FHeader >= 0)
    ++FLines[size_t(FHeader)].Count;
  Changed();
}

void TPreviewModel::SetDirDisplay(TDirDisplay display)
{
  FDisplay = FOptions.NoDirSel ? ddNotEmpty : display;
  Changed();
}

void TPreviewModel::Changed()
{
  // Any change also restarts the search, so FindNext after an edit starts from the top.
  FVisibleValid = false;
  FFindIndex = 0;
}

const std::vector<int>& TPreviewModel::Visible() const
{
  // Rebuilt lazily; the cache is mutable so that const readers can refresh it.
  if (FVisibleValid)
    return FVisible;
  FVisibleValid = true;
  FVisible.clear();
  FVisible.reserve(FLines.size());
  for (size_t i = 0; i < FLines.size(); ++i) {
    const TPreviewLine& l = FLines[i];
    // Excluded entries appear only under ddAll; headers without files are dropped only under
    // ddNotEmpty.
    if (l.Kind == plExcluded && FDisplay != ddAll)
      continue;
    if (l.Kind == plHeader && FDisplay == ddNotEmpty && l.Count == 0)
      continue;
    FVisible.push_back(int(i));
  }
  return FVisible;
}

QString TPreviewModel::ColumnText(int row, int column) const
{
  // Rows outside the visible range give an empty text instead of an index error.
  if (row < 0 || row >= VisibleCount())
    return QString();
  const TPreviewLine& l = VisibleLine(row);
  switch (column) {
  case 0:
    return l.Name;
  case 1:
    if (l.Kind == plHeader)
      return CountText(l.Count, N_("No files"), N_("1 file"), N_("%u files"));
    if (l.Kind == plExcluded)
      return FOptions.Exclude ? svTr("not excluded") : svTr("excluded");
    return FileDate(l);
  case 2:
    return l.Kind == plFile ? SizeText(l.Size, FLocale) : QString();
  default:
    return QString();
  }
}

QString TPreviewModel::FileDate(const TPreviewLine& l) const
{
  return FLocale.toString(QDateTime::fromSecsSinceEpoch(l.Time.Sec), QLocale::ShortFormat);
}

QString TPreviewModel::SearchText(const TPreviewLine& l) const
{
  switch (l.Kind) {
  case plHeader:
    return QLatin1Char('*') + l.Name;
  case plExcluded:
    return QLatin1Char('#') + l.Name;
  case plFile:
    break;
  }
  // A file "a|b.txt" becomes " a|b.txt|<date>|<size>"; the leading blank, "*" or "#" lets a mask
  // such as "#*" pick one kind of line.
  return QLatin1Char(' ') + l.Name + QLatin1Char('|') + FileDate(l) + QLatin1Char('|') + SizeText(l.Size, FLocale);
}

int TPreviewModel::Search(const QString& text, int from)
{
  // -1 is the exhausted state that Search stores, so FindNext keeps failing until Find starts
  // again at 0.
  if (from < 0)
    return -1;
  const bool wild = text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
  // Without wildcards "doc" becomes "*doc*"; with them the text is the whole mask.
  const TWildcardMask mask(wild ? text : QLatin1Char('*') + text + QLatin1Char('*'));
  for (int row = from; row < VisibleCount(); ++row) {
    // The name alone as well: a mask such as "*.doc" would never match a file's whole line,
    // which goes on with its date and size.
    const TPreviewLine& line = VisibleLine(row);
    if (mask.Matches(line.Name) || mask.Matches(SearchText(line))) {
      FFindIndex = row + 1;
      return row;
    }
  }
  FFindIndex = -1;
  return -1;
}

int TPreviewModel::Find(const QString& text)
{
  return Search(text, 0);
}

int TPreviewModel::FindNext(const QString& text)
{
  return Search(text, FFindIndex);
}

namespace {

QString FolderText(const QString& path)
{
  return QStringLiteral("./") + path;
}

} // namespace

TPreviewModel PreviewOfSelection(const TRestoreSelection& selection, bool grouped, bool newestFirst,
                                 const TPreviewOptions& options, const QLocale& locale)
{
  TPreviewModel m(options, locale);
  for (const TSelectedFolder& folder : selection.Folders) {
    // Sorted on a copy only when asked; otherwise the selection's own list is read.
    TFileCopyList sorted;
    if (newestFirst) {
      sorted = folder.Files;
      sorted.SortByTimeDescending();
    }
    const TFileCopyList& files = newestFirst ? sorted : folder.Files;
    // Whole-directory mode: one header per selection folder, written even when the folder has no
    // files.
    if (!grouped)
      m.AddHeader(FolderText(folder.Path));
    QString group;
    bool first = true;
    for (const TFileCopyList::TEntry& e : files) {
      QString name = e.Name;
      if (grouped) {
        const QString dir = FolderPart(e.Name);
        // The first file always opens a group, even when its folder is the root and thus empty.
        if (first || dir != group)
          m.AddHeader(FolderText(dir));
        first = false;
        group = dir;
        // The header carries the folder, so the name loses it and its slash: with dir "a/b",
        // "a/b/c.txt" becomes "c.txt".
        name = dir.isEmpty() ? e.Name : e.Name.mid(dir.size() + 1);
      }
      m.AddFile(name, e.Info.FTimeStamp, e.Info.FSize);
    }
  }
  return m;
}

QString PreviewSummary(const TRestoreSelection& selection, const QDate& upTo, const QLocale& locale)
{
  const int n = selection.FileCount();
  const QString total = SizeText(selection.TotalSize(), locale);
  QString text;
  if (n == 0) {
    text = svTr("No files");
  } else if (n == 1) {
    text = SvFormat("1 file totaling %s", {total});
  } else if (n <= 9999) {
    text = SvFormat("%u files totaling %s", {unsigned(n), total});
  } else {
    const char* many = "%u files totaling %s";
    QString pattern = svTr(many);
    // Above 9999 the locale formats the number with digit groups, so the translated pattern's "%u"
    // becomes "%s" to take it as text.
    pattern.replace(QLatin1String("%u"), QLatin1String("%s"));
    text = SvFormatText(pattern, QStringLiteral("%s files totaling %s"), {locale.toString(n), total});
  }
  if (upTo.isValid())
    text += QStringLiteral(" (\u2264 ") + locale.toString(upTo, QLocale::ShortFormat) + QLatin1Char(')');
  return text;
}

QString CountText(int64_t n, const char* zero, const char* one, const char* many, const QLocale& locale)
{
  if (n == 0)
    return svTr(zero);
  if (n == 1)
    return svTr(one);
  // Up to 9999 the plain number goes into the pattern.
  if (n <= 9999)
    return SvFormat(many, {(unsigned long long)n});
  // Grouped digits are text, so the pattern takes them as such.
  QString pattern = svTr(many);
  pattern.replace(QLatin1String("%u"), QLatin1String("%s"));
  return SvFormatText(pattern, QString::fromUtf8(many).replace(QLatin1String("%u"), QLatin1String("%s")),
                      {locale.toString(qlonglong(n))});
}
