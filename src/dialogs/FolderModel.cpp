/*
 * Shows a folder tree or a flat list of files as a Qt item model, built from nodes that each own
 * their child rows and hold a raw pointer back to their parent. A hidden top node holds either the
 * tree's given top rows or the files of the list's root folder. A folder's entries are read only
 * when the view asks for them, through canFetchMore and fetchMore, and are then sorted by Less.
 * Each setter that changes which rows are read rebuilds the whole model through ResetTo. Reread
 * and Find bring folders that were read earlier up to date, and sort reorders every row while
 * keeping persistent indexes.
 */
#include "dialogs/FolderModel.h"

#include "dialogs/DirOperations.h"
#include "dialogs/SizeText.h"
#include "foundation/LangUtils.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>

// Row must equal the node's position in Parent->Children, because IndexOf builds indexes from it;
// Renumber restores this after every insert, erase or sort.
struct TFolderModel::TNode {
  TNode* Parent = nullptr;
  int Row = 0;
  QByteArray Name; // the tree's top row: the root path
  QString Shown;
  // Folders and special entries keep -1; in the tree, a row with a size is a tree file, and
  // ListsFolder gives it no rows.
  qint64 Size = -1; // -1: no file
  // Whether Children has been filled; an unread folder reports children, so the view offers to
  // expand it and then calls fetchMore.
  bool Read = false;
  TNodes Children;
};

// Rows before `from` kept their places, so only the rest are renumbered.
void TFolderModel::Renumber(TNodes& rows, size_t from)
{
  for (size_t i = from; i < rows.size(); ++i)
    rows[i]->Row = int(i);
}

TFolderModel::TFolderModel(TKind kind, QObject* parent)
  : QAbstractItemModel(parent), FKind(kind), FTop(std::make_unique<TNode>())
{
  // Names as a person sorts them: "file 9" before "file 10", capitals among the small letters.
  FCollator.setNumericMode(true);
  FCollator.setCaseSensitivity(Qt::CaseInsensitive);
  // An empty model has nothing to fetch.
  FTop->Read = true;
}

TFolderModel::~TFolderModel() = default;

void TFolderModel::SetRoot(const QByteArray& path)
{
  // An empty path clears the model; any other path becomes its single top row.
  const QList<TTopRow> rows = path.isEmpty() ? QList<TTopRow>() : QList<TTopRow>{{path, QString()}};
  if (path != FRoot || rows != FTopRows)
    ResetTo(rows);
}

void TFolderModel::SetTopRows(const QList<TTopRow>& rows)
{
  if (rows != FTopRows)
    ResetTo(rows);
}

void TFolderModel::SetHiddenPaths(const QList<QByteArray>& paths)
{
  // Equal values return early, so the view's expansion and selection survive; any real change
  // rebuilds, since rows already read followed the old rules.
  if (paths == FHidden)
    return;
  FHidden = paths;
  ResetTo(FTopRows);
}

void TFolderModel::SetTreeFileSuffixes(const QStringList& suffixes)
{
  if (suffixes == FTreeSuffixes)
    return;
  FTreeSuffixes = suffixes;
  ResetTo(FTopRows);
}

bool TFolderModel::IsTreeFile(const QByteArray& name) const
{
  const QString shown = QFile::decodeName(name);
  return std::any_of(FTreeSuffixes.begin(), FTreeSuffixes.end(),
                     [&](const QString& s) { return shown.endsWith(s, Qt::CaseInsensitive); });
}

void TFolderModel::SetShowHidden(bool on)
{
  if (on == FShowHidden)
    return;
  FShowHidden = on;
  ResetTo(FTopRows);
}

void TFolderModel::Refresh()
{
  ResetTo(FTopRows);
}

void TFolderModel::ResetTo(const QList<TTopRow>& rows)
{
  beginResetModel();
  FTopRows = rows;
  // One top row gives its own path as root, several give "/", none give an empty root.
  FRoot = rows.size() == 1 ? rows.first().Path : rows.isEmpty() ? QByteArray() : QByteArrayLiteral("/");
  FTop = std::make_unique<TNode>();
  if (FKind == fmFolderTree) {
    FTop->Read = true;
    for (const TTopRow& r : rows) {
      auto top = std::make_unique<TNode>();
      top->Parent = FTop.get();
      top->Row = int(FTop->Children.size());
      top->Name = r.Path;
      top->Shown = !r.Shown.isEmpty() ? r.Shown
                   : r.Path == "/"    ? QStringLiteral("/")
                                      : QFile::decodeName(r.Path.mid(r.Path.lastIndexOf('/') + 1));
      FTop->Children.push_back(std::move(top));
    }
  } else {
    // The list's top is read from FRoot, and there is nothing to read when the root is empty.
    FTop->Read = FRoot.isEmpty();
  }
  endResetModel();
  // Fills the list's top at once; in the tree FTop is already read, so nothing is fetched until a
  // row is expanded.
  if (canFetchMore(QModelIndex()))
    fetchMore(QModelIndex());
}

TFolderModel::TNode* TFolderModel::NodeOf(const QModelIndex& index) const
{
  return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : FTop.get();
}

QModelIndex TFolderModel::IndexOf(const TNode* node, int column) const
{
  return node == FTop.get() ? QModelIndex() : createIndex(node->Row, column, node);
}

// Top rows of the tree hold full paths, so the recursion ends there; "/" plus "home" gives
// "/home", not "//home".
QByteArray TFolderModel::PathOf(const TNode* node) const
{
  if (node == FTop.get())
    return FKind == fmFileList ? FRoot : QByteArray();
  const QByteArray folder = PathOf(node->Parent);
  if (folder.isEmpty())
    return node->Name;
  return folder.endsWith('/') ? folder + node->Name : folder + '/' + node->Name;
}

// Whether the rows below `node` are the entries of its folder: the tree's rows, the list's top.
bool TFolderModel::ListsFolder(const TNode* node) const
{
  if (FKind == fmFileList)
    return node == FTop.get();
  return node != FTop.get() && node->Size < 0; // archives shown in the tree hold no rows
}

// Size, then shown name, then raw bytes gives every pair of distinct names a fixed order, so the
// lower_bound in Insert agrees with the sorts; folders (-1) come before files when sizes ascend.
bool TFolderModel::Less(const TNode& a, const TNode& b) const
{
  int c = 0;
  if (FSortColumn == fcSize)
    c = a.Size < b.Size ? -1 : a.Size > b.Size ? 1 : 0;
  if (c == 0)
    c = FCollator.compare(a.Shown, b.Shown);
  if (c == 0) // names that show alike, as undecodable ones may: still one order
    c = a.Name.compare(b.Name);
  return FSortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
}

TFolderModel::TNodes TFolderModel::ReadRows(const TNode* folder) const
{
  TNodes rows;
  const QByteArray path = PathOf(folder);
  for (const TDirEntry& e : ReadFolder(path, FShowHidden)) {
    const bool treeFile = FKind == fmFolderTree && !e.Folder && !e.Special && IsTreeFile(e.Name);
    // The tree keeps folders and tree files; the list keeps files, plus special entries only when
    // hidden ones are shown.
    if (FKind == fmFolderTree ? !e.Folder && !treeFile : e.Folder || (e.Special && !FShowHidden))
      continue;
    // FHidden holds full paths, joined the same way as PathOf.
    if (!FHidden.isEmpty() && FHidden.contains(path.endsWith('/') ? path + e.Name : path + '/' + e.Name))
      continue;
    auto row = std::make_unique<TNode>();
    row->Name = e.Name;
    row->Shown = QFile::decodeName(e.Name);
    if (!e.Folder && !e.Special)
      row->Size = e.Size;
    rows.push_back(std::move(row));
  }
  std::sort(rows.begin(), rows.end(), [this](const auto& a, const auto& b) { return Less(*a, *b); });
  return rows;
}

// Needs `rows` already in the current order, or lower_bound picks a wrong place.
void TFolderModel::Insert(TNode* folder, std::unique_ptr<TNode> row)
{
  TNodes& rows = folder->Children;
  const auto at =
    std::lower_bound(rows.begin(), rows.end(), row, [this](const auto& a, const auto& b) { return Less(*a, *b); });
  const int pos = int(at - rows.begin());
  beginInsertRows(IndexOf(folder), pos, pos);
  row->Parent = folder;
  rows.insert(at, std::move(row));
  Renumber(rows, size_t(pos));
  endInsertRows();
}

// With top rows "/" and "/media/usb", the path "/media/usb/a" starts at "/media/usb" and then
// looks for "a".
QModelIndex TFolderModel::Find(const QByteArray& path)
{
  // The top row that holds the path most closely: a file on a volume is found below the
  // volume's row, not below the root's.
  TNode* node = FKind == fmFileList ? FTop.get() : nullptr;
  QByteArray start = FKind == fmFileList ? FRoot : QByteArray();
  if (FKind == fmFolderTree)
    for (const auto& top : FTop->Children)
      if (IsNativeSubPath(top->Name, path) && top->Name.size() > start.size()) {
        node = top.get();
        start = top->Name;
      }
  if (!node || start.isEmpty() || !IsNativeSubPath(start, path))
    return QModelIndex();
  for (const QByteArray& name : path.mid(start.size()).split('/')) {
    if (name.isEmpty())
      continue;
    if (!ListsFolder(node))
      return QModelIndex();
    const bool fresh = !node->Read;
    fetchMore(IndexOf(node));
    const auto named = [&] {
      const auto it =
        std::find_if(node->Children.begin(), node->Children.end(), [&](const auto& c) { return c->Name == name; });
      return it == node->Children.end() ? nullptr : it->get();
    };
    TNode* child = named();
    // A folder read earlier may be out of date, so it is read once more; one just fetched is
    // already current.
    if (!child && !fresh) {
      Reread(IndexOf(node));
      child = named();
    }
    if (!child)
      return QModelIndex();
    node = child;
  }
  return IndexOf(node);
}

QByteArray TFolderModel::NativePath(const QModelIndex& index) const
{
  // An index of another model carries no TNode pointer, so it gives an empty path.
  return index.isValid() && index.model() == this ? PathOf(NodeOf(index)) : QByteArray();
}

void TFolderModel::Reread(const QModelIndex& index)
{
  TNode* folder = NodeOf(index);
  if (!ListsFolder(folder) || !folder->Read)
    return;
  TNodes fresh = ReadRows(folder);
  QHash<QByteArray, qint64> sizes;
  for (const auto& row : fresh)
    sizes.insert(row->Name, row->Size);
  // A row whose size changed goes and comes back, so that it takes its place in the order.
  TNodes& rows = folder->Children;
  QSet<QByteArray> kept;
  // Walks backwards, so removing row i leaves the unvisited rows where they were. A row stays only
  // with the same name and size; the other fresh rows are inserted in order afterwards.
  for (size_t i = rows.size(); i-- > 0;) {
    const auto it = sizes.constFind(rows[i]->Name);
    if (it != sizes.constEnd() && it.value() == rows[i]->Size) {
      kept.insert(rows[i]->Name);
      continue;
    }
    beginRemoveRows(IndexOf(folder), int(i), int(i));
    rows.erase(rows.begin() + std::ptrdiff_t(i));
    Renumber(rows, i);
    endRemoveRows();
  }
  for (auto& row : fresh)
    if (!kept.contains(row->Name))
      Insert(folder, std::move(row));
}

QModelIndex TFolderModel::index(int row, int column, const QModelIndex& parent) const
{
  if (!hasIndex(row, column, parent))
    return QModelIndex();
  // The child node is the internal pointer that NodeOf reads back.
  return createIndex(row, column, NodeOf(parent)->Children[size_t(row)].get());
}

QModelIndex TFolderModel::parent(const QModelIndex& child) const
{
  if (!child.isValid())
    return QModelIndex();
  return IndexOf(NodeOf(child)->Parent);
}

int TFolderModel::rowCount(const QModelIndex& parent) const
{
  return parent.column() > 0 ? 0 : int(NodeOf(parent)->Children.size());
}

int TFolderModel::columnCount(const QModelIndex&) const
{
  return fcColumns;
}

bool TFolderModel::hasChildren(const QModelIndex& parent) const
{
  const TNode* node = NodeOf(parent);
  if (parent.column() > 0 || !(node == FTop.get() || ListsFolder(node)))
    return false;
  return !node->Read || !node->Children.empty();
}

bool TFolderModel::canFetchMore(const QModelIndex& parent) const
{
  const TNode* node = NodeOf(parent);
  return ListsFolder(node) && !node->Read;
}

void TFolderModel::fetchMore(const QModelIndex& parent)
{
  TNode* folder = NodeOf(parent);
  if (!ListsFolder(folder) || folder->Read)
    return;
  TNodes rows = ReadRows(folder);
  // Marked read even when the folder turns out empty, so it is not read again.
  folder->Read = true;
  if (rows.empty())
    return;
  // ReadRows already sorted these, so they are appended as they come.
  beginInsertRows(IndexOf(folder), 0, int(rows.size()) - 1);
  for (auto& row : rows) {
    row->Parent = folder;
    folder->Children.push_back(std::move(row));
  }
  Renumber(folder->Children, 0);
  endInsertRows();
}

QVariant TFolderModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid())
    return QVariant();
  const TNode* node = NodeOf(index);
  const bool name = index.column() == fcName;
  switch (role) {
  case Qt::DisplayRole:
    if (name)
      return node->Shown;
    return node->Size < 0 ? QVariant() : QVariant(SizeText(node->Size));
  case Qt::DecorationRole:
    return name ? FIcon : QVariant();
  case Qt::TextAlignmentRole:
    return name ? QVariant() : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
  default:
    return QVariant();
  }
}

QVariant TFolderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QVariant();
  return section == fcName ? svTr("Name") : section == fcSize ? svTr("Size") : QVariant();
}

void TFolderModel::SortRows(TNode* folder)
{
  // Stable, and applied to every level below; folders not yet read have no rows to sort.
  std::stable_sort(folder->Children.begin(), folder->Children.end(),
                   [this](const auto& a, const auto& b) { return Less(*a, *b); });
  Renumber(folder->Children, 0);
  for (auto& row : folder->Children)
    SortRows(row.get());
}

void TFolderModel::sort(int column, Qt::SortOrder order)
{
  if (column < 0 || column >= fcColumns)
    return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Sorting moves nodes but never frees them, so each persistent index is rebuilt from its node's
  // new Row.
  const QModelIndexList before = persistentIndexList();
  FSortColumn = column;
  FSortOrder = order;
  SortRows(FTop.get());
  QModelIndexList after;
  for (const QModelIndex& idx : before)
    after.append(IndexOf(NodeOf(idx), idx.column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
