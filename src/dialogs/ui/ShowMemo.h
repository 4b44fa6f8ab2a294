#pragma once
// The text and log viewer: a text file in a read-only window with a fixed-pitch font, with
// searching, jumps between the sections and the errors of a log (found by marker texts given by
// the caller), printing, deleting text or the file, a choice of code page, reload and open.

#include "dialogs/DialogPlacement.h"
#include "dialogs/PrintLayout.h"
#include "dialogs/TextStore.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QThread;
class QToolButton;
class TTextView;

// The buttons a caller can offer, as a bit set.
enum TViewerButtons {
  vbOpen = 1,      // "Open" and "Update"
  vbDelete = 2,
  vbPrint = 4,
  vbSearch = 8,
  vbSections = 16,
  vbErrors = 32,
  vbFont = 64,
  vbCodePage = 128,
  vbAll = 255,
};

struct TTextViewRequest {
  QString Title;
  QString FileName;
  QString PrevSectionHint, NextSectionHint, SectionMarker;
  QString PrevErrorHint, NextErrorHint, ErrorMarker;
  QString Filter;                   // of the open dialog: "Log files|*.log|all|*.*"
  QPoint Pos = kNoPosition;         // where the window goes unless the settings placed it
  int Line = 0;                     // 1-based line to show; 0 or beyond the end: the last line
  bool Modal = false;
  int Buttons = vbAll;
  TPrinterSettings* Printer = nullptr; // the caller's; the printer chosen for printing is kept in it
  int CodePage = cpAutomatic;
  QString IniName;                  // settings file with the viewer's section "View"
};

class TShowTextDialog;

// The search dialog of the viewer: text, whole word, case, direction.
class TFindDialog : public QDialog {
  Q_OBJECT
public:
  explicit TFindDialog(TShowTextDialog* viewer);
  QLineEdit* edFind;
  QCheckBox* cbWholeWord;
  QCheckBox* cbMatchCase;
  QRadioButton* rbUp;
  QRadioButton* rbDown;
  QPushButton* btFindNext;
protected:
  void keyPressEvent(QKeyEvent* event) override;
private:
  TShowTextDialog* FViewer;
};

class TShowTextDialog : public QDialog {
  Q_OBJECT
public:
  explicit TShowTextDialog(QWidget* parent = nullptr);
  // Writes the section "View" when the settings file exists.
  ~TShowTextDialog() override;

  // Remembers the settings file when it exists and applies its section "View".
  void LoadViewSettings(const QString& iniName);
  void Execute(const TTextViewRequest& request);
  // Reloads the file when the window is visible.
  void ReloadText();
  // Whether the file is still being read or shown (that happens in the background).
  bool IsLoading() const { return FLoading; }
  // Prints `lines` with the page header of the viewer; false when the printer could not start.
  bool PrintLines(QPrinter& printer, const QStringList& lines);

  // Searches with the find dialog's options; `reverse` goes the other way (Shift+F3).
  void FindNext(bool reverse = false);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Reads the file and indexes its lines on a thread of its own, so that the window stays
  // responsive with a large log.
  void LoadText();
  void TextRead(quint64 generation, TTextFileBytes file, TTextStore store);
  void StopLoading();
  void SetCaption();
  void UpdateStatus();
  void JumpTo(const QString& marker, bool down, const QString& noMoreText);
  void DeleteSelection();
  void DeleteFile();
  void ApplyFont(const QFont& font);

  void btOpenClick();
  void btFontClick();
  void btCodePageClick();
  void btPrintClick();
  void btDeleteClick();
  void btSearchClick();

  QToolButton* btOpen;
  QToolButton* btUpdate;
  QToolButton* btFont;
  QToolButton* btCodePage;
  QToolButton* btPrint;
  QToolButton* btDelete;
  QToolButton* btSearch;
  QToolButton* btPrevSection;
  QToolButton* btNextSection;
  QToolButton* btPrevError;
  QToolButton* btNextError;
  QPushButton* btClose;
  TTextView* edText;
  QLabel* lbLine;
  QLabel* lbMessage;
  TFindDialog* FFind = nullptr;

  QString TextName;
  QString FTitle;
  QString FFilter;
  QString SectText, ErrText;
  int LPos = 0;
  bool FModal = false;
  int FCodePage = cpAutomatic;
  bool FCodePageChosen = false;
  QString FIniName;
  bool PosFromIni = false;
  TPrinterSettings* FPrinter = nullptr;
  TPrinterSettings FOwnPrinter;
  bool FLoaded = false; // the text area holds the file (not an error line)
  bool FLoading = false;
  TFileStamp FStamp;       // of the file as it was read
  quint64 FGeneration = 0; // of the latest load; the results of older ones are dropped
  QPointer<QThread> FReader;
  bool FPrinting = false;
};

// Shows a text file in the viewer: a non-modal viewer is created once and reused by the next
// call; a modal one is freed when it closes. `parent` should be the program's main window.
void ShowTextFile(QWidget* parent, const TTextViewRequest& request);
// The open dialog's filter of a filter text "Description|*.ext|…".
QString FileDialogFilter(const QString& filter);
