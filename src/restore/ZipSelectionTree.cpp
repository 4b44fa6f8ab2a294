/*
 * Builds the folder tree of a listing in one pass and keeps three-state marks in step with the
 * entries' selection. The constructor maps each folder entry to a node by splitting its path
 * relative to the root entry. It gathers file entries under the current node, sums the files below
 * each branch and computes every mark bottom-up from the listing's selection. SetFileSelected,
 * ToggleNode and SelectAll write the entries' selection and then fix the marks. SetMark also
 * selects or deselects the node's folder entries, so the restore sees folder choices through the
 * same list.
 */
#include "restore/ZipSelectionTree.h"

#include "dialogs/SizeText.h"
#include "engine/PathUtils.h"
#include "foundation/LangUtils.h"
#include "restore/FileTransferList.h"

#include <QStringList>

#include <algorithm>

// FNodeOf starts at -1 for every entry; entries before the root and entries that are neither
// folder-like nor file-like keep it.
TZipSelectionTree::TZipSelectionTree(TFileTransferList& list, bool emptyDirs)
  : FList(list), FEmptyDirs(emptyDirs), FNodeOf(size_t(list.Count()), -1)
{
  int folders = 0;
  for (int i = 0; i < list.Count(); ++i)
    folders += list.Item(i).IsDirLike(true) ? 1 : 0;
  // Folder-like entries are counted, not nodes; e.g. 5,001 folder entries switch counts off and
  // restrict toggling.
  FShowCounts = folders <= kMaxCountedFolders;

  QString rootDir;
  int current = -1;
  for (int i = 0; i < list.Count(); ++i) {
    const TFileTransferInfo& info = list.Item(i);
    // Only the first ftRoot entry creates node 0, and its source is the base for making folder
    // paths relative.
    if (info.FType == ftRoot && FNodes.empty()) {
      rootDir = info.FSource;
      TNode root;
      root.Name = list.Text(i);
      FNodes.push_back(std::move(root));
      current = 0;
    } else if (info.IsDirLike(true) && !FNodes.empty()) {
      // Per directory the folder entries hold full paths, a single archive's its member folders.
      const QString rel = IsAbsolutePath(info.FSource) ? MakeRelativePath(rootDir, info.FSource) : info.FSource;
      // Every folder path is resolved again from the root, so repeated entries of one folder reach
      // the same node through the case-folded ByName lookup; e.g. "Docs/a" and later "docs/A" give
      // one node.
      current = 0;
      for (const QString& part : rel.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        current = Child(current, part);
      FNodes[size_t(current)].Dirs.push_back(i);
    } else if (info.IsFileLike() && current >= 0) {
      FNodes[size_t(current)].Files.push_back(i);
    } else {
      continue;
    }
    FNodeOf[size_t(i)] = current;
  }
  // Children are always added after their parents, so one backward pass sums every branch.
  for (int n = NodeCount() - 1; n > 0; --n)
    FNodes[size_t(Parent(n))].Below += FNodes[size_t(n)].Below + int(FNodes[size_t(n)].Files.size());
  // The marks start from what the listing selects (per directory only the newest versions), so
  // a folder with older versions left out shows as partly selected from the start.
  for (int n = NodeCount() - 1; n >= 0; --n)
    Recompute(n);
}

int TZipSelectionTree::Child(int node, const QString& name)
{
  // A child is found by case-folded name; a new one keeps the first spelling seen and takes the
  // next index, so a child's index is always above its parent's.
  const QString key = name.toCaseFolded();
  if (const auto it = FNodes[size_t(node)].ByName.constFind(key); it != FNodes[size_t(node)].ByName.cend())
    return *it;
  const int c = NodeCount();
  TNode n;
  n.Name = name;
  n.Parent = node;
  FNodes.push_back(std::move(n));
  FNodes[size_t(node)].Children.push_back(c);
  FNodes[size_t(node)].ByName.insert(key, c);
  return c;
}

QString TZipSelectionTree::Text(int node) const
{
  const TNode& n = FNodes[size_t(node)];
  if (!FShowCounts)
    return n.Name;
  const QString own = QString::number(n.Files.size());
  if (n.Children.empty())
    return n.Name + QStringLiteral(" (") + own + QLatin1Char(')');
  // E.g. a node with 3 own files and 12 in its sub-folders reads "name (3+12)".
  return n.Name + QStringLiteral(" (") + own + QLatin1Char('+') + QString::number(n.Below) + QLatin1Char(')');
}

int TZipSelectionTree::NodeOf(int entry) const
{
  return entry >= 0 && size_t(entry) < FNodeOf.size() ? FNodeOf[size_t(entry)] : -1;
}

QString TZipSelectionTree::Path(int node) const
{
  QStringList parts;
  // Walks up through the parents, leaving out the root's own name.
  for (int n = node; n > 0; n = Parent(n))
    parts.prepend(FNodes[size_t(n)].Name);
  return parts.join(QLatin1Char('/'));
}

bool TZipSelectionTree::IsSelected(int entry) const
{
  return FList.IsSelected(entry);
}

void TZipSelectionTree::SetMark(int node, TMark mark)
{
  FNodes[size_t(node)].Mark = mark;
  for (int d : FNodes[size_t(node)].Dirs)
    FList.SetSelected(d, mark != mkNone);
}

void TZipSelectionTree::Recompute(int node)
{
  const TNode& n = FNodes[size_t(node)];
  const auto selected = [this](int e) { return IsSelected(e); };
  // With no files and no children, both all_of and none_of are true, so an empty leaf is marked
  // mkAll.
  const bool allFiles = std::all_of(n.Files.begin(), n.Files.end(), selected);
  const bool noFiles = std::none_of(n.Files.begin(), n.Files.end(), selected);
  const bool allChildren =
    std::all_of(n.Children.begin(), n.Children.end(), [this](int c) { return Mark(c) == mkAll; });
  const bool noChildren =
    std::all_of(n.Children.begin(), n.Children.end(), [this](int c) { return Mark(c) == mkNone; });
  // A folder with nothing selected in it or below is still created when empty folders are
  // restored, so it stays partly selected then.
  if (allChildren && allFiles)
    SetMark(node, mkAll);
  else if (noChildren && noFiles && !FEmptyDirs)
    SetMark(node, mkNone);
  else
    SetMark(node, mkPart);
}

void TZipSelectionTree::RecomputeUpwards(int node)
{
  for (int n = node; n >= 0; n = Parent(n))
    Recompute(n);
}

void TZipSelectionTree::SetFileSelected(int entry, bool selected)
{
  const int node = NodeOf(entry);
  // Entries outside the tree and non-file entries are ignored.
  if (node < 0 || !FList.Item(entry).IsFileLike())
    return;
  FList.SetSelected(entry, selected);
  RecomputeUpwards(node);
}

void TZipSelectionTree::SetBranch(int node, bool selected)
{
  SetMark(node, selected ? mkAll : mkNone);
  for (int f : FNodes[size_t(node)].Files)
    FList.SetSelected(f, selected);
  for (int c : FNodes[size_t(node)].Children)
    SetBranch(c, selected);
}

bool TZipSelectionTree::ToggleNode(int node)
{
  if (!FShowCounts && !Children(node).empty())
    return false;
  // Any mark other than mkAll, including mkPart, selects the whole branch.
  SetBranch(node, Mark(node) != mkAll);
  // SetBranch has already set every mark below, so only the ancestors need recomputing.
  if (Parent(node) >= 0)
    RecomputeUpwards(Parent(node));
  return true;
}

void TZipSelectionTree::SelectAll(bool selected)
{
  for (int i = 0; i < FList.Count(); ++i)
    if (FList.Item(i).IsFileLike() || FList.Item(i).IsDirLike(true))
      FList.SetSelected(i, selected);
  // Marks are set directly without Recompute, so deselecting everything marks every node mkNone
  // even when empty folders are restored.
  for (TNode& n : FNodes)
    n.Mark = selected ? mkAll : mkNone;
}

int TZipSelectionTree::SelectedCount() const
{
  int count = 0;
  for (int i = 0; i < FList.Count(); ++i)
    count += FList.Item(i).IsFileLike() && FList.IsSelected(i) ? 1 : 0;
  return count;
}

int64_t TZipSelectionTree::SelectedSize() const
{
  int64_t size = 0;
  for (int i = 0; i < FList.Count(); ++i)
    if (FList.Item(i).IsFileLike() && FList.IsSelected(i))
      size += FList.Item(i).USize;
  return size;
}

QString TZipSelectionTree::CountText() const
{
  const int count = SelectedCount();
  const QString text = count == 0   ? svTr("No files selected!")
                       : count == 1 ? svTr("1 file selected")
                                    : SvFormat("%u files selected", {unsigned(count)});
  return text + QStringLiteral(" (") + SizeText(SelectedSize()) + QLatin1Char(')');
}
