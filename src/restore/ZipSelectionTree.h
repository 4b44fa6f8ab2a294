#pragma once
// The folders of a zip listing as a tree with three-state marks, and the rules by which the
// marks and the selection of the listing's entries follow each other. Pure: no window, no
// files; the zip page's tree model and svrestore-cli show it.
//
// A folder whose members are not grouped in the archive gets several folder entries in the
// listing; the tree keeps one node for it, which holds the files of all of them.

#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

class TFileTransferList;

class TZipSelectionTree {
public:
  enum TMark { mkNone = 0, mkAll = 1, mkPart = 2 };
  // Above this many folders the counts are not computed and a node with sub-folders cannot be
  // toggled as a whole: only the lowest branches can.
  static constexpr int kMaxCountedFolders = 5000;

  // `emptyDirs`: empty folders are restored, so a folder is created even with no file selected.
  TZipSelectionTree(TFileTransferList& list, bool emptyDirs);

  int NodeCount() const { return int(FNodes.size()); }
  // Node 0 is the root; -1 when the listing has no root entry.
  int Root() const { return FNodes.empty() ? -1 : 0; }
  int Parent(int node) const { return FNodes[size_t(node)].Parent; }
  const std::vector<int>& Children(int node) const { return FNodes[size_t(node)].Children; }
  // The name, with counts "name (own+below)", or "name (own)" for a folder without sub-folders.
  QString Text(int node) const;
  TMark Mark(int node) const { return FNodes[size_t(node)].Mark; }
  // The file entries of the node, in listing order.
  const std::vector<int>& Files(int node) const { return FNodes[size_t(node)].Files; }
  // The node a listing entry belongs to (a folder or a file entry), or -1.
  int NodeOf(int entry) const;
  // The path of the node relative to the root, "/" separated; "" for the root.
  QString Path(int node) const;
  bool ShowCounts() const { return FShowCounts; }

  // Selects or deselects one file entry and recomputes its node and the nodes above it.
  void SetFileSelected(int entry, bool selected);
  void ToggleFile(int entry) { SetFileSelected(entry, !IsSelected(entry)); }
  // A node not marked mkAll selects itself and everything below; one marked mkAll deselects
  // all of it. False (nothing changes) for a node with sub-folders above kMaxCountedFolders.
  bool ToggleNode(int node);
  // Every file and folder entry and every node.
  void SelectAll(bool selected);

  // Selected file entries and the sum of their uncompressed sizes.
  int SelectedCount() const;
  int64_t SelectedSize() const;
  // "No files selected!", "1 file selected" or "%u files selected", then " (size)".
  QString CountText() const;

private:
  struct TNode {
    QString Name;
    int Parent = -1;
    std::vector<int> Children;
    QHash<QString, int> ByName; // case-folded name -> child
    std::vector<int> Dirs;      // the folder entries of the listing for this node
    std::vector<int> Files;     // the file entries
    int Below = 0;              // files in all nodes below
    TMark Mark = mkAll;
  };
  bool IsSelected(int entry) const;
  int Child(int node, const QString& name);
  void SetMark(int node, TMark mark);
  void Recompute(int node);
  void RecomputeUpwards(int node);
  void SetBranch(int node, bool selected);

  TFileTransferList& FList;
  bool FEmptyDirs;
  bool FShowCounts = true;
  std::vector<TNode> FNodes;
  std::vector<int> FNodeOf; // per listing entry
};
