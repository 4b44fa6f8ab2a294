#pragma once
// The main window of SvRestore: the directory page (a backup folder, its files, or the folders
// of scheduled runs), the zip page, and the control panel below both. The settings, the command
// line and the rules of modes and controls live in the headless classes of this folder; the
// window shows them and forwards what the user does.

#include "foundation/ui/SvMainForm.h"
#include "restore/RestoreCmdLine.h"
#include "restore/RestoreModes.h"
#include "restore/RestorePaths.h"
#include "restore/RestoreRunThread.h"
#include "restore/RestoreSelection.h"
#include "restore/RestoreSettings.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QDateEdit;
class TFolderModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QTreeView;
class QTreeWidget;
class TFileListModel;
class TSelectionScan;
class TShellDirDialog;
class TStatusWindow;

class TRestoreMainForm : public TSvMainForm {
  Q_OBJECT
public:
  // `args`: the command line without the program.
  explicit TRestoreMainForm(const QStringList& args = ProgramArguments());
  ~TRestoreMainForm() override;

  bool ZipPage() const { return FZipPage; }
  int RMode() const { return FRMode; }
  // The folder of the directory page (a path inside a zip archive included).
  const QString& Source() const { return FSource; }
  // The private folder for files opened for viewing; empty when it could not be created.
  QString ViewingFolder() const;
  // A restore (or a file being opened for viewing) is under way.
  bool Restoring() const;

protected:
  void ReadSettings(const TMemIniFile& ini) override;
  void WriteSettings(TMemIniFile& ini) override;
  QString HelpTopic() const override;
  QSize DefaultSize() const override { return QSize(980, 660); }
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Building the window.
  QWidget* BuildDirPage();
  QWidget* BuildFilesPage();
  QWidget* BuildDirsPage();
  QWidget* BuildSchedPage();
  QWidget* BuildZipPage();
  QWidget* BuildControlPanel();
  void BuildActions();
  void ShowSettings();

  // State shown.
  void ApplyView();
  void UpdateCaption();
  void UpdateFilterDescriptions();
  void ApplySplit();

  // Directory page.
  void SetMode(int mode);
  void NavigateTo(const QString& path);
  void ShowFolder(const QString& path);
  void SelectInTree(const QString& path);
  void ScrollTreeTo(const QModelIndex& index);
  void PreselectFiles();
  void tvFoldersCurrentChanged(const QModelIndex& current);
  void lvFilesDoubleClicked(const QModelIndex& index);
  void edFolderActivated(int index);
  void edFolderTextChanged(const QString& text);
  void FileDirectoryLoaded(const QString& dir);
  void ZipUnpackToggled();
  void btFilterClick();
  // "Preview": the selection of the current mode on a thread of its own, then the preview.
  void btPreviewClick();
  void PreviewScanned();
  TSelectionOptions SelectionOptions() const;

  // Pages and the control panel.
  void SetZipPage(bool on);
  void SelectZipArchive(bool dirMode);
  void rbZipModeClicked(bool dirMode);
  void btTargetClick();
  void btTimeCompareClick();
  void btLogClick();
  void btAssocClick();
  void SelectAllClick();
  void DeselectAllClick();
  void ReloadClick();

  // The restore run: started and stopped by "Restore", on a thread of its own; its questions
  // are shown window-modal and answered when the user has answered them.
  void btRestoreClick();
  void btPauseClick();
  TRestoreRunOptions RunOptions() const;
  void StartRun(const TRestoreRunOptions& options, bool forViewing);
  void StopRun();
  void SetRunning(bool on);
  void RunAsked(const TRestoreRunThread::TAsked& asked);
  void RunQuestionClosed();
  void RunDisplay(const TRestoreRunThread::TShown& shown);
  void RunFinished();
  // The run's error boxes one after another, then the final report.
  void ShowNextRunMessage();
  void ShowRunReport();
  void CloseQuestionAnswered(bool stop);
  // "Open selected file" and a double click on a file.
  void btOpenFileClick();
  QString SelectedFileName() const;
  void UpdateOpenFile();
  void OpenViewedFile(const TRestoreReport& report);

  // Settings read at start and written at close; the controls hold them in between.
  TRestoreSettings FSet;
  QString FFilterError;
  TRestoreStart FStart;
  std::unique_ptr<QTemporaryDir> FViewDir;
  QString FViewError;

  bool FZipPage = false;
  int FRMode = rmDirs;
  QString FSource;
  bool FSourceInZip = false;
  QStringList FFileList; // names still to be selected once the file list has read the folder
  bool FNavigating = false;
  double FListShare = 0; // of the zip page's file list in its panel, once known
  TShellDirDialog* FDirDialog = nullptr;
  TStatusWindow* FStatus;
  // The run, its question or error box on screen, and what waits to be shown after the run.
  std::unique_ptr<TRestoreRunThread> FRun;
  bool FRunActive = false; // from the start until the window has taken the run's end
  bool FRunForViewing = false;
  bool FCloseAfterRun = false;  // the user chose to stop the run and close the window
  QPointer<QDialog> FRunDialog; // a question of the run, or one of its error boxes
  QPointer<QDialog> FCloseQuestion;
  QStringList FRunErrors; // error boxes still to show
  int FErrorsShown = 0;   // errors of the run shown at once, in error boxes
  bool FReportDue = false;
  QList<QPointer<QWidget>> FRunLocked; // controls disabled while the run is under way
  // Destroyed before the status window, whose progress state a running scan writes.
  std::unique_ptr<TSelectionScan> FScan;
  // What the preview under way was started with; the controls may change during the scan.
  struct TPreviewRun {
    bool Schedule = false;
    bool NewestFirst = false; // include mode of security copies
    QDate UpTo;               // include mode: the day named in the summary
    bool ShowEmpty = false;   // "Restore empty subdirectories"
    QString Source;
    QPushButton* Button = nullptr;
  } FPreviewRun;

  // Directory page.
  QStackedWidget* pgMain;
  QSplitter* spDir;
  QTreeView* tvFolders;
  TFolderModel* FDirModel;
  QGroupBox* gbSource;
  QRadioButton* rbDirs;
  QRadioButton* rbFiles;
  QRadioButton* rbSched;
  QButtonGroup* FModeGroup;
  QPushButton* btZipMode;
  QComboBox* edFolder;
  QStackedWidget* pgModes;
  QStackedWidget* pgFileList;
  QTreeView* lvFiles;
  TFileListModel* FFileModel;
  QLabel* laInZip;
  // Whole directory.
  QLineEdit* edFilter;
  QPushButton* btFilter;
  QLabel* laRegular;
  QCheckBox* cbSubdirs;
  QCheckBox* cbEmptyDirs;
  QPushButton* btPreview;
  QGroupBox* gbBakCopies;
  QLineEdit* edtBakSuffix;
  QPushButton* btBakDefault;
  QRadioButton* rbBakIgnore;
  QRadioButton* rbBakExclude;
  QRadioButton* rbBakInclude;
  QButtonGroup* FBakGroup;
  QDateEdit* dtpBakDate;
  QPushButton* btBakToday;
  // Files from schedule.
  QDateEdit* dtpRest;
  QPushButton* btRestToday;
  QLineEdit* edDirFilter;
  QLineEdit* edDriveId;
  QLineEdit* edFilter2;
  QPushButton* btFilter2;
  QLabel* laRegular2;
  QPushButton* btPreview2;
  // Below the sub-pages.
  QWidget* pnUncompress;
  QCheckBox* GzUnPackCB;
  QCheckBox* ZipUnpackCB;
  QPushButton* btDeselectAll;
  QPushButton* btSelectAll;
  QPushButton* btOpenFile;
  QPushButton* btAssoc;

  // Zip page.
  QRadioButton* rbSingleZip;
  QRadioButton* rbDirZip;
  QComboBox* cbZipArchive;
  QToolButton* btSelectZip;
  QPushButton* btDirMode;
  QSplitter* spZip;
  QTreeWidget* tvZip;
  QTreeWidget* lvZip;
  QLabel* laZipInfo;
  QPushButton* btRootDirs;
  QPushButton* btAllDirs;
  QPushButton* btReload;
  QPushButton* btZipSelectAll;
  QPushButton* btZipDeselectAll;
  QPushButton* btZipOpen;
  QLabel* laZipCount;

  // Control panel.
  QComboBox* cbTarget;
  QToolButton* btTarget;
  QRadioButton* rbAlways;
  QRadioButton* rbNever;
  QRadioButton* rbOlder;
  QToolButton* btTimeCompare;
  QCheckBox* cbProtected;
  QCheckBox* cbResArchive;
  QCheckBox* cbCreationTime;
  QPushButton* btRestore;
  QLabel* laFile;
  QLabel* laCount;
  QToolButton* btPause;
  QProgressBar* pbProgress;
  QPushButton* btLog;
  QPushButton* btHelp;
  QPushButton* btInfo;
  QPushButton* btQuit;
};
