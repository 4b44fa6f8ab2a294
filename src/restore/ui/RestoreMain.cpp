/*
 * Builds and drives the restore main window. The constructor assembles the directory page, the zip
 * page and the control panel, creates the background selection scan and the private viewing
 * folder, then merges the saved settings with the command line into FStart, which ShowSettings
 * puts into the controls. Navigation goes through NavigateTo, which picks a folder, shows it with
 * ShowFolder and mirrors it in the folder tree. ShowFolder records FSource and FSourceInZip, which
 * ApplyView reads to decide what is visible. A preview runs in two halves: btPreviewClick
 * snapshots the options and starts the scan, and PreviewScanned, reached when the scan ends,
 * reports the outcome or opens the preview dialog.
 */
#include "restore/ui/RestoreMain.h"

#include "dialogs/FolderModel.h"
#include "dialogs/ui/ShellDirDlg.h"
#include "dialogs/ui/ShowMemo.h"
#include "dialogs/ui/ShowMessageDlg.h"
#include "dialogs/ui/StatusWindow.h"
#include "filters/ui/FilterDlg.h"
#include "foundation/LangUtils.h"
#include "foundation/UserFolders.h"
#include "foundation/ui/HistoryCombo.h"
#include "restore/FileAssociation.h"
#include "restore/PreviewModel.h"
#include "restore/SelectionScan.h"
#include "restore/ui/FileListModel.h"
#include "restore/ui/PreviewDlg.h"
#include "restore/ui/RestoreWidgets.h"
#include "restore/ui/TimeCompareDlg.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

TRestoreMainForm::TRestoreMainForm(const QStringList& args) : TSvMainForm(args, RestoreKeywords(), false)
{
  setObjectName(QStringLiteral("RestoreMainForm"));
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  pgMain = Named(new QStackedWidget(central), "pgMain");
  pgMain->addWidget(BuildDirPage());
  pgMain->addWidget(BuildZipPage());
  layout->addWidget(pgMain, 1);
  layout->addWidget(BuildControlPanel());
  setCentralWidget(central);
  BuildActions();
  FStatus = new TStatusWindow(this);
  // The scan is handed the status window's progress object, so FStatus has to exist before the
  // scan is made.
  FScan = std::make_unique<TSelectionScan>(FStatus->Progress());
  // Every end of a scan arrives here; PreviewScanned itself sorts out cancel, failure and empty
  // results.
  connect(FScan.get(), &TSelectionScan::Finished, this, [this] { PreviewScanned(); });

  // The lines below read FSet, so they come after FormCreate.
  FormCreate();

  // Files opened for viewing go into a folder of our own, readable by this user only, so that
  // other users cannot read restored data or plant files under a name we will open.
  FViewDir = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("SvRest-XXXXXX")));
  // On failure the reason is kept for the Open button's tooltip, and the null FViewDir is what
  // ViewingFolder and ShowSettings take to mean that files cannot be viewed.
  if (!FViewDir->isValid()) {
    FViewError = FViewDir->errorString();
    FViewDir.reset();
  }

  // The saved mode, source and archive are the defaults that the command line may override; the
  // current directory is passed along with them.
  TRestoreStart saved;
  saved.RMode = FSet.RMode;
  saved.Source = FSet.Source;
  saved.ZipArchive = FSet.LastZipArchive;
  FStart = EvaluateRestoreCommandLine(CommandLine(), saved, QDir::currentPath());
  ShowSettings();
}

TRestoreMainForm::~TRestoreMainForm() = default;

QString TRestoreMainForm::ViewingFolder() const
{
  // Also empty after the window has closed, because closeEvent resets FViewDir.
  return FViewDir ? FViewDir->path() : QString();
}

// ---------------------------------------------------------------------------------------------
// Settings

void TRestoreMainForm::ReadSettings(const TMemIniFile& ini)
{
  // Defaults are set first, and ReadRestoreSettings then reads into this same struct; the user's
  // start folder and today's date seed the defaults.
  FSet = DefaultRestoreSettings(StartFolder(Suite().UserPath, HomeFolder()), QDate::currentDate());
  // A non-empty result describes a filter that could not be used; ShowSettings turns it into a
  // start warning.
  FFilterError = ReadRestoreSettings(ini, FSet);
}

void TRestoreMainForm::ShowSettings()
{
  cbProtected->setChecked(FSet.ReadProtected);
  cbResArchive->setChecked(FSet.ArchiveBit);
  GzUnPackCB->setChecked(FSet.GzUnpack);
  {
    // Blocked so that no handler connected to the box runs before the mode and the source are set
    // further down.
    const QSignalBlocker block(ZipUnpackCB);
    ZipUnpackCB->setChecked(FSet.ZipUnpack);
  }
  cbCreationTime->setChecked(FSet.CreationTime);
  cbSubdirs->setChecked(FSet.SubDirs);
  cbEmptyDirs->setChecked(FSet.EmptyDirs);
  edtBakSuffix->setText(FSet.BakSuffix);
  dtpBakDate->setDate(FSet.BakDate);
  dtpRest->setDate(FSet.RestoreDate);
  edDirFilter->setText(FSet.SubDirMask);
  edDriveId->setText(FSet.DriveId);
  // The stored BakMode is used as a button id of FBakGroup, the same id that WriteSettings stores
  // from checkedId().
  FBakGroup->button(FSet.BakMode)->setChecked(true);
  rbDirZip->setChecked(FSet.ZipDirMode);
  rbSingleZip->setChecked(!FSet.ZipDirMode);

  SetFilterDialogIni(SettingsFiles().IniName, kFilterDialogSection);
  UpdateFilterDescriptions();

  // The target loses its trailing slash and is added to the history before the list is filled, so
  // the current target is among the entries.
  const QString target = WithoutSlash(FSet.Target);
  FSet.TargetHistory.Add(target);
  ShowHistory(cbTarget, FSet.TargetHistory);
  cbTarget->setEditText(target);
  ShowHistory(cbZipArchive, FSet.ZipHistory);
  cbZipArchive->setEditText(FStart.ZipArchive);
  {
    // Blocked so that refilling the list does not run its text-change handling before the folder
    // is known.
    const QSignalBlocker block(edFolder);
    ShowHistory(edFolder, FSet.SourceHistory);
  }

  laFile->clear();
  laCount->clear();
  // Without a viewing folder the Open button is disabled and its tooltip carries the error instead
  // of the usual hint.
  if (FViewDir) {
    btOpenFile->setToolTip(svTr("Open the selected file with its program (or double-click it)"));
    UpdateOpenFile();
  } else {
    btOpenFile->setEnabled(false);
    btOpenFile->setToolTip(SvFormat("The private folder for viewing files could not be created: %s", {FViewError}));
  }

  // A source inside a zip archive may not keep every mode; AcceptedMode picks one that fits, just
  // as SetMode does.
  FRMode = AcceptedMode(FStart.RMode, SplitZipPath(FStart.Source).InsideZip());
  FModeGroup->button(FRMode)->setChecked(true);
  // Set before NavigateTo, because ShowFolder tries to preselect these names as soon as the folder
  // is shown.
  FFileList = FStart.FileList;
  // A folder that is missing now (a backup drive not plugged in) stays the saved source until
  // the user goes elsewhere; the page meanwhile shows its nearest existing parent.
  FSet.Source = FStart.Source;
  NavigateTo(FStart.Source);

  // Chosen last, so that the ApplyView it triggers sees the final mode and source.
  SetZipPage(FStart.ZipMode);

  // One after another once the window is up: the filter that could not be used, the files of
  // the command line that are missing, then the archive to choose.
  if (!FFilterError.isEmpty())
    AddStartWarning(FFilterError);
  // Each missing file becomes one line, and all of them are shown together in a single warning.
  QStringList missing;
  for (const QString& file : std::as_const(FStart.Missing))
    missing << SvFormat("File \"%s\" not found!", {QDir::toNativeSeparators(file)});
  if (!missing.isEmpty())
    AddStartWarning(missing.join(QLatin1Char('\n')));
  // An archive field that names no archive asks for one as soon as the window is up.
  if (FZipPage && FirstMatchingFile(FStart.ZipArchive).isEmpty())
    AddStartStep([this] { SelectZipArchive(FSet.ZipDirMode); });
}

void TRestoreMainForm::WriteSettings(TMemIniFile& ini)
{
  // Only the controls are copied back here; the source, the histories and the zip mode in FSet are
  // kept up to date while the user works.
  FSet.Target = cbTarget->currentText();
  FSet.RMode = FRMode;
  FSet.ReadProtected = cbProtected->isChecked();
  FSet.ArchiveBit = cbResArchive->isChecked();
  FSet.GzUnpack = GzUnPackCB->isChecked();
  FSet.ZipUnpack = ZipUnpackCB->isChecked();
  FSet.CreationTime = cbCreationTime->isChecked();
  FSet.SubDirs = cbSubdirs->isChecked();
  FSet.EmptyDirs = cbEmptyDirs->isChecked();
  // checkedId() gives -1 when no button is checked, and that value is stored as it is.
  FSet.BakMode = FBakGroup->checkedId();
  FSet.BakSuffix = edtBakSuffix->text();
  FSet.BakDate = dtpBakDate->date();
  FSet.RestoreDate = dtpRest->date();
  FSet.SubDirMask = edDirFilter->text();
  FSet.DriveId = edDriveId->text();
  FSet.LastZipArchive = cbZipArchive->currentText();
  WriteRestoreSettings(ini, FSet);
}

// ---------------------------------------------------------------------------------------------
// State shown

void TRestoreMainForm::ApplyView()
{
  // The visibility rules live in RestoreView; this gathers their input from the state and the
  // controls, then applies the result.
  TRestoreViewInput in;
  in.ZipPage = FZipPage;
  in.Mode = FRMode;
  in.FolderInZip = FSourceInZip;
  // Uses the text as typed, which can differ from FSource until the user activates it.
  in.TypedInZip = SplitZipPath(edFolder->currentText()).InsideZip();
  in.ZipUnpack = ZipUnpackCB->isChecked();
  in.BakMode = FBakGroup->checkedId();
  const TRestoreView v = RestoreView(in);

  pgModes->setCurrentIndex(v.SubPage);
  btOpenFile->setVisible(v.FileButtons);
  btSelectAll->setVisible(v.FileButtons);
  btDeselectAll->setVisible(v.FileButtons);
  // The zip page restores through its own list, which this version does not have yet.
  if (FZipPage && !Restoring())
    MakeUnavailable(btRestore, svTr("Start restoring files"));
  else if (!Restoring()) {
    btRestore->setEnabled(true);
    btRestore->setToolTip(svTr("Start restoring files"));
  }
  pnUncompress->setVisible(v.Uncompress);
  cbCreationTime->setVisible(v.CreationTime);
  cbSubdirs->setVisible(v.SubdirControls);
  gbBakCopies->setVisible(v.SubdirControls);
  edtBakSuffix->setEnabled(v.BakSuffix);
  btBakDefault->setEnabled(v.BakSuffix);
  dtpBakDate->setEnabled(v.BakDate);
  btBakToday->setEnabled(v.BakDate);

  // With archives shown as folders, the tree lists .zip files as nodes and the file list treats
  // them likewise; otherwise both show them as plain files.
  FDirModel->SetTreeFileSuffixes(v.ZipAsFolders ? QStringList{QStringLiteral(".zip")} : QStringList());
  FFileModel->SetZipAsFolders(v.ZipAsFolders);
  // Inside an archive, the explanatory label takes the place of the file list.
  pgFileList->setCurrentWidget(FSourceInZip ? static_cast<QWidget*>(laInZip) : lvFiles);
}

void TRestoreMainForm::UpdateCaption()
{
  setWindowTitle(RestoreCaption(FZipPage, Suite().Info.Version));
}

void TRestoreMainForm::UpdateFilterDescriptions()
{
  const QString text = FilterDescription(FSet.FileFilter);
  // The regular-expression mark is shown only while the filter is on and is regular.
  const bool regular = FSet.FileFilter.Mode() != fmOff && FSet.FileFilter.Regular();
  edFilter->setText(text);
  edFilter2->setText(text);
  laRegular->setVisible(regular);
  laRegular2->setVisible(regular);
}

void TRestoreMainForm::ApplySplit()
{
  // Skipped while hidden, because the sizes are then not real and FListShare would be fixed from
  // them.
  if (!spZip->isVisible())
    return;
  const QList<int> sizes = spZip->sizes();
  // The panel is the sum of both parts; for example, sizes 600 and 300 give 900.
  const int panel = sizes.value(0) + sizes.value(1);
  if (panel <= 0)
    return;
  // The stored width is checked once; afterwards the list keeps its share of the panel when
  // the window changes size.
  if (FListShare <= 0)
    FListShare = double(SplitListWidth(FSet.Split, panel)) / panel;
  const int list = qRound(FListShare * panel);
  // Sizes that are already right are left alone, so a resize that changes nothing sets nothing.
  if (sizes.value(1) != list)
    spZip->setSizes({panel - list, list});
}

QString TRestoreMainForm::HelpTopic() const
{
  return RestoreHelpTopic(FZipPage);
}

// ---------------------------------------------------------------------------------------------
// Directory page

void TRestoreMainForm::SetMode(int mode)
{
  // A source inside a zip archive can refuse the requested mode; the radio buttons are then set
  // back to the mode that was accepted.
  FRMode = AcceptedMode(mode, FSourceInZip);
  FModeGroup->button(FRMode)->setChecked(true);
  ApplyView();
  if (FRMode != mode)
    WarningDialog(BelowControl(rbSched), svTr("Zip archives are not supported to restore files from schedule!"));
  // Whether archives are folders depends on the mode.
  NavigateTo(FSource);
}

void TRestoreMainForm::NavigateTo(const QString& path)
{
  // NavigationTarget turns the request into a folder that can be shown, taking the user's start
  // folder and the system's network place as inputs.
  const QString target =
    NavigationTarget(path, StartFolder(Suite().UserPath, HomeFolder()), SystemShellPlaces().Network);
  // The folder is shown first; SelectInTree only moves the tree and keeps it from showing the
  // folder a second time.
  ShowFolder(target);
  SelectInTree(target);
}

void TRestoreMainForm::ShowFolder(const QString& path)
{
  // FSource is the folder actually shown, which may be a parent of the one asked for.
  FSource = path;
  FSourceInZip = SplitZipPath(path).InsideZip();
  {
    // Blocked so the text change does not run ApplyView in a half-updated state; ApplyView runs at
    // the end anyway.
    const QSignalBlocker block(edFolder);
    edFolder->setEditText(path);
  }
  if (FSourceInZip) {
    laInZip->setText(SvFormat("\"%s\" lies inside a zip archive.\nListing the files of zip archives is not available in "
                              "this version yet; use the zip page instead.",
                              {QDir::toNativeSeparators(path)}));
  } else {
    // The Gz box follows whether the new folder holds .gz files, so each folder change overwrites
    // the user's last choice.
    GzUnPackCB->setChecked(FolderHasGzFiles(path));
    FFileModel->setRootPath(path);
    lvFiles->setRootIndex(FFileModel->index(path));
  }
  ApplyView();
  UpdateOpenFile();
  // The file model may not have read the folder yet; if nothing can be selected now,
  // FileDirectoryLoaded tries again.
  if (!FFileList.isEmpty())
    PreselectFiles();
}

void TRestoreMainForm::SelectInTree(const QString& path)
{
  QString node = path;
  const TZipPath zip = SplitZipPath(path);
  // For /b/x.zip/sub the tree node is /b/x.zip while archives are tree folders (a non-empty suffix
  // list), otherwise /b, the folder that holds the archive.
  if (zip.InsideZip())
    node = !FDirModel->TreeFileSuffixes().isEmpty() ? zip.Archive : QFileInfo(zip.Archive).path();
  const QModelIndex index = FDirModel->Find(QFile::encodeName(QDir::cleanPath(node)));
  if (!index.isValid())
    return;
  // FNavigating makes tvFoldersCurrentChanged ignore this change, which would otherwise clear
  // FFileList and show the folder again.
  FNavigating = true;
  tvFolders->setCurrentIndex(index);
  FNavigating = false;
  ScrollTreeTo(index);
}

void TRestoreMainForm::ScrollTreeTo(const QModelIndex& index)
{
  if (!index.isValid())
    return;
  tvFolders->scrollTo(index, QAbstractItemView::PositionAtCenter);
  // Sideways only as far as the start of the name, so that the path above it stays readable.
  QScrollBar* bar = tvFolders->horizontalScrollBar();
  // Example: the name starts 250 px into the viewport and the bar stands at 100, so its content
  // offset is 350; setting 310 places the name 40 px from the left edge.
  bar->setValue(qMax(0, tvFolders->visualRect(index).left() + bar->value() - 40));
}

void TRestoreMainForm::PreselectFiles()
{
  // Names apply only to the files mode outside archives; otherwise they are dropped so they cannot
  // act on a later folder.
  if (FSourceInZip || FRMode != rmFiles) {
    FFileList.clear();
    return;
  }
  QItemSelection selection;
  QModelIndex last;
  for (const QString& name : std::as_const(FFileList)) {
    const QModelIndex index = FFileModel->index(QDir(FSource).filePath(name));
    // Names not yet in the model, or not selectable, are skipped.
    if (index.isValid() && (FFileModel->flags(index) & Qt::ItemIsSelectable)) {
      selection.select(index, index);
      last = index;
    }
  }
  // Nothing was found yet, so FFileList is kept for the retry once the folder has been loaded.
  if (!last.isValid())
    return;
  // ClearAndSelect replaces any earlier selection, and Rows selects every column of each hit.
  lvFiles->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // NoUpdate moves the current index to the last hit without changing the selection.
  lvFiles->selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
  lvFiles->scrollTo(last);
}

void TRestoreMainForm::FileDirectoryLoaded(const QString& dir)
{
  // Only the loading of the folder on show counts; cleanPath makes "/a/b/" and "/a/b" compare
  // equal.
  if (FFileList.isEmpty() || QDir::cleanPath(dir) != QDir::cleanPath(FSource))
    return;
  PreselectFiles();
  // The folder is read now: later changes of the list are the user's.
  FFileList.clear();
}

void TRestoreMainForm::tvFoldersCurrentChanged(const QModelIndex& current)
{
  if (FNavigating || !current.isValid())
    return;
  // A folder picked by the user drops any names still waiting to be selected.
  FFileList.clear();
  // The model gives the native path as bytes, and decodeName turns it back into a QString.
  ShowFolder(QFile::decodeName(FDirModel->NativePath(current)));
  FSet.Source = FSource;
}

void TRestoreMainForm::lvFilesDoubleClicked(const QModelIndex& index)
{
  // Folders, including archives while they count as folders, are entered; any other entry is
  // opened for viewing.
  if (FFileModel->IsFolder(index)) {
    NavigateTo(FFileModel->filePath(index));
    FSet.Source = FSource;
    return;
  }
  btOpenFileClick();
}

void TRestoreMainForm::edFolderActivated(int index)
{
  // An index of -1 means the text was typed rather than picked from the list.
  const QString text = index >= 0 ? edFolder->itemText(index) : edFolder->currentText();
  // The schedule mode does not take paths inside zip archives, so the mode quietly switches to
  // whole directory before navigating.
  if (FRMode == rmSched && SplitZipPath(text).InsideZip()) {
    FRMode = rmDirs;
    FModeGroup->button(FRMode)->setChecked(true);
  }
  FFileList.clear();
  NavigateTo(text);
  FSet.Source = FSource;
}

void TRestoreMainForm::edFolderTextChanged(const QString&)
{
  ApplyView();
}

void TRestoreMainForm::ZipUnpackToggled()
{
  ApplyView();
  // A checked box turns archives from folders into files of the list.
  if (FRMode == rmFiles)
    NavigateTo(FSource);
}

void TRestoreMainForm::btFilterClick()
{
  if (ExecuteFilterDialog(svTr("Filter for filenames"), svTr("Restore files"), true, true, FSet.FileFilter, this))
    UpdateFilterDescriptions();
}

TSelectionOptions TRestoreMainForm::SelectionOptions() const
{
  TSelectionOptions o;
  o.Forms.Gz = GzUnPackCB->isChecked();
  o.Forms.Zip = ZipUnpackCB->isChecked();
  o.Filter = FSet.FileFilter;
  o.SubDirs = cbSubdirs->isChecked();
  o.BakMode = FBakGroup->checkedId();
  o.BakSuffix = edtBakSuffix->text();
  o.BakDate = dtpBakDate->date();
  o.SubDirMask = edDirFilter->text();
  o.DriveId = edDriveId->text();
  o.RestoreDate = dtpRest->date();
  return o;
}

void TRestoreMainForm::btPreviewClick()
{
  // Only one scan runs at a time, and a preview exists only for the whole-directory and schedule
  // modes.
  if (FScan->Running() || (FRMode != rmDirs && FRMode != rmSched))
    return;
  TPreviewRun& run = FPreviewRun;
  run.Schedule = FRMode == rmSched;
  // Newest first applies only to a whole directory whose security copies are included; UpTo stays
  // a null date otherwise.
  run.NewestFirst = !run.Schedule && FBakGroup->checkedId() == bmInclude;
  run.UpTo = run.NewestFirst ? dtpBakDate->date() : QDate();
  run.ShowEmpty = cbEmptyDirs->isChecked();
  run.Source = FSource;
  run.Button = run.Schedule ? btPreview2 : btPreview;
  // Both buttons stay disabled until PreviewScanned enables them again.
  btPreview->setEnabled(false);
  btPreview2->setEnabled(false);

  FStatus->ShowStatus(BelowControl(run.Button), svTr("Scanning directories"), svTr("Searching for files"), true, 50);
  // The scan takes copies: the controls stay usable meanwhile.
  const TSelectionOptions options = SelectionOptions();
  const QString source = run.Source;
  const QString target = cbTarget->currentText().trimmed();
  const bool schedule = run.Schedule;
  // The lambda holds only copies, so the scan never touches the controls.
  FScan->Start([=](TScanMonitor& monitor) {
    if (schedule)
      return SelectFromSchedule(source, options, monitor);
    // What the restore would refuse is refused here as well, before a scan that would be for
    // nothing.
    TRestoreSelection refused;
    // With no target given, the destination check is skipped and the scan goes ahead.
    refused.Failure = target.isEmpty() ? QString() : CheckDestination(source, target, options.SubDirs);
    return refused.Failure.isEmpty() ? SelectWholeDirectory(source, options, monitor) : refused;
  });
}

void TRestoreMainForm::PreviewScanned()
{
  const TPreviewRun& run = FPreviewRun;
  // Cancel counts from the moment it was pressed, also for a scan that ended just after.
  const bool cancelled = FStatus->Stopped();
  FStatus->CloseStatus();
  btPreview->setEnabled(true);
  btPreview2->setEnabled(true);
  // The result is taken even when it is thrown away, so that the scan does not keep it.
  const TRestoreSelection selection = FScan->TakeResult();
  // A hidden window means it was closed during the scan, and nothing is shown then.
  if (cancelled || selection.Cancelled || !isVisible())
    return;
  const QPoint pos = BelowControl(run.Button);
  if (!selection.Failure.isEmpty()) {
    ErrorDialog(pos, selection.Failure);
    return;
  }
  if (selection.FileCount() == 0) {
    InfoDialog(pos, svTr("No matching files for Restore found!"));
    return;
  }
  TPreviewOptions options;
  // Empty folders are hidden only for a whole directory without "Restore empty subdirectories".
  options.NotEmpty = !run.Schedule && !run.ShowEmpty;
  TPreviewModel lines = PreviewOfSelection(selection, run.Schedule, run.NewestFirst, options);
  TPreviewDialog dlg(this);
  // Execute is modal, so `lines` on the stack outlives the dialog's use of it.
  dlg.Execute(svTr("Files selected for restore"), run.Source, PreviewSummary(selection, run.UpTo), lines);
}

// ---------------------------------------------------------------------------------------------
// Pages and the control panel

void TRestoreMainForm::SetZipPage(bool on)
{
  FZipPage = on;
  // Index 0 is the directory page and 1 the zip page, in the order the constructor added them.
  pgMain->setCurrentIndex(on ? 1 : 0);
  ApplyView();
  UpdateCaption();
  // The split can be applied only once the zip panel is visible.
  if (on)
    ApplySplit();
}

void TRestoreMainForm::SelectZipArchive(bool dirMode)
{
  const QString field = cbZipArchive->currentText().trimmed();
  QString startDir;
  QString startFile;
  // For example "/b/x.zip" gives the start folder "/b" and the file "x.zip".
  if (!field.isEmpty()) {
    const QFileInfo fi(field);
    startDir = fi.path();
    startFile = fi.fileName();
  } else {
    // With an empty field, the dialog starts in the current source folder, or in the start folder
    // if there is no source.
    startDir = FSource.isEmpty() ? StartFolder(Suite().UserPath, HomeFolder()) : FSource;
  }
  QFileDialog dlg(this,
                  dirMode ? svTr("Select zip archive in root folder for restore") : svTr("Select zip archive for restore"),
                  startDir);
  // The proxy is a child of the dialog and goes away with it.
  dlg.setProxyModel(new TProgramLocaleFileProxy(&dlg));
  dlg.setNameFilters({svTr("Zip archives") + QStringLiteral(" (*.zip)"), svTr("all") + QStringLiteral(" (*)")});
  dlg.setDefaultSuffix(QStringLiteral("zip"));
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  // A name containing '*' is a pattern, not a file, so it is not preselected.
  if (!startFile.isEmpty() && !startFile.contains(QLatin1Char('*')))
    dlg.selectFile(startFile);
  // On cancel the radio buttons return to the saved zip mode, since the click that opened the
  // dialog had already moved them.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
    rbDirZip->setChecked(FSet.ZipDirMode);
    rbSingleZip->setChecked(!FSet.ZipDirMode);
    return;
  }
  const QString file = dlg.selectedFiles().first();
  FSet.ZipHistory.Add(file);
  ShowHistory(cbZipArchive, FSet.ZipHistory);
  cbZipArchive->setEditText(file);
  // The zip mode is saved only once an archive has been chosen for it.
  FSet.ZipDirMode = dirMode;
  rbDirZip->setChecked(dirMode);
  rbSingleZip->setChecked(!dirMode);
}

void TRestoreMainForm::rbZipModeClicked(bool dirMode)
{
  // The visibility check keeps checks made while the window is built from opening the dialog;
  // clicking the mode already saved does nothing either.
  if (isVisible() && dirMode != FSet.ZipDirMode)
    SelectZipArchive(dirMode);
}

void TRestoreMainForm::btTargetClick()
{
  // Created on first use and kept, so its loaded settings serve every later call.
  if (!FDirDialog) {
    FDirDialog = new TShellDirDialog(this);
    FDirDialog->LoadSettings(SettingsFiles().IniName, kDirDialogSection);
  }
  QString folder = cbTarget->currentText();
  if (!FDirDialog->Execute(svTr("Select destination directory"), false, false,
                           StartFolder(Suite().UserPath, HomeFolder()), folder))
    return;
  // The chosen folder is stored without its trailing slash, the same form ShowSettings uses.
  folder = WithoutSlash(folder);
  FSet.TargetHistory.Add(folder);
  ShowHistory(cbTarget, FSet.TargetHistory);
  cbTarget->setEditText(folder);
}

void TRestoreMainForm::btTimeCompareClick()
{
  TTimeCompareDialog dlg(this);
  dlg.Execute(BelowControl(btTimeCompare), FSet.DeltaTime, FSet.DstIgnore);
}

void TRestoreMainForm::btLogClick()
{
  const QString log = SettingsFiles().LogName;
  if (!QFileInfo::exists(log)) {
    WarningDialog(BelowControl(btLog), svTr("Log file not found: ") + QDir::toNativeSeparators(log));
    return;
  }
  TTextViewRequest r;
  r.Title = windowTitle();
  r.FileName = log;
  r.PrevSectionHint = svTr("Previous section");
  r.NextSectionHint = svTr("Next section");
  r.SectionMarker = Suite().Info.InternalName;
  r.PrevErrorHint = svTr("Previous error");
  r.NextErrorHint = svTr("Next error");
  // The viewer uses these markers to jump between the sections and the errors of the log.
  r.ErrorMarker = QStringLiteral("  *** ");
  r.Filter = SvFormat("Log files|*.%s|all|*.*", {QStringLiteral("log")});
  r.Pos = BelowControl(btLog);
  r.IniName = SettingsFiles().IniName;
  ShowTextFile(this, r);
}

void TRestoreMainForm::btAssocClick()
{
  const QPoint pos = BelowControl(btAssoc);
  const int answer = ConfirmYesNoCancel(pos, AssocQuestion());
  // Cancel, or closing the question, leaves the association as it is.
  if (answer != mrYes && answer != mrNo)
    return;
  const TFileAssociation assoc(Suite().ProgramFile, Suite().DataDir + QStringLiteral("icons/SvRestore.svg"));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // "Yes" registers the association and "No" removes it.
  const TAssocOutcome outcome = answer == mrYes ? assoc.Set() : assoc.Remove();
  QApplication::restoreOverrideCursor();
  const QString text = AssocOutcomeText(outcome, answer == mrYes);
  // A failure shows as an error, success with notes as a warning, plain success as information.
  if (!outcome.Ok())
    ErrorDialog(pos, text);
  else if (!outcome.Notes.isEmpty())
    WarningDialog(pos, text);
  else
    InfoDialog(pos, text);
}

void TRestoreMainForm::SelectAllClick()
{
  if (Restoring())
    return;
  // Select all works only on the directory page in the files mode outside an archive; deselect all
  // does not need the last condition.
  if (!FZipPage && FRMode == rmFiles && !FSourceInZip)
    lvFiles->selectAll();
}

void TRestoreMainForm::DeselectAllClick()
{
  if (Restoring())
    return;
  if (!FZipPage && FRMode == rmFiles)
    lvFiles->clearSelection();
}

void TRestoreMainForm::ReloadClick()
{
  if (Restoring())
    return;
  // The zip page's archives are read by its loader, which this version does not have.
  if (!FZipPage) {
    // Navigating to the typed text again reads the folder afresh.
    NavigateTo(edFolder->currentText());
    FSet.Source = FSource;
  }
}

// ---------------------------------------------------------------------------------------------
// Window events

void TRestoreMainForm::showEvent(QShowEvent* event)
{
  TSvMainForm::showEvent(event);
  // The splitter has real sizes once the window is shown, so the split is applied now.
  ApplySplit();
  // Only a show started by the program brings the window to the front; a show coming from the
  // window system leaves activation alone.
  if (!event->spontaneous())
    activateWindow();
}

bool TRestoreMainForm::eventFilter(QObject* watched, QEvent* event)
{
  // Each resize of the splitter keeps the list at its share of the panel.
  if (watched == spZip && event->type() == QEvent::Resize)
    ApplySplit();
  return TSvMainForm::eventFilter(watched, event);
}

void TRestoreMainForm::closeEvent(QCloseEvent* event)
{
  // A run under way ends first, when the user wants it to; the window closes once it has.
  if (Restoring()) {
    event->ignore();
    // A close already agreed to, or a question already on screen, is not asked again.
    if (FCloseAfterRun || FCloseQuestion)
      return;
    auto* dlg = new TShowMsgDialog(this);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    // The pointer is cleared first, so a later close can ask again once this question is gone.
    connect(dlg, &QDialog::finished, this, [this](int result) {
      FCloseQuestion = nullptr;
      CloseQuestionAnswered(result == mrYes);
    });
    FCloseQuestion = dlg;
    dlg->Open(BelowControl(btRestore), svTr("Stop the running restore?"), mkConfirmation);
    return;
  }
  // A scan under way ends first: nothing of it is shown any more.
  FScan->StopAndWait();
  TSvMainForm::closeEvent(event);
  // QTemporaryDir removes its folder and the files in it when destroyed, so viewed copies go as
  // soon as the window has closed.
  if (event->isAccepted())
    FViewDir.reset();
}
