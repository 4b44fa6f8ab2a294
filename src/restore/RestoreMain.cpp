/*
 * Builds and drives the main window of the restore program: a stack of two pages (backup folders
 * on index 0, zip archives on index 1) above a shared control panel with target, overwrite
 * options, progress and buttons. The settings live in FSet; ReadSettings fills it, ShowSettings
 * copies it into the widgets together with the start state FStart, and WriteSettings reads the
 * widgets back. ApplyView is the single place that turns the current page, mode, source and
 * options into visibility, enabling and model filters, so most handlers change state and then call
 * it. Navigation runs NavigateTo, then ShowFolder for the file list, then SelectInTree for the
 * folder tree, with FNavigating and FPendingTreePath keeping the tree in step with folders that
 * the models read in the background.
 */
#include "RestoreMain.h"

#include "DialogPlacement.h"
#include "FilterDlg.h"
#include "HistoryCombo.h"
#include "LangUtils.h"
#include "ShellDirDlg.h"
#include "ShowMemo.h"
#include "ShowMessageDlg.h"
#include "TimeCompareDlg.h"

#include <QAction>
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

// The file list of the selected-files mode. Only files can be chosen for a restore: folders, and
// zip archives while they are browsed as folders, are opened by a double click instead.
class TFileListModel : public QFileSystemModel {
public:
  using QFileSystemModel::QFileSystemModel;

  // Only changes what IsFolder, and so flags, reports from now on; the model emits no change for
  // it, which is why ZipUnpackToggled and SetMode navigate again after ApplyView.
  void SetZipAsFolders(bool on) { FZipAsFolders = on; }
  bool IsFolder(const QModelIndex& index) const
  {
    // A ".zip" file counts as a folder only while archives are browsed as folders; the suffix
    // match ignores case, so "Backup.ZIP" counts too.
    return isDir(index) || (FZipAsFolders && filePath(index).endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive));
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override
  {
    Qt::ItemFlags f = QFileSystemModel::flags(index);
    // Without the selectable flag, extended selection, Ctrl+A and PreselectFiles all pass over
    // folders, so a selection holds only files; the validity check leaves the invalid root index
    // with the base flags.
    if (index.isValid() && IsFolder(index))
      f &= ~Qt::ItemIsSelectable;
    return f;
  }

private:
  // Archives count as folders until ApplyView passes the value computed by RestoreView.
  bool FZipAsFolders = true;
};

namespace {
// Appended to the hint of a control whose function is not part of this version.
void MakeUnavailable(QWidget* w, const QString& hint)
{
  // The control is disabled, so its clicks never reach a handler; the original hint stays first in
  // the tooltip and the notice follows on its own line.
  w->setEnabled(false);
  w->setToolTip(hint + QLatin1Char('\n') + svTr("Not available in this version yet."));
}

// Returns the pointer it was given, so a widget can be created, named and stored in one
// expression.
template <class T>
T* Named(T* w, const char* name)
{
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
  auto* b = Named(new QPushButton(text, parent), name);
  b->setToolTip(hint);
  return b;
}

// The icon comes from the parent's style, so the parent must not be null.
QToolButton* ToolButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& hint)
{
  auto* b = Named(new QToolButton(parent), name);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setToolTip(hint);
  return b;
}

QDateEdit* DateEdit(QWidget* parent, const char* name, const QString& hint)
{
  auto* d = Named(new QDateEdit(parent), name);
  d->setCalendarPopup(true);
  // The short date format of the default locale keeps the field compact; the calendar popup
  // supplies the rest.
  d->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
  d->setToolTip(hint);
  return d;
}

QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name, const QString& hint)
{
  auto* e = Named(new QLineEdit(parent), name);
  e->setReadOnly(true);
  // Click focus takes the field out of the tab order; its text is written by
  // UpdateFilterDescriptions and changes only through the filter dialog.
  e->setFocusPolicy(Qt::ClickFocus);
  e->setToolTip(hint);
  return e;
}
} // namespace

TRestoreMainForm::TRestoreMainForm(const QStringList& args) : TSvMainForm(args, RestoreKeywords(), false)
{
  setObjectName(QStringLiteral("RestoreMainForm"));
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  pgMain = Named(new QStackedWidget(central), "pgMain");
  // The order of these two pages is relied on by SetZipPage, which switches between index 0 and
  // index 1.
  pgMain->addWidget(BuildDirPage());
  pgMain->addWidget(BuildZipPage());
  layout->addWidget(pgMain, 1);
  layout->addWidget(BuildControlPanel());
  setCentralWidget(central);
  BuildActions();

  // Runs once every widget exists, before the lines below read FSet.
  FormCreate();

  // Files opened for viewing go into a folder of our own, readable by this user only, so that
  // other users cannot read restored data or plant files under a name we will open.
  FViewDir = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("SvRest-XXXXXX")));
  // On failure the error text is kept for the hint of the open button, and the null FViewDir makes
  // ViewingFolder return an empty string.
  if (!FViewDir->isValid()) {
    FViewError = FViewDir->errorString();
    FViewDir.reset();
  }

  // The saved mode, source and archive go with the command line and the current folder into
  // EvaluateRestoreCommandLine; its result FStart is what ShowSettings applies.
  TRestoreStart saved;
  saved.RMode = FSet.RMode;
  saved.Source = FSet.Source;
  saved.ZipArchive = FSet.LastZipArchive;
  FStart = EvaluateRestoreCommandLine(CommandLine(), saved, QDir::currentPath());
  // Must follow the assignment of FStart, which ShowSettings reads for the mode, source, file
  // list, page and archive.
  ShowSettings();
}

TRestoreMainForm::~TRestoreMainForm() = default;

QString TRestoreMainForm::ViewingFolder() const
{
  // Empty when the folder could not be created, and again after an accepted close has removed it.
  return FViewDir ? FViewDir->path() : QString();
}

// ---------------------------------------------------------------------------------------------
// Building the window

QWidget* TRestoreMainForm::BuildDirPage()
{
  auto* page = new QWidget;
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  spDir = Named(new QSplitter(Qt::Horizontal, page), "spDir");
  pageLayout->addWidget(spDir);

  // Directories are not filtered by name here, so the "*.zip" filter only picks archives out of
  // the files that ApplyView adds when archives are browsed as folders; with disabling off, other
  // files are hidden instead of shown greyed.
  FDirModel = new QFileSystemModel(this);
  FDirModel->setReadOnly(true);
  FDirModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
  FDirModel->setNameFilters({QStringLiteral("*.zip")});
  FDirModel->setNameFilterDisables(false);
  FDirModel->setRootPath(SystemShellPlaces().RootPath(srComputer));
  tvFolders = Named(new QTreeView(spDir), "tvFolders");
  tvFolders->setModel(FDirModel);
  // Only the name column stays; the size, type and date columns of the model are hidden.
  for (int c = 1; c < FDirModel->columnCount(); ++c)
    tvFolders->hideColumn(c);
  tvFolders->setHeaderHidden(true);
  // Deep folders scroll sideways instead of being cut off.
  tvFolders->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tvFolders->header()->setStretchLastSection(false);
  tvFolders->setToolTip(svTr("Folder to restore from"));
  // Programmatic selections made by SelectInTree are screened out in the handler through
  // FNavigating, so only user moves change the source.
  connect(tvFolders->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { tvFoldersCurrentChanged(current); });
  // The folders above a selected one are read in the background and sorted when they arrive,
  // so the selection is brought into view again once a folder on its way has been read.
  FTreeScroll.setSingleShot(true);
  // Every matching directoryLoaded restarts the timer, so a burst of folders read one after
  // another yields a single scroll 50 ms after the last of them.
  FTreeScroll.setInterval(50);
  connect(&FTreeScroll, &QTimer::timeout, this, [this] {
    // An invalid index, for a folder the model has not reached yet, is ignored by ScrollTreeTo.
    ScrollTreeTo(FDirModel->index(FPendingTreePath));
  });
  connect(FDirModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& dir) {
    // Matches when the loaded folder is the pending one or one of its parents, compared with a
    // separator on both sides: pending "/b/x" with loaded "/b" gives "/b/x/" starting with "/b/",
    // while a loaded "/bx" would not match.
    if (!FPendingTreePath.isEmpty() && (FPendingTreePath + QLatin1Char('/')).startsWith(WithSlash(dir)))
      FTreeScroll.start();
  });

  auto* right = new QWidget(spDir);
  auto* rl = new QVBoxLayout(right);
  rl->setContentsMargins(6, 0, 0, 0);

  auto* top = new QHBoxLayout;
  gbSource = Named(new QGroupBox(svTr("Restore from"), right), "gbSource");
  auto* sl = new QHBoxLayout(gbSource);
  rbDirs = Named(new QRadioButton(svTr("whole directory"), gbSource), "rbDirs");
  rbFiles = Named(new QRadioButton(svTr("selected files"), gbSource), "rbFiles");
  rbSched = Named(new QRadioButton(svTr("files from schedule"), gbSource), "rbSched");
  rbDirs->setToolTip(svTr("Restore all files of the folder"));
  rbFiles->setToolTip(svTr("Restore the files selected in the list"));
  rbSched->setToolTip(svTr("Restore the latest version of each file from the folders of scheduled backups"));
  // The button ids are the mode values, not the layout order, so ShowSettings and SetMode can find
  // a button from FRMode.
  FModeGroup = new QButtonGroup(this);
  FModeGroup->addButton(rbFiles, rmFiles);
  FModeGroup->addButton(rbDirs, rmDirs);
  FModeGroup->addButton(rbSched, rmSched);
  // idClicked comes only from clicks, not from setChecked, so the setChecked calls made elsewhere
  // on these buttons never re-enter SetMode.
  connect(FModeGroup, &QButtonGroup::idClicked, this, [this](int id) { SetMode(id); });
  sl->addWidget(rbDirs);
  sl->addWidget(rbFiles);
  sl->addWidget(rbSched);
  top->addWidget(gbSource, 1);
  btZipMode = Button(right, "btZipMode", svTr("Switch to zip mode"), svTr("Restore from zip archives"));
  connect(btZipMode, &QPushButton::clicked, this, [this] { SetZipPage(true); });
  top->addWidget(btZipMode, 0, Qt::AlignBottom);
  rl->addLayout(top);

  auto* folderRow = new QHBoxLayout;
  auto* laFolder = new QLabel(svTr("Folder:"), right);
  edFolder = Named(new QComboBox(right), "edFolder");
  edFolder->setEditable(true);
  edFolder->setToolTip(svTr("Folder to restore from (Enter or F5 goes there)"));
  laFolder->setBuddy(edFolder);
  connect(edFolder, &QComboBox::activated, this, [this](int index) { edFolderActivated(index); });
  connect(edFolder, &QComboBox::editTextChanged, this, [this](const QString& t) { edFolderTextChanged(t); });
  // The -1 tells edFolderActivated to take the typed text instead of a history entry.
  connect(edFolder->lineEdit(), &QLineEdit::returnPressed, this, [this] { edFolderActivated(-1); });
  folderRow->addWidget(laFolder);
  folderRow->addWidget(edFolder, 1);
  rl->addLayout(folderRow);

  pgModes = Named(new QStackedWidget(right), "pgModes");
  // The indexes are the source modes.
  pgModes->addWidget(BuildFilesPage());
  pgModes->addWidget(BuildDirsPage());
  pgModes->addWidget(BuildSchedPage());
  rl->addWidget(pgModes, 1);

  auto* bottom = new QHBoxLayout;
  pnUncompress = Named(new QWidget(right), "pnUncompress");
  auto* ul = new QHBoxLayout(pnUncompress);
  ul->setContentsMargins(0, 0, 0, 0);
  ul->addWidget(new QLabel(svTr("Uncompress:"), pnUncompress));
  // This box has no handler: ShowFolder checks it whenever the shown folder holds gz files,
  // overriding the previous choice.
  GzUnPackCB = Named(new QCheckBox(svTr("gz/gze"), pnUncompress), "GzUnPackCB");
  GzUnPackCB->setToolTip(svTr("Restore compressed files (.gz, .gze) uncompressed under their original names"));
  ZipUnpackCB = Named(new QCheckBox(svTr("zip files"), pnUncompress), "ZipUnpackCB");
  ZipUnpackCB->setToolTip(svTr("Unpack zip archives that hold a single backed-up file"));
  // Toggling this box changes whether archives are folders or files, so it updates the view and
  // may re-read the list.
  connect(ZipUnpackCB, &QCheckBox::toggled, this, [this] { ZipUnpackToggled(); });
  ul->addWidget(GzUnPackCB);
  ul->addWidget(ZipUnpackCB);
  bottom->addWidget(pnUncompress);
  bottom->addStretch(1);
  btDeselectAll = Button(right, "btDeselectAll", svTr("Deselect all"), svTr("Deselect all files (Ctrl+N)"));
  btSelectAll = Button(right, "btSelectAll", svTr("Select all"), svTr("Select all files (Ctrl+A)"));
  btOpenFile = Button(right, "btOpenFile", svTr("Open selected file"), QString());
  btAssoc = Button(right, "btAssoc", svTr("Set file associations"), QString());
  MakeUnavailable(btAssoc, svTr("Open .gz, .gze and .enc files with this program"));
  connect(btDeselectAll, &QPushButton::clicked, this, [this] { DeselectAllClick(); });
  connect(btSelectAll, &QPushButton::clicked, this, [this] { SelectAllClick(); });
  for (QWidget* w : {static_cast<QWidget*>(btDeselectAll), static_cast<QWidget*>(btSelectAll),
                     static_cast<QWidget*>(btOpenFile), static_cast<QWidget*>(btAssoc)})
    bottom->addWidget(w);
  rl->addLayout(bottom);

  spDir->addWidget(tvFolders);
  spDir->addWidget(right);
  // The tree and the right panel start at 260 and 720 pixels, and extra width is shared 1 to 3
  // between them.
  spDir->setStretchFactor(0, 1);
  spDir->setStretchFactor(1, 3);
  spDir->setSizes({260, 720});
  return page;
}

QWidget* TRestoreMainForm::BuildFilesPage()
{
  // The stack shows either the file list or, for a source inside an archive, the notice in
  // laInZip; ShowFolder and ApplyView pick the page.
  pgFileList = Named(new QStackedWidget, "pgFileList");
  FFileModel = new TFileListModel(this);
  FFileModel->setReadOnly(true);
  // Hidden and system entries are listed as well, so every stored file can be chosen for a
  // restore.
  FFileModel->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  lvFiles = Named(new QTreeView(pgFileList), "lvFiles");
  lvFiles->setModel(FFileModel);
  lvFiles->setRootIsDecorated(false);
  lvFiles->setItemsExpandable(false);
  lvFiles->setSortingEnabled(true);
  lvFiles->sortByColumn(0, Qt::AscendingOrder);
  lvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvFiles->setToolTip(svTr("Files to restore: select them (Ctrl+A selects all); a double click opens a folder"));
  lvFiles->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int c = 1; c < FFileModel->columnCount(); ++c)
    lvFiles->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  lvFiles->header()->setStretchLastSection(false);
  // A double click on a file does nothing; only folders, and archives browsed as folders, are
  // opened.
  connect(lvFiles, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) { lvFilesDoubleClicked(i); });
  // The model reads a folder in the background, so files named for pre-selection may have no index
  // yet; the handler tries again once the folder has arrived.
  connect(FFileModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& d) { FileDirectoryLoaded(d); });
  laInZip = Named(new QLabel(pgFileList), "laInZip");
  laInZip->setWordWrap(true);
  laInZip->setAlignment(Qt::AlignCenter);
  pgFileList->addWidget(lvFiles);
  pgFileList->addWidget(laInZip);
  return pgFileList;
}

QWidget* TRestoreMainForm::BuildDirsPage()
{
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(0, 6, 0, 0);

  auto* filterRow = new QHBoxLayout;
  auto* laFilter = new QLabel(svTr("Filter:"), page);
  edFilter = ReadOnlyEdit(page, "edFilter", svTr("Filename filter for the files to restore"));
  btFilter = Button(page, "btFilter", svTr("Settings"), svTr("Change the filename filter"));
  laRegular = Named(new QLabel(svTr("As regular expression"), page), "laRegular");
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
  btPreview = Button(page, "btPreview", svTr("Preview"), QString());
  MakeUnavailable(btPreview, svTr("Show the files that would be restored"));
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
  btBakDefault = Button(gbBakCopies, "btBakDefault", svTr("Use default placeholder"), svTr("Set the suffix to \"bak-#\""));
  // The button only fills the field; the suffix is read back into FSet by WriteSettings.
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
  // idToggled fires both for the button going off and the one going on; acting only on the one
  // going on applies the view once per change.
  connect(FBakGroup, &QButtonGroup::idToggled, this, [this](int, bool on) {
    if (on)
      ApplyView();
  });
  auto* laBakDate = new QLabel(svTr("Restore the latest version of each file relative to a given date:"), gbBakCopies);
  laBakDate->setWordWrap(true);
  dtpBakDate = DateEdit(gbBakCopies, "dtpBakDate", svTr("Versions later than this day are not restored"));
  btBakToday = Button(gbBakCopies, "btBakToday", svTr("Set to today"), svTr("Set the date to today"));
  connect(btBakToday, &QPushButton::clicked, this, [this] { dtpBakDate->setDate(QDate::currentDate()); });
  g->addWidget(laSuffix, 0, 0);
  g->addWidget(edtBakSuffix, 0, 1, 1, 2);
  g->addWidget(btBakDefault, 0, 3);
  auto* radios = new QHBoxLayout;
  radios->addWidget(rbBakIgnore);
  radios->addWidget(rbBakExclude);
  radios->addWidget(rbBakInclude);
  radios->addStretch(1);
  g->addLayout(radios, 1, 0, 1, 4);
  g->addWidget(laBakDate, 2, 0, 1, 2);
  g->addWidget(dtpBakDate, 2, 2);
  g->addWidget(btBakToday, 2, 3);
  g->setColumnStretch(1, 1);
  l->addWidget(gbBakCopies);
  l->addStretch(1);
  return page;
}

QWidget* TRestoreMainForm::BuildSchedPage()
{
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(0, 6, 0, 0);
  auto* form = new QFormLayout;

  auto* dateRow = new QHBoxLayout;
  dtpRest = DateEdit(page, "dtpRest", svTr("Versions later than this day are not restored"));
  btRestToday = Button(page, "btRestToday", svTr("Set to today"), svTr("Set the date to today"));
  connect(btRestToday, &QPushButton::clicked, this, [this] { dtpRest->setDate(QDate::currentDate()); });
  dateRow->addWidget(dtpRest);
  dateRow->addWidget(btRestToday);
  dateRow->addStretch(1);
  auto* laRest = new QLabel(svTr("Restore the latest version of each file relative to a given date:"), page);
  laRest->setWordWrap(true);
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
  btFilter2 = Button(page, "btFilter2", svTr("Settings"), svTr("Change the filename filter"));
  // Both filter buttons edit the same FSet.FileFilter, and UpdateFilterDescriptions refreshes both
  // fields together.
  connect(btFilter2, &QPushButton::clicked, this, [this] { btFilterClick(); });
  filterRow->addWidget(edFilter2, 1);
  filterRow->addWidget(laRegular2);
  filterRow->addWidget(btFilter2);
  form->addRow(svTr("Filter:"), filterRow);
  l->addLayout(form);

  auto* previewRow = new QHBoxLayout;
  btPreview2 = Button(page, "btPreview2", svTr("Preview"), QString());
  MakeUnavailable(btPreview2, svTr("Show the files that would be restored"));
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
  rbSingleZip = Named(new QRadioButton(svTr("Single zip archive"), page), "rbSingleZip");
  rbDirZip = Named(new QRadioButton(svTr("Zip archives per directory"), page), "rbDirZip");
  rbSingleZip->setToolTip(svTr("Restore from one zip archive"));
  rbDirZip->setToolTip(svTr("Restore from the zip archives of this name in a folder and its subfolders"));
  // Only clicks reach rbZipModeClicked; the setChecked calls of ShowSettings and SelectZipArchive
  // do not.
  connect(rbSingleZip, &QRadioButton::clicked, this, [this] { rbZipModeClicked(false); });
  connect(rbDirZip, &QRadioButton::clicked, this, [this] { rbZipModeClicked(true); });
  auto* modes = new QVBoxLayout;
  modes->addWidget(rbSingleZip);
  modes->addWidget(rbDirZip);
  top->addLayout(modes);
  cbZipArchive = Named(new QComboBox(page), "cbZipArchive");
  cbZipArchive->setEditable(true);
  cbZipArchive->setToolTip(svTr("Zip archive to restore from"));
  top->addWidget(cbZipArchive, 1);
  btSelectZip = ToolButton(page, "btSelectZip", QStyle::SP_DialogOpenButton, svTr("Select zip archive for restore"));
  // The kind of dialog follows the radio button as it stands after the click.
  connect(btSelectZip, &QToolButton::clicked, this, [this] { SelectZipArchive(rbDirZip->isChecked()); });
  top->addWidget(btSelectZip);
  btDirMode = Button(page, "btDirMode", svTr("Switch to directory mode"), svTr("Restore from backup folders"));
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
  QHeaderView* h = lvZip->header();
  h->setStretchLastSection(false);
  h->setSectionResizeMode(0, QHeaderView::Stretch);
  h->setSectionResizeMode(1, QHeaderView::Fixed);
  h->setSectionResizeMode(2, QHeaderView::Fixed);
  // Before the window is placed on a screen the logical dpi falls back to 96; the fixed widths of
  // the date and size columns are computed from it by ScaleFrom96.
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
  // Resizes of the splitter arrive in eventFilter, which keeps the list's share of the panel
  // through ApplySplit.
  spZip->installEventFilter(this);
  connect(spZip, &QSplitter::splitterMoved, this, [this] {
    const QList<int> sizes = spZip->sizes();
    const int panel = sizes.value(0) + sizes.value(1);
    // A splitter without width would divide by zero below.
    if (panel <= 0)
      return;
    // The share the user dragged is kept for later resizes: sizes 300 and 600 give a panel of 900
    // and a share of about 0.667; SplitText stores the width in the form written to the settings.
    FListShare = double(sizes.value(1)) / panel;
    FSet.Split = SplitText(sizes.value(1), panel);
  });
  l->addWidget(spZip, 1);

  auto* buttons = new QHBoxLayout;
  btRootDirs = Button(page, "btRootDirs", svTr("Show only root directories"), QString());
  btAllDirs = Button(page, "btAllDirs", svTr("Show all directories"), QString());
  btReload = Button(page, "btReload", svTr("Reload zip archive(s)"), QString());
  btZipSelectAll = Button(page, "btZipSelectAll", svTr("Select all"), QString());
  btZipDeselectAll = Button(page, "btZipDeselectAll", svTr("Deselect all"), QString());
  btZipOpen = Button(page, "btZipOpen", svTr("Open selected file"), QString());
  MakeUnavailable(btRootDirs, svTr("Show only root directories"));
  MakeUnavailable(btAllDirs, svTr("Show all directories"));
  MakeUnavailable(btReload, svTr("Reload zip archive(s) (F5)"));
  MakeUnavailable(btZipSelectAll, svTr("Select all files (Ctrl+A)"));
  MakeUnavailable(btZipDeselectAll, svTr("Deselect all files (Ctrl+N)"));
  MakeUnavailable(btZipOpen, svTr("Open the selected file with its program"));
  laZipCount = Named(new QLabel(page), "laZipCount");
  for (QWidget* w : {static_cast<QWidget*>(btRootDirs), static_cast<QWidget*>(btAllDirs),
                     static_cast<QWidget*>(btReload), static_cast<QWidget*>(btZipSelectAll),
                     static_cast<QWidget*>(btZipDeselectAll), static_cast<QWidget*>(btZipOpen)})
    buttons->addWidget(w);
  buttons->addStretch(1);
  buttons->addWidget(laZipCount);
  l->addLayout(buttons);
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
  cbTarget->setToolTip(svTr("Folder the files are restored to"));
  laTarget->setBuddy(cbTarget);
  btTarget = ToolButton(panel, "btTarget", QStyle::SP_DirOpenIcon, svTr("Select where to restore files"));
  connect(btTarget, &QToolButton::clicked, this, [this] { btTargetClick(); });
  targetRow->addWidget(laTarget);
  targetRow->addWidget(cbTarget, 1);
  targetRow->addWidget(btTarget);
  l->addLayout(targetRow);

  auto* optionRow = new QHBoxLayout;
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
  btTimeCompare = ToolButton(gbOverwrite, "btTimeCompare", QStyle::SP_FileDialogDetailedView,
                             svTr("Settings for file comparison by timestamp"));
  connect(btTimeCompare, &QToolButton::clicked, this, [this] { btTimeCompareClick(); });
  ol->addWidget(rbAlways);
  ol->addWidget(rbNever);
  ol->addWidget(rbOlder);
  ol->addWidget(btTimeCompare);
  optionRow->addWidget(gbOverwrite);

  auto* checks = new QVBoxLayout;
  cbProtected = Named(new QCheckBox(svTr("Overwrite write-protected files"), panel), "cbProtected");
  cbProtected->setToolTip(svTr("Existing write-protected files may be replaced"));
  cbResArchive = Named(new QCheckBox(svTr("Reset archive bit"), panel), "cbResArchive");
  cbResArchive->setToolTip(svTr("Mark restored files as backed up"));
  cbCreationTime = Named(new QCheckBox(svTr("Restore creation time"), panel), "cbCreationTime");
  // The setting is kept for the settings file, but this system has no settable creation time.
  cbCreationTime->setToolTip(svTr("Restore creation time") + QLatin1Char('\n')
                             + svTr("This system cannot set the creation time of a file."));
  cbCreationTime->setEnabled(false);
  checks->addWidget(cbProtected);
  checks->addWidget(cbResArchive);
  checks->addWidget(cbCreationTime);
  optionRow->addLayout(checks);
  optionRow->addStretch(1);
  btRestore = Button(panel, "btRestore", svTr("Restore"), QString());
  btRestore->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  // Doubling both size hints makes the main action button stand out from the others in the row.
  btRestore->setMinimumHeight(btRestore->sizeHint().height() * 2);
  btRestore->setMinimumWidth(btRestore->sizeHint().width() * 2);
  MakeUnavailable(btRestore, svTr("Start restoring files"));
  optionRow->addWidget(btRestore);
  l->addLayout(optionRow);

  auto* statusRow = new QHBoxLayout;
  laFile = Named(new QLabel(panel), "laFile");
  laFile->setMinimumWidth(100);
  // An ignored horizontal size policy keeps a long file name from widening the window; the label
  // is cut instead, down to its 100 pixel minimum.
  laFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  laCount = Named(new QLabel(panel), "laCount");
  btPause = ToolButton(panel, "btPause", QStyle::SP_MediaPause, svTr("Pause"));
  // There is nothing to pause until a restore runs.
  btPause->setEnabled(false);
  pbProgress = Named(new QProgressBar(panel), "pbProgress");
  // The bar works in values from 0 to 100 and shows no text.
  pbProgress->setRange(0, 100);
  pbProgress->setValue(0);
  pbProgress->setTextVisible(false);
  pbProgress->setMaximumWidth(300);
  statusRow->addWidget(laFile, 1);
  statusRow->addWidget(laCount);
  statusRow->addWidget(btPause);
  statusRow->addWidget(pbProgress, 1);
  l->addLayout(statusRow);

  auto* buttonRow = new QHBoxLayout;
  btLog = Button(panel, "btLog", svTr("Restore log"), svTr("View Restore log"));
  btLog->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  btHelp = Button(panel, "btHelp", svTr("Help"), svTr("Program help (F1)"));
  btHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
  btInfo = Button(panel, "btInfo", svTr("Info"), svTr("Info about the program"));
  btInfo->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
  btQuit = Button(panel, "btQuit", svTr("Quit"), svTr("Quit program and save settings"));
  btQuit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  connect(btLog, &QPushButton::clicked, this, [this] { btLogClick(); });
  connect(btHelp, &QPushButton::clicked, this, &TSvMainForm::ShowProgramHelp);
  connect(btInfo, &QPushButton::clicked, this, &TSvMainForm::ShowVersionInfo);
  // Closing goes through closeEvent, where the viewing folder is removed once the base class
  // accepts the close.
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
  // Each action is added to the form with window context, so its shortcut works from any control
  // of the window; the slots themselves check page and mode.
  const auto add = [this](const QKeySequence& key, void (TRestoreMainForm::*slot)()) {
    auto* a = new QAction(this);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, slot);
    addAction(a);
  };
  add(QKeySequence(Qt::CTRL | Qt::Key_A), &TRestoreMainForm::SelectAllClick);
  add(QKeySequence(Qt::CTRL | Qt::Key_N), &TRestoreMainForm::DeselectAllClick);
  // F5 gives the same reload as Enter in the folder field, as the field's tooltip promises.
  add(QKeySequence(Qt::Key_F5), &TRestoreMainForm::ReloadClick);
}

// ---------------------------------------------------------------------------------------------
// Settings

void TRestoreMainForm::ReadSettings(const TMemIniFile& ini)
{
  // Defaults first, built from the user path and today, so any key missing from the ini keeps a
  // defined value.
  FSet = DefaultRestoreSettings(WithoutSlash(Suite().UserPath), QDate::currentDate());
  // A filter error is not shown here, because the window is not up yet; showEvent shows it once.
  FFilterError = ReadRestoreSettings(ini, FSet);
}

void TRestoreMainForm::ShowSettings()
{
  cbProtected->setChecked(FSet.ReadProtected);
  cbResArchive->setChecked(FSet.ArchiveBit);
  GzUnPackCB->setChecked(FSet.GzUnpack);
  {
    // Blocking the signal keeps ZipUnpackToggled from running ApplyView and NavigateTo before mode
    // and source have been set below.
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
  // Checking the bak button fires idToggled and so an ApplyView with the state known so far; the
  // final ApplyView comes from ShowFolder and SetZipPage below.
  FBakGroup->button(FSet.BakMode)->setChecked(true);
  rbDirZip->setChecked(FSet.ZipDirMode);
  rbSingleZip->setChecked(!FSet.ZipDirMode);

  SetFilterDialogIni(SettingsFiles().IniName, kFilterDialogSection);
  UpdateFilterDescriptions();

  const QString target = WithoutSlash(FSet.Target);
  // Adding the target to the history first makes the saved target appear among the list entries as
  // well as in the edit field.
  FSet.TargetHistory.Add(target);
  ShowHistory(cbTarget, FSet.TargetHistory);
  cbTarget->setEditText(target);
  ShowHistory(cbZipArchive, FSet.ZipHistory);
  // The archive field shows the start archive, which may come from the command line rather than
  // the last saved one.
  cbZipArchive->setEditText(FStart.ZipArchive);
  {
    const QSignalBlocker block(edFolder);
    // The history fill would otherwise fire editTextChanged and ApplyView for every entry;
    // ShowFolder sets the real text later.
    ShowHistory(edFolder, FSet.SourceHistory);
  }

  laFile->clear();
  laCount->clear();
  if (FViewDir)
    MakeUnavailable(btOpenFile, svTr("Open the selected file with its program"));
  else
    MakeUnavailable(btOpenFile, SvFormat("The private folder for viewing files could not be created: %s", {FViewError}));

  // AcceptedMode may refuse the requested mode for a source inside an archive, as SetMode's
  // warning about schedules shows.
  FRMode = AcceptedMode(FStart.RMode, SplitZipPath(FStart.Source).InsideZip());
  FModeGroup->button(FRMode)->setChecked(true);
  // Must be set before NavigateTo, whose ShowFolder tries the pre-selection at once and
  // FileDirectoryLoaded again once the folder is read.
  FFileList = FStart.FileList;
  // A folder that is missing now (a backup drive not plugged in) stays the saved source until
  // the user goes elsewhere; the page meanwhile shows its nearest existing parent.
  FSet.Source = FStart.Source;
  NavigateTo(FStart.Source);

  SetZipPage(FStart.ZipMode);
  // An archive field that names no archive asks for one as soon as the window is up.
  FStartDialogDue = FZipPage && FirstMatchingFile(FStart.ZipArchive).isEmpty();
}

void TRestoreMainForm::WriteSettings(TMemIniFile& ini)
{
  // The source, zip mode, history lists, split and time comparison values are not read from
  // widgets here; the handlers keep them in FSet as they change.
  FSet.Target = cbTarget->currentText();
  FSet.RMode = FRMode;
  FSet.ReadProtected = cbProtected->isChecked();
  FSet.ArchiveBit = cbResArchive->isChecked();
  FSet.GzUnpack = GzUnPackCB->isChecked();
  FSet.ZipUnpack = ZipUnpackCB->isChecked();
  FSet.CreationTime = cbCreationTime->isChecked();
  FSet.SubDirs = cbSubdirs->isChecked();
  FSet.EmptyDirs = cbEmptyDirs->isChecked();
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
  TRestoreViewInput in;
  in.ZipPage = FZipPage;
  in.Mode = FRMode;
  in.FolderInZip = FSourceInZip;
  // The typed text is checked as well as the shown folder, so the pages follow the folder field
  // while the user is still typing.
  in.TypedInZip = SplitZipPath(edFolder->currentText()).InsideZip();
  in.ZipUnpack = ZipUnpackCB->isChecked();
  in.BakMode = FBakGroup->checkedId();
  // RestoreView decides every flag from the inputs; this method only puts them on the widgets.
  const TRestoreView v = RestoreView(in);

  pgModes->setCurrentIndex(v.SubPage);
  btOpenFile->setVisible(v.FileButtons);
  btSelectAll->setVisible(v.FileButtons);
  btDeselectAll->setVisible(v.FileButtons);
  pnUncompress->setVisible(v.Uncompress);
  cbCreationTime->setVisible(v.CreationTime);
  cbSubdirs->setVisible(v.SubdirControls);
  gbBakCopies->setVisible(v.SubdirControls);
  edtBakSuffix->setEnabled(v.BakSuffix);
  btBakDefault->setEnabled(v.BakSuffix);
  dtpBakDate->setEnabled(v.BakDate);
  btBakToday->setEnabled(v.BakDate);

  const QDir::Filters treeFilter = QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden
                                   | (v.ZipAsFolders ? QDir::Files : QDir::Filters());
  // setFilter makes the model refresh its contents, so it runs only when the filter really
  // changes.
  if (FDirModel->filter() != treeFilter)
    FDirModel->setFilter(treeFilter);
  FFileModel->SetZipAsFolders(v.ZipAsFolders);
  // The casts give both branches of the conditional one type.
  pgFileList->setCurrentWidget(FSourceInZip ? static_cast<QWidget*>(laInZip) : lvFiles);
}

void TRestoreMainForm::UpdateCaption()
{
  setWindowTitle(RestoreCaption(FZipPage, Suite().Info.Version));
}

void TRestoreMainForm::UpdateFilterDescriptions()
{
  const QString text = FilterDescription(FSet.FileFilter);
  // The regular-expression labels stay hidden while the filter is switched off, whatever its
  // stored flag says.
  const bool regular = FSet.FileFilter.Mode() != fmOff && FSet.FileFilter.Regular();
  edFilter->setText(text);
  edFilter2->setText(text);
  laRegular->setVisible(regular);
  laRegular2->setVisible(regular);
}

void TRestoreMainForm::ApplySplit()
{
  // A hidden splitter has no meaningful sizes; showEvent and SetZipPage call again once it is
  // shown.
  if (!spZip->isVisible())
    return;
  const QList<int> sizes = spZip->sizes();
  const int panel = sizes.value(0) + sizes.value(1);
  if (panel <= 0)
    return;
  // The stored width is checked once; afterwards the list keeps its share of the panel when
  // the window changes size.
  if (FListShare <= 0)
    FListShare = double(SplitListWidth(FSet.Split, panel)) / panel;
  const int list = qRound(FListShare * panel);
  // Sizes are only set when they differ, which avoids needless relayout on every resize event.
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
  // The clicked button is already checked, so the button of the accepted mode is checked again in
  // case AcceptedMode refused the choice.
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
  // NavigationTarget decides the folder actually shown, which for a missing folder can differ from
  // the path asked for; FSource then holds that shown folder.
  const QString target = NavigationTarget(path, Suite().UserPath, SystemShellPlaces().Network);
  ShowFolder(target);
  SelectInTree(target);
}

// Shows one folder in the right panel without touching the tree; callers that want the tree to
// follow use NavigateTo.
void TRestoreMainForm::ShowFolder(const QString& path)
{
  FSource = path;
  FSourceInZip = SplitZipPath(path).InsideZip();
  {
    const QSignalBlocker block(edFolder);
    // Blocked so that setting the text does not fire edFolderTextChanged and a second ApplyView.
    edFolder->setEditText(path);
  }
  if (FSourceInZip) {
    laInZip->setText(SvFormat("\"%s\" lies inside a zip archive.\nListing the files of zip archives is not available in "
                              "this version yet; use the zip page instead.",
                              {QDir::toNativeSeparators(path)}));
  } else {
    GzUnPackCB->setChecked(FolderHasGzFiles(path));
    FFileModel->setRootPath(path);
    // The index may stand for a folder still being read; its entries arrive later and trigger
    // FileDirectoryLoaded.
    lvFiles->setRootIndex(FFileModel->index(path));
  }
  // Runs after FSourceInZip is set, since the view reads it to choose between list and notice.
  ApplyView();
  if (!FFileList.isEmpty())
    PreselectFiles();
}

void TRestoreMainForm::SelectInTree(const QString& path)
{
  QString node = path;
  const TZipPath zip = SplitZipPath(path);
  if (zip.InsideZip())
    node = FDirModel->filter().testFlag(QDir::Files) ? zip.Archive : QFileInfo(zip.Archive).path();
  const QModelIndex index = FDirModel->index(node);
  if (!index.isValid())
    return;
  // Without the flag tvFoldersCurrentChanged would clear the pending file list and scroll target
  // and show the folder a second time.
  FNavigating = true;
  tvFolders->setCurrentIndex(index);
  FNavigating = false;
  ScrollTreeTo(index);
  // Kept after this call, so that directoryLoaded for a folder on the way can bring the node into
  // view again once it is sorted in.
  FPendingTreePath = node;
}

void TRestoreMainForm::ScrollTreeTo(const QModelIndex& index)
{
  if (!index.isValid())
    return;
  tvFolders->scrollTo(index, QAbstractItemView::PositionAtCenter);
  // Sideways only as far as the start of the name, so that the path above it stays readable.
  QScrollBar* bar = tvFolders->horizontalScrollBar();
  // The visual rect is relative to the viewport, so the bar's value is added to get an absolute
  // position, and 40 pixels of indentation are left visible: a left edge of 120 with value 30
  // gives 110; qMax keeps it at 0 or above.
  bar->setValue(qMax(0, tvFolders->visualRect(index).left() + bar->value() - 40));
}

void TRestoreMainForm::PreselectFiles()
{
  // Pre-selection is only meaningful in the selected-files mode on a real folder; in any other
  // case the pending list is dropped.
  if (FSourceInZip || FRMode != rmFiles) {
    FFileList.clear();
    return;
  }
  QItemSelection selection;
  QModelIndex last;
  for (const QString& name : std::as_const(FFileList)) {
    // The names are relative to the shown folder; names that are missing or not selectable, such
    // as folders, are skipped.
    const QModelIndex index = FFileModel->index(QDir(FSource).filePath(name));
    if (index.isValid() && (FFileModel->flags(index) & Qt::ItemIsSelectable)) {
      selection.select(index, index);
      last = index;
    }
  }
  if (!last.isValid())
    return;
  // The found files replace any earlier selection; the last one becomes current without changing
  // the selection and is scrolled into view.
  lvFiles->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  lvFiles->selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
  lvFiles->scrollTo(last);
}

void TRestoreMainForm::FileDirectoryLoaded(const QString& dir)
{
  // Paths are compared after cleaning, so "/a/b/" and "/a/b" match; other folders loaded in the
  // meantime are ignored.
  if (FFileList.isEmpty() || QDir::cleanPath(dir) != QDir::cleanPath(FSource))
    return;
  PreselectFiles();
  // The folder is read now: later changes of the list are the user's.
  FFileList.clear();
}

void TRestoreMainForm::tvFoldersCurrentChanged(const QModelIndex& current)
{
  // Changes made by SelectInTree, and invalid indexes, are ignored.
  if (FNavigating || !current.isValid())
    return;
  // A user move ends the automatic scroll and the pending pre-selection, so neither overrides the
  // user's new choice.
  FPendingTreePath.clear();
  FFileList.clear();
  ShowFolder(FDirModel->filePath(current));
  // Only user navigation updates the saved source; NavigateTo alone leaves FSet.Source as it was.
  FSet.Source = FSource;
}

void TRestoreMainForm::lvFilesDoubleClicked(const QModelIndex& index)
{
  // Archives count here only while they are browsed as folders; files are not opened by a double
  // click.
  if (FFileModel->IsFolder(index)) {
    NavigateTo(FFileModel->filePath(index));
    FSet.Source = FSource;
  }
}

void TRestoreMainForm::edFolderActivated(int index)
{
  const QString text = index >= 0 ? edFolder->itemText(index) : edFolder->currentText();
  // A source inside an archive cannot serve the schedule mode, so the mode falls back to the whole
  // directory quietly; setChecked fires no idClicked, so SetMode with its warning is not called.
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
  // The view depends on whether the typed text points into an archive, so it follows every
  // keystroke.
  ApplyView();
}

void TRestoreMainForm::ZipUnpackToggled()
{
  // ApplyView runs first so that the file model already has the new archive setting when the list
  // is re-read.
  ApplyView();
  // A checked box turns archives from folders into files of the list.
  if (FRMode == rmFiles)
    NavigateTo(FSource);
}

void TRestoreMainForm::btFilterClick()
{
  // The dialog edits FSet.FileFilter in place; only when it reports success are both description
  // fields refreshed.
  if (ExecuteFilterDialog(svTr("Filter for filenames"), svTr("Restore files"), true, true, FSet.FileFilter, this))
    UpdateFilterDescriptions();
}

// ---------------------------------------------------------------------------------------------
// Pages and the control panel

void TRestoreMainForm::SetZipPage(bool on)
{
  FZipPage = on;
  pgMain->setCurrentIndex(on ? 1 : 0);
  ApplyView();
  UpdateCaption();
  // The split can only be applied once the zip page is shown and its splitter has real sizes.
  if (on)
    ApplySplit();
}

void TRestoreMainForm::SelectZipArchive(bool dirMode)
{
  const QString field = cbZipArchive->currentText().trimmed();
  QString startDir;
  QString startFile;
  // The dialog starts in the folder of the path in the field; with an empty field it starts in the
  // current source folder, or the user path when there is none.
  if (!field.isEmpty()) {
    const QFileInfo fi(field);
    startDir = fi.path();
    startFile = fi.fileName();
  } else {
    startDir = FSource.isEmpty() ? Suite().UserPath : FSource;
  }
  QFileDialog dlg(this,
                  dirMode ? svTr("Select zip archive in root folder for restore") : svTr("Select zip archive for restore"),
                  startDir);
  dlg.setNameFilters({svTr("Zip archives") + QStringLiteral(" (*.zip)"), svTr("all") + QStringLiteral(" (*)")});
  dlg.setDefaultSuffix(QStringLiteral("zip"));
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  // A pattern such as "*.zip" is no real file to select, so only plain names are preselected.
  if (!startFile.isEmpty() && !startFile.contains(QLatin1Char('*')))
    dlg.selectFile(startFile);
  // On cancel the radio buttons return to the saved zip mode, since the click that opened the
  // dialog has already checked the other one.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
    rbDirZip->setChecked(FSet.ZipDirMode);
    rbSingleZip->setChecked(!FSet.ZipDirMode);
    return;
  }
  const QString file = dlg.selectedFiles().first();
  FSet.ZipHistory.Add(file);
  ShowHistory(cbZipArchive, FSet.ZipHistory);
  cbZipArchive->setEditText(file);
  // Only an accepted archive changes the saved zip mode, which rbZipModeClicked compares against.
  FSet.ZipDirMode = dirMode;
  rbDirZip->setChecked(dirMode);
  rbSingleZip->setChecked(!dirMode);
}

void TRestoreMainForm::rbZipModeClicked(bool dirMode)
{
  // Clicking the button of the mode already saved opens nothing; the visibility check skips calls
  // before the window is shown.
  if (isVisible() && dirMode != FSet.ZipDirMode)
    SelectZipArchive(dirMode);
}

void TRestoreMainForm::btTargetClick()
{
  // The dialog is created once, owned by the form, and keeps its settings between uses.
  if (!FDirDialog) {
    FDirDialog = new TShellDirDialog(this);
    FDirDialog->LoadSettings(SettingsFiles().IniName, kDirDialogSection);
  }
  QString folder = cbTarget->currentText();
  // Execute writes the chosen folder into folder; on cancel nothing changes.
  if (!FDirDialog->Execute(svTr("Select destination directory"), false, false, Suite().UserPath, folder))
    return;
  folder = WithoutSlash(folder);
  FSet.TargetHistory.Add(folder);
  ShowHistory(cbTarget, FSet.TargetHistory);
  cbTarget->setEditText(folder);
}

void TRestoreMainForm::btTimeCompareClick()
{
  TTimeCompareDialog dlg(this);
  // The dialog edits the time tolerance and the daylight-saving choice in FSet directly.
  dlg.Execute(BelowControl(btTimeCompare), FSet.DeltaTime, FSet.DstIgnore);
}

void TRestoreMainForm::btLogClick()
{
  const QString log = SettingsFiles().LogName;
  // A missing log gives a warning below the button instead of an empty viewer.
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
  // The viewer jumps between sections by the program's internal name and between errors by the "
  // *** " marker written in front of failed entries.
  r.NextErrorHint = svTr("Next error");
  r.ErrorMarker = QStringLiteral("  *** ");
  r.Filter = SvFormat("Log files|*.%s|all|*.*", {QStringLiteral("log")});
  r.Pos = BelowControl(btLog);
  r.IniName = SettingsFiles().IniName;
  ShowTextFile(this, r);
}

void TRestoreMainForm::SelectAllClick()
{
  // While the source lies inside an archive the list is hidden behind the notice, so selecting in
  // it is skipped.
  if (!FZipPage && FRMode == rmFiles && !FSourceInZip)
    lvFiles->selectAll();
}

void TRestoreMainForm::DeselectAllClick()
{
  if (!FZipPage && FRMode == rmFiles)
    lvFiles->clearSelection();
}

void TRestoreMainForm::ReloadClick()
{
  // The zip page's archives are read by its loader, which this version does not have.
  if (!FZipPage) {
    // Navigating to the typed text again doubles as a refresh of the folder tree and list.
    NavigateTo(edFolder->currentText());
    FSet.Source = FSource;
  }
}

// ---------------------------------------------------------------------------------------------
// Window events

void TRestoreMainForm::showEvent(QShowEvent* event)
{
  TSvMainForm::showEvent(event);
  // Now that the window is visible the splitter has real sizes and the stored split can be
  // applied.
  ApplySplit();
  // Only a show requested by the program brings the window to the front; a spontaneous one comes
  // from the window system.
  if (!event->spontaneous())
    activateWindow();
  if (FStartDialogDue) {
    // The flag is cleared first so a later show does not open the dialog again; the zero timer
    // lets the window appear before the modal dialog opens.
    FStartDialogDue = false;
    QTimer::singleShot(0, this, [this] { SelectZipArchive(FSet.ZipDirMode); });
  }
  if (!FFilterError.isEmpty()) {
    // The text is copied and cleared before deferring, so the warning appears once even if the
    // window is shown again.
    const QString text = FFilterError;
    FFilterError.clear();
    QTimer::singleShot(0, this, [text] { WarningDialog(text); });
  }
}

bool TRestoreMainForm::eventFilter(QObject* watched, QEvent* event)
{
  // Keeps the list's share of the zip splitter whenever the splitter itself is resized.
  if (watched == spZip && event->type() == QEvent::Resize)
    ApplySplit();
  return TSvMainForm::eventFilter(watched, event);
}

void TRestoreMainForm::closeEvent(QCloseEvent* event)
{
  TSvMainForm::closeEvent(event);
  // Only an accepted close removes the viewing folder; QTemporaryDir deletes it with its contents,
  // and a refused close keeps it for further viewing.
  if (event->isAccepted())
    FViewDir.reset();
}
