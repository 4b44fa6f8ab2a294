#pragma once
// What the preview dialog shows of a selection: typed lines (folder headers, excluded entries,
// files), which of them are visible under "Show directories", the texts of their columns, the
// summary below the list and the dialog's search. No window: the dialog is a view over this.
//
// Lines are records, not texts to be cut at "|": a "|" in a file name stays in the name column.

#include "restore/RestoreSelection.h"

#include <QLocale>
#include <QString>

#include <vector>

enum TPreviewKind { plHeader, plExcluded, plFile };

// A line keeps values; their texts are made when a row is shown or searched, so that a preview
// of 100,000 files formats only what is on the screen.
struct TPreviewLine {
  TPreviewKind Kind = plFile;
  QString Name;   // header: the folder text ("./" and the relative folder); else the name
  TFileTime Time; // files: last write of the stored file
  int64_t Size = 0;
  int Count = 0; // header: the file lines that belong to it
};

// The options of the dialog.
struct TPreviewOptions {
  bool Exclude = false;  // excluded entries are labelled "not excluded"
  bool NotEmpty = false; // start with "Only not empty"
  bool NoDirSel = false; // no choice of the directory display; "Only not empty"
  bool ShowCrTm = false; // the second column is the creation time
};

// "Show directories".
enum TDirDisplay { ddAll, ddSelected, ddNotEmpty };

class TPreviewModel {
public:
  explicit TPreviewModel(const TPreviewOptions& options = {}, const QLocale& locale = QLocale());

  // A header; the file lines added after it count for it.
  void AddHeader(const QString& folder);
  void AddExcluded(const QString& name);
  void AddFile(const QString& name, const TFileTime& time, int64_t size);

  const TPreviewOptions& Options() const { return FOptions; }
  const std::vector<TPreviewLine>& Lines() const { return FLines; }

  // "Only selected" unless the options ask for "Only not empty".
  TDirDisplay DirDisplay() const { return FDisplay; }
  void SetDirDisplay(TDirDisplay display);
  // The lines shown, as indexes into Lines().
  const std::vector<int>& Visible() const;
  int VisibleCount() const { return int(Visible().size()); }
  const TPreviewLine& VisibleLine(int row) const { return FLines[size_t(Visible()[size_t(row)])]; }
  // Column 0 the name, 1 the date in the locale's short date and time (a header: its file
  // count; an excluded entry: "excluded" or "not excluded"), 2 the size in binary units.
  QString ColumnText(int row, int column) const;

  // The visible row of the first line that matches `text`, or -1. A text without "*" and "?" is
  // looked for anywhere in a line ("doc" as "*doc*"). A line matches with its name, or with its
  // whole text: its kind ("*", "#" or a blank) followed by its columns joined by "|". Find starts
  // at the top, FindNext after the last hit; once nothing more matches, FindNext stays at -1
  // until Find.
  int Find(const QString& text);
  int FindNext(const QString& text);

private:
  // Lines are added by the thousand; the visible list is made once they are asked for.
  void Changed();
  QString FileDate(const TPreviewLine& line) const;
  QString SearchText(const TPreviewLine& line) const;
  int Search(const QString& text, int from);

  TPreviewOptions FOptions;
  QLocale FLocale;
  TDirDisplay FDisplay;
  std::vector<TPreviewLine> FLines;
  int FHeader = -1; // the header that file lines count for
  mutable std::vector<int> FVisible;
  mutable bool FVisibleValid = false;
  int FFindIndex = 0; // the row where the next search continues; -1 when exhausted
};

// The lines of a selection. Whole directory: one header per folder of the source tree; include
// mode sorts the files of each folder newest first. Schedule (`grouped`): a header whenever the
// folder of the next restored name differs from the one before, so a folder can head several
// groups.
TPreviewModel PreviewOfSelection(const TRestoreSelection& selection, bool grouped, bool newestFirst,
                                 const TPreviewOptions& options, const QLocale& locale = QLocale());

// "No files", "1 file totaling %s" or "%u files totaling %s"; with `upTo` valid followed by
// " (≤ date)".
QString PreviewSummary(const TRestoreSelection& selection, const QDate& upTo, const QLocale& locale = QLocale());

// A count as the restore program words it: the `zero` text for 0, `one` for 1, else `many` (a
// pattern with "%u") with the number, grouped in thousands above 9999.
QString CountText(int64_t n, const char* zero, const char* one, const char* many, const QLocale& locale = QLocale());
