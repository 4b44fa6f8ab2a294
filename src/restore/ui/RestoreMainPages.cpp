// The pages and the control panel of the restore window, built once by the constructor.
#include "restore/ui/RestoreMain.h"

#include "dialogs/DialogPlacement.h"
#include "dialogs/FolderModel.h"
#include "dialogs/FolderRoots.h"
#include "dialogs/ui/ShellDirDlg.h"
#include "dialogs/ui/ShowMemo.h"
#include "dialogs/ui/ShowMessageDlg.h"
#include "filters/ui/FilterDlg.h"
#include "foundation/LangUtils.h"
#include "foundation/ui/HistoryCombo.h"
#include "restore/ui/FileListModel.h"
#include "restore/ui/RestoreWidgets.h"
#include "restore/ui/TimeCompareDlg.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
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

// ---------------------------------------------------------------------------------------------
// Building the window

QWidget* TRestoreMainForm::BuildDirPage()
{
  auto* page = new QWidget;
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  // The horizontal splitter holds the folder tree on the left and the mode panel on the right.
  // Both are added to it only near the end, after the right side is filled, so splitter index 0 is
  // the tree and index 1 is the panel.
  spDir = Named(new QSplitter(Qt::Horizontal, page), "spDir");
  pageLayout->addWidget(spDir);

  // Home, the root and the mounted volumes at the top, as the folder browser's "Computer";
  // hidden folders too, as backups are often kept in one. Read when opened, so the folders on the
  // way to a selected one are there at once.
  FDirModel = new TFolderModel(TFolderModel::fmFolderTree, this);
  FDirModel->SetIcon(QFileIconProvider().icon(QAbstractFileIconProvider::Folder));
  FDirModel->SetShowHidden(true);
  FDirModel->SetTreeFileSuffixes({QStringLiteral(".zip")});
  {
    // The model takes paths as QByteArray, so each hidden path and each root path is converted
    // with QFile::encodeName into the local 8-bit file name encoding first.
    const TFolderPlaces places = SystemFolderPlaces();
    QList<QByteArray> hidden;
    for (const QString& h : places.Hidden)
      hidden.append(QFile::encodeName(h));
    FDirModel->SetHiddenPaths(hidden);
    QList<TFolderModel::TTopRow> rows;
    for (const TFolderRoot& r : places.Roots)
      rows.append({QFile::encodeName(r.Path), r.Name});
    FDirModel->SetTopRows(rows);
  }
  tvFolders = Named(new QTreeView(spDir), "tvFolders");
  tvFolders->setModel(FDirModel);
  // Only column 0, the name, stays visible. The loop starts at 1, so a model with a single column
  // leaves nothing to hide.
  for (int c = 1; c < FDirModel->columnCount(); ++c)
    tvFolders->hideColumn(c);
  tvFolders->setHeaderHidden(true);
  // With uniform row heights the view need not measure every row, which matters when a folder with
  // many subfolders is expanded.
  tvFolders->setUniformRowHeights(true);
  // Deep folders scroll sideways instead of being cut off.
  tvFolders->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  // Stretching stays off because Qt stretches the last visible section, here the only one, to the
  // viewport width. That would stop ResizeToContents from making the column wider than the view,
  // and no horizontal scroll bar would appear.
  tvFolders->header()->setStretchLastSection(false);
  tvFolders->setToolTip(svTr("Folder to restore from"));
  // The selection model exists only after setModel, so this connect must follow it. Using
  // currentChanged instead of clicked means keyboard moves and code that sets the current index
  // also reach tvFoldersCurrentChanged.
  connect(tvFolders->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { tvFoldersCurrentChanged(current); });

  auto* right = new QWidget(spDir);
  auto* rl = new QVBoxLayout(right);
  // The left margin of 6 leaves a gap between the splitter handle and the panel's contents.
  rl->setContentsMargins(6, 0, 0, 0);

  // The modes one above the other, the page switch and the folder beside them: in a row, the
  // three German mode names alone would need most of the window's width.
  auto* top = new QHBoxLayout;
  gbSource = Named(new QGroupBox(svTr("Restore from"), right), "gbSource");
  auto* sl = new QVBoxLayout(gbSource);
  rbDirs = Named(new QRadioButton(svTr("whole directory"), gbSource), "rbDirs");
  rbFiles = Named(new QRadioButton(svTr("selected files"), gbSource), "rbFiles");
  rbSched = Named(new QRadioButton(svTr("files from schedule"), gbSource), "rbSched");
  rbDirs->setToolTip(svTr("Restore all files of the folder"));
  rbFiles->setToolTip(svTr("Restore the files selected in the list"));
  rbSched->setToolTip(svTr("Restore the latest version of each file from the folders of scheduled backups"));
  // The button ids are the mode constants, so idClicked hands the chosen mode straight to SetMode.
  // The order of addButton does not matter, only the ids. idClicked fires on user clicks but not
  // on setChecked, so code that sets a mode button does not call SetMode again.
  FModeGroup = new QButtonGroup(this);
  FModeGroup->addButton(rbFiles, rmFiles);
  FModeGroup->addButton(rbDirs, rmDirs);
  FModeGroup->addButton(rbSched, rmSched);
  connect(FModeGroup, &QButtonGroup::idClicked, this, [this](int id) { SetMode(id); });
  sl->addWidget(rbDirs);
  sl->addWidget(rbFiles);
  sl->addWidget(rbSched);
  top->addWidget(gbSource);

  auto* beside = new QVBoxLayout;
  btZipMode = NamedButton(right, "btZipMode", svTr("Switch to zip mode"), svTr("Restore from zip archives"));
  // SetZipPage(true) here and SetZipPage(false) from btDirMode on the zip page are the two ways
  // between the directory and zip views.
  connect(btZipMode, &QPushButton::clicked, this, [this] { SetZipPage(true); });
  beside->addWidget(btZipMode, 0, Qt::AlignRight);
  // The stretch pushes the label and folder box to the bottom of the column, level with the lower
  // radio buttons.
  beside->addStretch(1);
  auto* laFolder = new QLabel(svTr("Folder:"), right);
  edFolder = Named(new QComboBox(right), "edFolder");
  edFolder->setEditable(true);
  edFolder->setToolTip(svTr("Folder to restore from (Enter or F5 goes there)"));
  // Long paths must not widen the page; the box shows their end when the text is too long.
  edFolder->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  edFolder->setMinimumContentsLength(20);
  laFolder->setBuddy(edFolder);
  // Three routes lead into the folder box. activated passes the index of a picked history entry,
  // editTextChanged fires on every keystroke, and Enter calls edFolderActivated with -1 because no
  // list entry was chosen. lineEdit() exists only because setEditable(true) ran first.
  connect(edFolder, &QComboBox::activated, this, [this](int index) { edFolderActivated(index); });
  connect(edFolder, &QComboBox::editTextChanged, this, [this](const QString& t) { edFolderTextChanged(t); });
  connect(edFolder->lineEdit(), &QLineEdit::returnPressed, this, [this] { edFolderActivated(-1); });
  beside->addWidget(laFolder);
  beside->addWidget(edFolder);
  top->addLayout(beside, 1);
  rl->addLayout(top);

  pgModes = Named(new QStackedWidget(right), "pgModes");
  // The indexes are the source modes.
  pgModes->addWidget(BuildFilesPage());
  // This call order gives the files page index 0, the dirs page 1 and the schedule page 2. The
  // order must therefore follow the mode numbers, or a mode would show another mode's page.
  pgModes->addWidget(BuildDirsPage());
  pgModes->addWidget(BuildSchedPage());
  rl->addWidget(pgModes, 1);

  // The row below the sub-pages holds only what every mode has, so that no mode widens the page.
  auto* bottom = new QHBoxLayout;
  // The label and both check boxes sit in one named container with zero margins, so they can be
  // handled as one unit and stay aligned with the row.
  pnUncompress = Named(new QWidget(right), "pnUncompress");
  auto* ul = new QHBoxLayout(pnUncompress);
  ul->setContentsMargins(0, 0, 0, 0);
  ul->addWidget(new QLabel(svTr("Uncompress:"), pnUncompress));
  GzUnPackCB = Named(new QCheckBox(svTr("gz/gze"), pnUncompress), "GzUnPackCB");
  GzUnPackCB->setToolTip(svTr("Restore compressed files (.gz, .gze) uncompressed under their original names"));
  ZipUnpackCB = Named(new QCheckBox(svTr("zip files"), pnUncompress), "ZipUnpackCB");
  ZipUnpackCB->setToolTip(svTr("Unpack zip archives that hold a single backed-up file"));
  // Only the zip box has a toggle handler; GzUnPackCB has none here.
  connect(ZipUnpackCB, &QCheckBox::toggled, this, [this] { ZipUnpackToggled(); });
  ul->addWidget(GzUnPackCB);
  ul->addWidget(ZipUnpackCB);
  bottom->addWidget(pnUncompress);
  // The stretch keeps the uncompress options on the left and btAssoc on the right edge.
  bottom->addStretch(1);
  btAssoc = NamedButton(right, "btAssoc", svTr("Set file associations"),
                        svTr("Open .gz, .gze and .enc files with this program"));
  connect(btAssoc, &QPushButton::clicked, this, [this] { btAssocClick(); });
  bottom->addWidget(btAssoc);
  rl->addLayout(bottom);

  spDir->addWidget(tvFolders);
  spDir->addWidget(right);
  // The tree keeps its width when the window grows; a width for names of 20 characters or so.
  const int treeWidth = fontMetrics().averageCharWidth() * 36;
  tvFolders->setMinimumWidth(fontMetrics().averageCharWidth() * 16);
  spDir->setCollapsible(0, false);
  spDir->setCollapsible(1, false);
  // Stretch factors 0 and 1 give all extra width to the right panel when the window grows. Neither
  // side can be collapsed to zero by dragging.
  spDir->setStretchFactor(0, 0);
  spDir->setStretchFactor(1, 1);
  // The sizes split the default window width. For example, a default width of 900 and a tree of
  // 252 give the panel 648; the splitter rescales them if the real width differs.
  spDir->setSizes({treeWidth, DefaultSize().width() - treeWidth});
  return page;
}

QWidget* TRestoreMainForm::BuildFilesPage()
{
  // The stack holds the file list at index 0 and the laInZip message at index 1, in the order of
  // the addWidget calls below, so one can be shown in place of the other.
  pgFileList = Named(new QStackedWidget, "pgFileList");
  FFileModel = new TFileListModel(this);
  // Read-only stops the view from renaming, moving or deleting files through edits or drag and
  // drop.
  FFileModel->setReadOnly(true);
  // The filter lists files and folders, hidden and system entries included, but never the . and ..
  // entries.
  FFileModel->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  lvFiles = Named(new QTreeView(pgFileList), "lvFiles");
  lvFiles->setModel(FFileModel);
  // No root decoration and no expanding make a flat list; a double click opens a folder instead.
  lvFiles->setRootIsDecorated(false);
  lvFiles->setItemsExpandable(false);
  lvFiles->setSortingEnabled(true);
  // Sorting is switched on before sortByColumn, so the list starts sorted by name in ascending
  // order.
  lvFiles->sortByColumn(0, Qt::AscendingOrder);
  // Extended selection allows Ctrl and Shift clicks, and whole rows are selected, as restoring
  // works on files rather than cells.
  lvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvFiles->setToolTip(svTr("Files to restore: select them (Ctrl+A selects all); a double click opens a folder"));
  // The name column takes the spare width while the other columns fit their contents. Last-section
  // stretching is off so the final column does not take that width too.
  lvFiles->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int c = 1; c < FFileModel->columnCount(); ++c)
    lvFiles->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  lvFiles->header()->setStretchLastSection(false);
  connect(lvFiles, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) { lvFilesDoubleClicked(i); });
  // The file system model fills a folder in the background, so rows arrive after the root path is
  // set. Work that needs the whole listing has to wait for directoryLoaded.
  connect(FFileModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& d) { FileDirectoryLoaded(d); });
  laInZip = Named(new QLabel(pgFileList), "laInZip");
  laInZip->setWordWrap(true);
  laInZip->setAlignment(Qt::AlignCenter);
  pgFileList->addWidget(lvFiles);
  pgFileList->addWidget(laInZip);

  // The buttons that only this mode has stay on its page.
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(0, 6, 0, 0);
  l->addWidget(pgFileList, 1);
  auto* buttons = new QHBoxLayout;
  btDeselectAll = NamedButton(page, "btDeselectAll", svTr("Deselect all"), svTr("Deselect all files (Ctrl+N)"));
  btSelectAll = NamedButton(page, "btSelectAll", svTr("Select all"), svTr("Select all files (Ctrl+A)"));
  // The open button gets no tooltip here, only its text.
  btOpenFile = NamedButton(page, "btOpenFile", svTr("Open selected file"), QString());
  connect(btOpenFile, &QPushButton::clicked, this, [this] { btOpenFileClick(); });
  // Both signals are needed because the current row and the selection can change apart, for
  // example when Ctrl with an arrow key moves the current row without selecting it.
  connect(lvFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateOpenFile(); });
  connect(lvFiles->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateOpenFile(); });
  connect(btDeselectAll, &QPushButton::clicked, this, [this] { DeselectAllClick(); });
  connect(btSelectAll, &QPushButton::clicked, this, [this] { SelectAllClick(); });
  buttons->addWidget(btDeselectAll);
  buttons->addWidget(btSelectAll);
  // The stretch keeps the two selection buttons on the left and the open button on the right.
  buttons->addStretch(1);
  buttons->addWidget(btOpenFile);
  l->addLayout(buttons);
  return page;
}

QWidget* TRestoreMainForm::BuildDirsPage()
{
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(0, 6, 0, 0);

  auto* filterRow = new QHBoxLayout;
  auto* laFilter = new QLabel(svTr("Filter:"), page);
  // The filter text is read-only, so it changes only through the Settings button.
  edFilter = ReadOnlyEdit(page, "edFilter", svTr("Filename filter for the files to restore"));
  btFilter = NamedButton(page, "btFilter", svTr("Settings"), svTr("Change the filename filter"));
  laRegular = Named(new QLabel(svTr("As regular expression"), page), "laRegular");
  // btFilter here and btFilter2 on the schedule page run the same handler, as do the two Preview
  // buttons.
  connect(btFilter, &QPushButton::clicked, this, [this] { btFilterClick(); });
  filterRow->addWidget(laFilter);
  filterRow->addWidget(edFilter, 1);
  filterRow->addWidget(laRegular);
  filterRow->addWidget(btFilter);
  l->addLayout(filterRow);

  auto* optionRow = new QHBoxLayout;
  cbSubdirs = Named(new QCheckBox(svTr("Include subdirectories"), page), "cbSubdirs");
  cbSubdirs->setToolTip(svTr("Also restore the files of all subdirectories"));
  cbEmptyDirs = Named(new QCheckBox(svTr("Restore empty subdirectories"), page), "cbEmptyDirs");
  cbEmptyDirs->setToolTip(svTr("Keep subdirectories in the destination that receive no files"));
  btPreview = NamedButton(page, "btPreview", svTr("Preview"), svTr("Show the files that would be restored"));
  connect(btPreview, &QPushButton::clicked, this, [this] { btPreviewClick(); });
  optionRow->addWidget(cbSubdirs);
  optionRow->addWidget(cbEmptyDirs);
  optionRow->addStretch(1);
  optionRow->addWidget(btPreview);
  l->addLayout(optionRow);

  gbBakCopies = Named(new QGroupBox(svTr("Security copies created on backup"), page), "gbBakCopies");
  auto* g = new QGridLayout(gbBakCopies);
  auto* laSuffix = new QLabel(svTr("Filename suffix:"), gbBakCopies);
  edtBakSuffix = Named(new QLineEdit(gbBakCopies), "edtBakSuffix");
  edtBakSuffix->setToolTip(svTr("Suffix that the backup adds to older versions of a file (\"#\" stands for the number)"));
  laSuffix->setBuddy(edtBakSuffix);
  btBakDefault = NamedButton(gbBakCopies, "btBakDefault", svTr("Use default placeholder"), svTr("Set the suffix to \"bak-#\""));
  // The default suffix is written into the edit as it is; the user can still change it afterwards.
  connect(btBakDefault, &QPushButton::clicked, this, [this] { edtBakSuffix->setText(kDefaultBakSuffix); });
  rbBakIgnore = Named(new QRadioButton(svTr("Ignore"), gbBakCopies), "rbBakIgnore");
  rbBakExclude = Named(new QRadioButton(svTr("Exclude"), gbBakCopies), "rbBakExclude");
  rbBakInclude = Named(new QRadioButton(svTr("Include"), gbBakCopies), "rbBakInclude");
  rbBakIgnore->setToolTip(svTr("Restore security copies like any other file"));
  rbBakExclude->setToolTip(svTr("Do not restore security copies"));
  rbBakInclude->setToolTip(svTr("Restore the latest version of each file up to the given date"));
  FBakGroup = new QButtonGroup(this);
  FBakGroup->addButton(rbBakIgnore, bmIgnore);
  FBakGroup->addButton(rbBakExclude, bmExclude);
  FBakGroup->addButton(rbBakInclude, bmInclude);
  // idToggled fires twice for each change, once for the button turned off and once for the one
  // turned on. The check on "on" runs ApplyView once. Unlike idClicked, it also fires when code
  // calls setChecked, so loaded settings update the view too.
  connect(FBakGroup, &QButtonGroup::idToggled, this, [this](int, bool on) {
    if (on)
      ApplyView();
  });
  // A line of its own: wrapped beside the date, the label was cut at the window's minimum size.
  auto* laBakDate = new QLabel(svTr("Restore the latest version of each file relative to a given date:"), gbBakCopies);
  dtpBakDate = DateEdit(gbBakCopies, "dtpBakDate", svTr("Versions later than this day are not restored"));
  btBakToday = NamedButton(gbBakCopies, "btBakToday", svTr("Set to today"), svTr("Set the date to today"));
  // The date is set to today's local date.
  connect(btBakToday, &QPushButton::clicked, this, [this] { dtpBakDate->setDate(QDate::currentDate()); });
  // The grid has four columns. Row 0 holds the suffix label, the edit across columns 1 and 2, and
  // the default button. Rows 1 to 3 hold the radio row, the date label and the date row, each
  // across all four columns.
  g->addWidget(laSuffix, 0, 0);
  g->addWidget(edtBakSuffix, 0, 1, 1, 2);
  g->addWidget(btBakDefault, 0, 3);
  auto* radios = new QHBoxLayout;
  radios->addWidget(rbBakIgnore);
  radios->addWidget(rbBakExclude);
  radios->addWidget(rbBakInclude);
  radios->addStretch(1);
  g->addLayout(radios, 1, 0, 1, 4);
  g->addWidget(laBakDate, 2, 0, 1, 4);
  auto* dateRow = new QHBoxLayout;
  dateRow->addWidget(dtpBakDate);
  dateRow->addWidget(btBakToday);
  dateRow->addStretch(1);
  g->addLayout(dateRow, 3, 0, 1, 4);
  // Only column 1 stretches, so the suffix edit takes the width the group gains.
  g->setColumnStretch(1, 1);
  l->addWidget(gbBakCopies);
  // The closing stretch keeps the rows at the top when the page is taller than they need.
  l->addStretch(1);
  return page;
}

QWidget* TRestoreMainForm::BuildSchedPage()
{
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(0, 6, 0, 0);
  // The form holds only the rows from here on. The date label and date row go into the page layout
  // first, so they sit above the form at full width.
  auto* form = new QFormLayout;

  auto* dateRow = new QHBoxLayout;
  dtpRest = DateEdit(page, "dtpRest", svTr("Versions later than this day are not restored"));
  btRestToday = NamedButton(page, "btRestToday", svTr("Set to today"), svTr("Set the date to today"));
  connect(btRestToday, &QPushButton::clicked, this, [this] { dtpRest->setDate(QDate::currentDate()); });
  dateRow->addWidget(dtpRest);
  dateRow->addWidget(btRestToday);
  dateRow->addStretch(1);
  auto* laRest = new QLabel(svTr("Restore the latest version of each file relative to a given date:"), page);
  // The label is added before the date row even though it is created after it, so it shows above
  // the date.
  l->addWidget(laRest);
  l->addLayout(dateRow);

  edDirFilter = Named(new QLineEdit(page), "edDirFilter");
  edDirFilter->setToolTip(svTr("(e.g. BD* or ?\?)"));
  edDriveId = Named(new QLineEdit(page), "edDriveId");
  edDriveId->setToolTip(svTr("(e.g. DrvE)"));
  form->addRow(svTr("Scan only matching subdirectories:"), edDirFilter);
  form->addRow(svTr("Only for this drive identifier:"), edDriveId);

  auto* filterRow = new QHBoxLayout;
  edFilter2 = ReadOnlyEdit(page, "edFilter2", svTr("Filename filter for the files to restore"));
  laRegular2 = Named(new QLabel(svTr("As regular expression"), page), "laRegular2");
  btFilter2 = NamedButton(page, "btFilter2", svTr("Settings"), svTr("Change the filename filter"));
  connect(btFilter2, &QPushButton::clicked, this, [this] { btFilterClick(); });
  filterRow->addWidget(edFilter2, 1);
  filterRow->addWidget(laRegular2);
  filterRow->addWidget(btFilter2);
  // The filter row is a layout of its own: the stretching edit, the regular-expression label and
  // the button under one "Filter:" label.
  form->addRow(svTr("Filter:"), filterRow);
  l->addLayout(form);

  auto* previewRow = new QHBoxLayout;
  btPreview2 = NamedButton(page, "btPreview2", svTr("Preview"), svTr("Show the files that would be restored"));
  connect(btPreview2, &QPushButton::clicked, this, [this] { btPreviewClick(); });
  previewRow->addStretch(1);
  previewRow->addWidget(btPreview2);
  l->addLayout(previewRow);
  l->addStretch(1);
  return page;
}

QWidget* TRestoreMainForm::BuildZipPage()
{
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(0, 0, 0, 0);

  auto* top = new QHBoxLayout;
  // Both radio buttons have the page as parent and no other radio button shares it. Qt's
  // auto-exclusivity therefore unchecks one when the other is checked, without a button group.
  rbSingleZip = Named(new QRadioButton(svTr("Single zip archive"), page), "rbSingleZip");
  rbDirZip = Named(new QRadioButton(svTr("Zip archives per directory"), page), "rbDirZip");
  rbSingleZip->setToolTip(svTr("Restore from one zip archive"));
  rbDirZip->setToolTip(svTr("Restore from the zip archives of this name in a folder and its subfolders"));
  // clicked fires only on user clicks, so setting these buttons from code does not call
  // rbZipModeClicked.
  connect(rbSingleZip, &QRadioButton::clicked, this, [this] { rbZipModeClicked(false); });
  connect(rbDirZip, &QRadioButton::clicked, this, [this] { rbZipModeClicked(true); });
  auto* modes = new QVBoxLayout;
  modes->addWidget(rbSingleZip);
  modes->addWidget(rbDirZip);
  top->addLayout(modes);
  cbZipArchive = Named(new QComboBox(page), "cbZipArchive");
  cbZipArchive->setEditable(true);
  cbZipArchive->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cbZipArchive->setMinimumContentsLength(20);
  cbZipArchive->setToolTip(svTr("Zip archive to restore from"));
  top->addWidget(cbZipArchive, 1);
  btSelectZip = ToolButton(page, "btSelectZip", siOpen, svTr("Select zip archive for restore"));
  // Whether per-directory mode is checked is read at the moment of the click and passed to
  // SelectZipArchive.
  connect(btSelectZip, &QToolButton::clicked, this, [this] { SelectZipArchive(rbDirZip->isChecked()); });
  top->addWidget(btSelectZip);
  btDirMode = NamedButton(page, "btDirMode", svTr("Switch to directory mode"), svTr("Restore from backup folders"));
  connect(btDirMode, &QPushButton::clicked, this, [this] { SetZipPage(false); });
  top->addWidget(btDirMode);
  l->addLayout(top);

  spZip = Named(new QSplitter(Qt::Horizontal, page), "spZip");
  tvZip = Named(new QTreeWidget(spZip), "tvZip");
  tvZip->setHeaderHidden(true);
  tvZip->setToolTip(svTr("Folders in the zip archive"));
  auto* listPanel = new QWidget(spZip);
  auto* ll = new QVBoxLayout(listPanel);
  ll->setContentsMargins(0, 0, 0, 0);
  lvZip = Named(new QTreeWidget(listPanel), "lvZip");
  lvZip->setRootIsDecorated(false);
  lvZip->setHeaderLabels({svTr("Name"), svTr("Date"), svTr("Size")});
  lvZip->setToolTip(svTr("Files of the selected folder: checked files are restored"));
  // The name column stretches, while date and size keep fixed widths that do not follow their
  // contents.
  QHeaderView* h = lvZip->header();
  h->setStretchLastSection(false);
  h->setSectionResizeMode(0, QHeaderView::Stretch);
  h->setSectionResizeMode(1, QHeaderView::Fixed);
  h->setSectionResizeMode(2, QHeaderView::Fixed);
  // The widths are given for 96 dpi and passed with the screen's logical dpi. Without a screen, 96
  // is used.
  const int dpi = qRound(screen() ? screen()->logicalDotsPerInch() : 96.0);
  h->resizeSection(1, ScaleFrom96(120, dpi));
  h->resizeSection(2, ScaleFrom96(70, dpi));
  laZipInfo = Named(new QLabel(svTr("Reading the contents of zip archives is not available in this version yet."), listPanel),
                    "laZipInfo");
  laZipInfo->setWordWrap(true);
  ll->addWidget(lvZip, 1);
  ll->addWidget(laZipInfo);
  spZip->addWidget(tvZip);
  spZip->addWidget(listPanel);
  // The form's eventFilter sees the splitter's events before the splitter handles them.
  spZip->installEventFilter(this);
  // splitterMoved fires only when the user drags the handle. The list's share of both parts is
  // kept, and its text form goes into the settings. For example, sizes 200 and 600 give a panel of
  // 800 and a share of 0.75.
  connect(spZip, &QSplitter::splitterMoved, this, [this] {
    const QList<int> sizes = spZip->sizes();
    const int panel = sizes.value(0) + sizes.value(1);
    // sizes.value returns 0 for a missing entry, so an empty or zero-sized splitter would divide
    // by zero without this return.
    if (panel <= 0)
      return;
    FListShare = double(sizes.value(1)) / panel;
    FSet.Split = SplitText(sizes.value(1), panel);
  });
  l->addWidget(spZip, 1);

  auto* buttons = new QHBoxLayout;
  btRootDirs = NamedButton(page, "btRootDirs", svTr("Show only root directories"), QString());
  btAllDirs = NamedButton(page, "btAllDirs", svTr("Show all directories"), QString());
  btReload = NamedButton(page, "btReload", svTr("Reload zip archive(s)"), QString());
  btZipSelectAll = NamedButton(page, "btZipSelectAll", svTr("Select all"), QString());
  btZipDeselectAll = NamedButton(page, "btZipDeselectAll", svTr("Deselect all"), QString());
  btZipOpen = NamedButton(page, "btZipOpen", svTr("Open selected file"), QString());
  // The buttons are created without tooltips; each gets its tooltip text through MakeUnavailable.
  MakeUnavailable(btRootDirs, svTr("Show only root directories"));
  MakeUnavailable(btAllDirs, svTr("Show all directories"));
  MakeUnavailable(btReload, svTr("Reload zip archive(s) (F5)"));
  MakeUnavailable(btZipSelectAll, svTr("Select all files (Ctrl+A)"));
  MakeUnavailable(btZipDeselectAll, svTr("Deselect all files (Ctrl+N)"));
  MakeUnavailable(btZipOpen, svTr("Open the selected file with its program"));
  laZipCount = Named(new QLabel(page), "laZipCount");
  // Two rows, the folders' buttons and the files' buttons: in one row the German texts alone
  // would be wider than the window.
  for (QWidget* w :
       {static_cast<QWidget*>(btRootDirs), static_cast<QWidget*>(btAllDirs), static_cast<QWidget*>(btReload)})
    buttons->addWidget(w);
  buttons->addStretch(1);
  l->addLayout(buttons);
  auto* fileButtons = new QHBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(btZipSelectAll), static_cast<QWidget*>(btZipDeselectAll),
                     static_cast<QWidget*>(btZipOpen)})
    fileButtons->addWidget(w);
  fileButtons->addStretch(1);
  // The count label closes the file button row on the right, after the stretch.
  fileButtons->addWidget(laZipCount);
  l->addLayout(fileButtons);
  return page;
}

QWidget* TRestoreMainForm::BuildControlPanel()
{
  auto* panel = new QWidget;
  auto* l = new QVBoxLayout(panel);
  l->setContentsMargins(0, 4, 0, 0);

  auto* targetRow = new QHBoxLayout;
  auto* laTarget = new QLabel(svTr("Restore to:"), panel);
  cbTarget = Named(new QComboBox(panel), "cbTarget");
  cbTarget->setEditable(true);
  cbTarget->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cbTarget->setMinimumContentsLength(20);
  cbTarget->setToolTip(svTr("Folder the files are restored to"));
  laTarget->setBuddy(cbTarget);
  btTarget = ToolButton(panel, "btTarget", siFolder, svTr("Select where to restore files"));
  connect(btTarget, &QToolButton::clicked, this, [this] { btTargetClick(); });
  targetRow->addWidget(laTarget);
  targetRow->addWidget(cbTarget, 1);
  targetRow->addWidget(btTarget);
  l->addLayout(targetRow);

  auto* optionRow = new QHBoxLayout;
  // The three overwrite choices share the group box as parent, so they exclude each other by
  // auto-exclusivity, with no button group.
  auto* gbOverwrite = Named(new QGroupBox(svTr("Overwrite existing files"), panel), "gbOverwrite");
  auto* ol = new QHBoxLayout(gbOverwrite);
  rbAlways = Named(new QRadioButton(svTr("Always"), gbOverwrite), "rbAlways");
  rbNever = Named(new QRadioButton(svTr("Never"), gbOverwrite), "rbNever");
  rbOlder = Named(new QRadioButton(svTr("Only older"), gbOverwrite), "rbOlder");
  rbAlways->setToolTip(svTr("Replace existing files"));
  rbNever->setToolTip(svTr("Keep existing files"));
  rbOlder->setToolTip(svTr("Replace existing files that are older than the backed-up file"));
  // Every start keeps existing files until the user asks for more.
  rbNever->setChecked(true);
  // The timestamp settings button sits inside the group, right after "Only older", the choice that
  // compares times.
  btTimeCompare =
    ToolButton(gbOverwrite, "btTimeCompare", siTimeRule, svTr("Settings for file comparison by timestamp"));
  connect(btTimeCompare, &QToolButton::clicked, this, [this] { btTimeCompareClick(); });
  ol->addWidget(rbAlways);
  ol->addWidget(rbNever);
  ol->addWidget(rbOlder);
  ol->addWidget(btTimeCompare);
  optionRow->addWidget(gbOverwrite);

  auto* checks = new QVBoxLayout;
  cbProtected = Named(new QCheckBox(svTr("Overwrite write-protected files"), panel), "cbProtected");
  cbProtected->setToolTip(svTr("Existing write-protected files may be replaced"));
  // These two settings are kept for the settings file, which the suite's Windows programs share,
  // but this system has neither an archive bit nor a settable creation time.
  cbResArchive = Named(new QCheckBox(svTr("Reset archive bit"), panel), "cbResArchive");
  cbResArchive->setToolTip(svTr("Mark restored files as backed up") + QLatin1Char('\n') +
                           svTr("This system has no archive bit."));
  // Both boxes stay disabled, so their values can only come from settings and never from a click.
  cbResArchive->setEnabled(false);
  cbCreationTime = Named(new QCheckBox(svTr("Restore creation time"), panel), "cbCreationTime");
  cbCreationTime->setToolTip(svTr("Restore creation time") + QLatin1Char('\n')
                             + svTr("This system cannot set the creation time of a file."));
  cbCreationTime->setEnabled(false);
  checks->addWidget(cbProtected);
  checks->addWidget(cbResArchive);
  checks->addWidget(cbCreationTime);
  optionRow->addLayout(checks);
  optionRow->addStretch(1);
  btRestore = NamedButton(panel, "btRestore", svTr("Restore"), QString());
  btRestore->setIcon(SuiteIcon(siRestore));
  // The restore button is made twice as high and one and a half times as wide as its natural size.
  // Integer division rounds down, so a hint of 81 by 30 gives at least 121 by 60.
  btRestore->setMinimumHeight(btRestore->sizeHint().height() * 2);
  btRestore->setMinimumWidth(btRestore->sizeHint().width() * 3 / 2);
  btRestore->setToolTip(svTr("Start restoring files"));
  connect(btRestore, &QPushButton::clicked, this, [this] { btRestoreClick(); });
  optionRow->addWidget(btRestore);
  l->addLayout(optionRow);

  auto* statusRow = new QHBoxLayout;
  laFile = Named(new QLabel(panel), "laFile");
  laFile->setMinimumWidth(100);
  // The Ignored horizontal policy lets long file names be cut instead of widening the window. The
  // label still keeps 100 px.
  laFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  laCount = Named(new QLabel(panel), "laCount");
  btPause = ToolButton(panel, "btPause", siPause, svTr("Pause"));
  // There is nothing to pause until a restore runs.
  btPause->setEnabled(false);
  connect(btPause, &QToolButton::clicked, this, [this] { btPauseClick(); });
  pbProgress = Named(new QProgressBar(panel), "pbProgress");
  // The bar counts in percent from 0 to 100 and starts empty without text.
  pbProgress->setRange(0, 100);
  pbProgress->setValue(0);
  pbProgress->setTextVisible(false);
  pbProgress->setMaximumWidth(300);
  // The file label and the bar share the spare width equally until the bar reaches its 300 px
  // maximum.
  statusRow->addWidget(laFile, 1);
  statusRow->addWidget(laCount);
  statusRow->addWidget(btPause);
  statusRow->addWidget(pbProgress, 1);
  l->addLayout(statusRow);

  auto* buttonRow = new QHBoxLayout;
  btLog = NamedButton(panel, "btLog", svTr("Restore log"), svTr("View Restore log"));
  btLog->setIcon(SuiteIcon(siLog));
  btHelp = NamedButton(panel, "btHelp", svTr("Help"), svTr("Program help (F1)"));
  btHelp->setIcon(SuiteIcon(siHelp));
  btInfo = NamedButton(panel, "btInfo", svTr("Info"), svTr("Info about the program"));
  btInfo->setIcon(SuiteIcon(siInfo));
  btQuit = NamedButton(panel, "btQuit", svTr("Quit"), svTr("Quit program and save settings"));
  btQuit->setIcon(SuiteIcon(siQuit));
  connect(btLog, &QPushButton::clicked, this, [this] { btLogClick(); });
  // Help and Info go straight to the base form's slots. Quit calls close, which goes through the
  // window's close event like the title bar button does.
  connect(btHelp, &QPushButton::clicked, this, &TSvMainForm::ShowProgramHelp);
  connect(btInfo, &QPushButton::clicked, this, &TSvMainForm::ShowVersionInfo);
  connect(btQuit, &QPushButton::clicked, this, &QWidget::close);
  buttonRow->addWidget(btLog);
  buttonRow->addWidget(btHelp);
  buttonRow->addWidget(btInfo);
  buttonRow->addStretch(1);
  buttonRow->addWidget(btQuit);
  l->addLayout(buttonRow);
  return panel;
}

void TRestoreMainForm::BuildActions()
{
  // Each action is owned by the form and added to it, which a shortcut needs in order to trigger.
  // The window context makes the key work wherever focus is inside this window.
  const auto add = [this](const QKeySequence& key, void (TRestoreMainForm::*slot)()) {
    auto* a = new QAction(this);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, slot);
    addAction(a);
  };
  add(QKeySequence(Qt::CTRL | Qt::Key_A), &TRestoreMainForm::SelectAllClick);
  add(QKeySequence(Qt::CTRL | Qt::Key_N), &TRestoreMainForm::DeselectAllClick);
  // F5 runs ReloadClick, the key that the folder box's tooltip and the reload button mention.
  add(QKeySequence(Qt::Key_F5), &TRestoreMainForm::ReloadClick);
}
