#pragma once
// The folder browser's view of the file system: the folder tree below a root folder, or the files
// of one folder. Rows keep the bytes of their names, so that a name that is no valid UTF-8 is
// listed (shown decoded, with replacement characters) and still addresses exactly that entry;
// QFileSystemModel reads through QDir, which leaves such names out.
// A folder is read when it is first opened, on the calling thread; Reread brings one up to date.

#include <QAbstractItemModel>
#include <QByteArray>
#include <QCollator>
#include <QList>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class TFolderModel : public QAbstractItemModel {
  Q_OBJECT
public:
  // fmFolderTree: the root folder is the single top row, with the folders below it.
  // fmFileList: the files of the root folder, as rows without children.
  enum TKind { fmFolderTree, fmFileList };
  enum TColumn { fcName, fcSize, fcColumns };

  explicit TFolderModel(TKind kind, QObject* parent = nullptr);
  ~TFolderModel() override;

  // One row at the top of a tree, a place to start from.
  struct TTopRow {
    QByteArray Path;
    QString Shown; // empty: the folder's name
    bool operator==(const TTopRow&) const = default;
  };

  // A new root forgets what was read; the same root keeps it.
  void SetRoot(const QByteArray& path);
  // A tree of several top rows (home, the root, volumes); the same rows keep what was read.
  void SetTopRows(const QList<TTopRow>& rows);
  QByteArray Root() const { return FRoot; }
  // Entries that are never listed (the mount points of pseudo file systems), by their paths.
  void SetHiddenPaths(const QList<QByteArray>& paths);
  // Files whose names end with one of `suffixes` (any case) are rows of the tree too, without
  // children: archives that are opened like folders.
  void SetTreeFileSuffixes(const QStringList& suffixes);
  QStringList TreeFileSuffixes() const { return FTreeSuffixes; }
  // Also names that start with "."; in the file list also devices, pipes, sockets and links to
  // nothing.
  void SetShowHidden(bool on);
  // The decoration of every name (the window's folder or file icon).
  void SetIcon(const QVariant& icon) { FIcon = icon; }
  // Forgets what was read, so that every folder is read again when it is opened.
  void Refresh();
  // The row of the clean absolute `path` at or below the root (below the top row that holds it
  // most closely), reading the folders on the way; a name missing from a folder read earlier has
  // that folder read again. Invalid when not there.
  QModelIndex Find(const QByteArray& path);
  QByteArray NativePath(const QModelIndex& index) const;
  // Reads the folder of `index` again when it was read: rows of entries that went are removed,
  // new entries get rows, and the rows of the others keep what was read below them.
  void Reread(const QModelIndex& index);

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
  struct TNode;
  using TNodes = std::vector<std::unique_ptr<TNode>>;

  TNode* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOf(const TNode* node, int column = fcName) const;
  QByteArray PathOf(const TNode* node) const;
  bool ListsFolder(const TNode* node) const;
  bool IsTreeFile(const QByteArray& name) const;
  TNodes ReadRows(const TNode* folder) const;
  void Insert(TNode* folder, std::unique_ptr<TNode> row);
  bool Less(const TNode& a, const TNode& b) const;
  void SortRows(TNode* folder);
  static void Renumber(TNodes& rows, size_t from);
  void ResetTo(const QList<TTopRow>& rows);

  const TKind FKind;
  QByteArray FRoot;
  QList<TTopRow> FTopRows;
  QList<QByteArray> FHidden;
  QStringList FTreeSuffixes;
  std::unique_ptr<TNode> FTop; // above the tree's top row; the list's folder
  bool FShowHidden = false;
  QVariant FIcon;
  int FSortColumn = fcName;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;
  QCollator FCollator;
};
