/*
 * Implements a folder chooser. Root buttons pick what the tree shows, the tree and an optional
 * file list share a splitter, and an editable combo box holds the path and its history. The tree
 * and the field follow each other. SetFieldText writes the field under FSettingText, and a typed
 * complete folder moves the tree under FFromField, so neither change echoes back. UpdateOk runs
 * after each change and enables OK only for a folder on which the field and CurrentPath agree.
 * LoadSettings reads the size, place, widths, file view and history, and every close writes them
 * back.
 */
#include "dialogs/ui/ShellDirDlg.h"

#include "dialogs/DirOperations.h"
#include "dialogs/FolderModel.h"
#include "dialogs/SizeText.h"
#include "dialogs/ui/InputDlgs.h"
#include "dialogs/ui/ShowMessageDlg.h"
#include "engine/PathUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/SvUtils.h"
#include "foundation/ui/HistoryCombo.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
const int kDesignHeight = 440;
const int kDesignDirWidth = 280;
const int kDesignFileWidth = 260;

// Normalises separators and the "." and ".." parts; an empty path stays empty.
QString Clean(const QString& path)
{
  return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

bool IsFolder(const QString& path)
{
  // Relative paths do not count, so a half-typed name is never resolved against the working
  // directory.
  return IsAbsolutePath(path) && QFileInfo(path).isDir();
}
} // namespace

TShellDirDialog::TShellDirDialog(QWidget* parent)
  : QDialog(parent)
{
  setObjectName(QStringLiteral("ShellDirDialog"));
  const QFileIconProvider icons;
  // Checkable buttons with the text under a 32-pixel icon; the exclusive group below keeps one
  // root checked at a time.
  auto rootButton = [&](const QString& name, const QString& text, const QIcon& icon, const QString& hint) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    b->setIcon(icon);
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setToolTip(hint);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    b->setMinimumWidth(84);
    return b;
  };
  btDesktop = rootButton(QStringLiteral("btDesktop"), svTr("Desktop"), icons.icon(QAbstractFileIconProvider::Desktop),
                         svTr("Show the desktop folder (Alt+T)"));
  btDocuments = rootButton(QStringLiteral("btDocuments"), svTr("Documents"), icons.icon(QAbstractFileIconProvider::Folder),
                           svTr("Show the documents folder (Alt+D)"));
  btComputer = rootButton(QStringLiteral("btComputer"), svTr("Computer"), icons.icon(QAbstractFileIconProvider::Computer),
                          svTr("Show all folders of this computer (Alt+C)"));
  btNetwork = rootButton(QStringLiteral("btNetwork"), svTr("Network"), icons.icon(QAbstractFileIconProvider::Network),
                         svTr("Show the mounted network folders (Alt+W)"));
  FRootGroup = new QButtonGroup(this);
  // The button ids are TShellRoot values, which RootButtonClick casts back.
  FRootGroup->addButton(btDesktop, srDesktop);
  FRootGroup->addButton(btDocuments, srDocuments);
  FRootGroup->addButton(btComputer, srComputer);
  FRootGroup->addButton(btNetwork, srNetwork);
  connect(FRootGroup, &QButtonGroup::idClicked, this, &TShellDirDialog::RootButtonClick);

  tvFolders = new QTreeView(this);
  tvFolders->setObjectName(QStringLiteral("tvFolders"));
  tvFolders->setHeaderHidden(true);
  tvFolders->setUniformRowHeights(true);
  tvFolders->setContextMenuPolicy(Qt::CustomContextMenu);
  tvFolders->setToolTip(svTr("Folders; the right mouse button opens a menu to create and delete folders"));
  lvFiles = new QTreeView(this);
  lvFiles->setObjectName(QStringLiteral("lvFiles"));
  lvFiles->setRootIsDecorated(false);
  lvFiles->setItemsExpandable(false);
  lvFiles->setSortingEnabled(true);
  // The file list only shows files; nothing can be selected in it.
  lvFiles->setSelectionMode(QAbstractItemView::NoSelection);
  lvFiles->setToolTip(svTr("Files of the selected folder"));
  spPanels = new QSplitter(this);
  spPanels->addWidget(tvFolders);
  spPanels->addWidget(lvFiles);
  spPanels->setChildrenCollapsible(false);

  FDirModel = new TFolderModel(TFolderModel::fmFolderTree, this);
  FDirModel->SetIcon(icons.icon(QAbstractFileIconProvider::Folder));
  FFileModel = new TFolderModel(TFolderModel::fmFileList, this);
  FFileModel->SetIcon(icons.icon(QAbstractFileIconProvider::File));
  tvFolders->setModel(FDirModel);
  // The tree shows names only, without the size column.
  tvFolders->hideColumn(TFolderModel::fcSize);
  lvFiles->setModel(FFileModel);
  lvFiles->sortByColumn(TFolderModel::fcName, Qt::AscendingOrder);
  lvFiles->header()->setSectionResizeMode(TFolderModel::fcName, QHeaderView::Stretch);
  lvFiles->header()->setSectionResizeMode(TFolderModel::fcSize, QHeaderView::ResizeToContents);
  lvFiles->header()->setStretchLastSection(false);
  // Moving the current folder in the tree writes it into the field.
  connect(tvFolders->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TShellDirDialog::tvFoldersCurrentChanged);

  auto* lbDirectory = new QLabel(svTr("Directory:"), this);
  cbDirectory = new QComboBox(this);
  cbDirectory->setObjectName(QStringLiteral("cbDirectory"));
  cbDirectory->setEditable(true);
  // NoInsert keeps typed text out of the list; done adds a chosen folder to the history instead.
  cbDirectory->setInsertPolicy(QComboBox::NoInsert);
  cbDirectory->setMaxVisibleItems(kDirHistoryCount);
  cbDirectory->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  cbDirectory->setToolTip(svTr("The chosen folder; type a path or choose one used before"));
  lbDirectory->setBuddy(cbDirectory);
  connect(cbDirectory, &QComboBox::editTextChanged, this, &TShellDirDialog::cbDirectoryEditTextChanged);
  auto toolButton = [&](const QString& name, QStyle::StandardPixmap icon, const QString& hint) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setIcon(style()->standardIcon(icon, nullptr, this));
    b->setToolTip(hint);
    return b;
  };
  btDefault = toolButton(QStringLiteral("btDefault"), QStyle::SP_DirHomeIcon, QString());
  btUp = toolButton(QStringLiteral("btUp"), QStyle::SP_FileDialogToParent, svTr("One folder up (Alt+U)"));
  btNewFolder = toolButton(QStringLiteral("btNewFolder"), QStyle::SP_FileDialogNewFolder, svTr("Create new folder"));
  connect(btDefault, &QToolButton::clicked, this, &TShellDirDialog::btDefaultClick);
  connect(btUp, &QToolButton::clicked, this, &TShellDirDialog::btUpClick);
  connect(btNewFolder, &QToolButton::clicked, this, &TShellDirDialog::btNewFolderClick);

  cbFiles = new QCheckBox(svTr("Show files"), this);
  cbFiles->setObjectName(QStringLiteral("cbFiles"));
  cbFiles->setToolTip(svTr("Show the files of the selected folder"));
  // toggled drives ShowFiles, which resizes the window, so Execute blocks this signal while it
  // sets the saved state.
  connect(cbFiles, &QCheckBox::toggled, this, &TShellDirDialog::ShowFiles);
  lbFree = new QLabel(this);
  lbFree->setObjectName(QStringLiteral("lbFree"));
  lbFree->setToolTip(svTr("Free space of the drive that holds the folder"));
  btOK = new QPushButton(svTr("OK"), this);
  btOK->setObjectName(QStringLiteral("btOK"));
  btOK->setDefault(true);
  btCancel = new QPushButton(svTr("Cancel"), this);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

  pmFolders = new QMenu(this);
  pmFolders->addAction(svTr("Create folder"), this, &TShellDirDialog::btNewFolderClick);
  pmFolders->addAction(svTr("Delete folder"), this, &TShellDirDialog::DeleteFolderClick);
  pmFolders->addAction(svTr("Update"), QKeySequence(Qt::Key_F5), this, &TShellDirDialog::Refresh);
  pmFolders->addSeparator();
  // This entry only closes the menu.
  pmFolders->addAction(svTr("Cancel"), pmFolders, &QMenu::close);
  connect(tvFolders, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pmFolders->popup(tvFolders->viewport()->mapToGlobal(p)); });

  auto* roots = new QVBoxLayout;
  roots->addWidget(btDesktop);
  roots->addWidget(btDocuments);
  roots->addWidget(btComputer);
  roots->addWidget(btNetwork);
  roots->addStretch(1);
  auto* dirRow = new QHBoxLayout;
  dirRow->addWidget(lbDirectory);
  dirRow->addWidget(cbDirectory, 1);
  dirRow->addWidget(btDefault);
  dirRow->addWidget(btUp);
  dirRow->addWidget(btNewFolder);
  auto* okRow = new QHBoxLayout;
  okRow->addWidget(cbFiles);
  okRow->addSpacing(12);
  okRow->addWidget(lbFree, 1);
  okRow->addWidget(btOK);
  okRow->addWidget(btCancel);
  auto* right = new QVBoxLayout;
  right->addWidget(spPanels, 1);
  right->addLayout(dirRow);
  right->addLayout(okRow);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(roots);
  layout->addLayout(right, 1);

  // Each shortcut clicks its button, so it runs the same slot as a mouse click; a disabled or
  // hidden button is left alone.
  const auto key = [this](QKeyCombination k, auto slot) {
    connect(new QShortcut(QKeySequence(k), this), &QShortcut::activated, this, slot);
  };
  key(Qt::ALT | Qt::Key_C, [this] { if (btComputer->isEnabled()) btComputer->click(); });
  key(Qt::ALT | Qt::Key_D, [this] { if (btDocuments->isEnabled()) btDocuments->click(); });
  key(Qt::ALT | Qt::Key_T, [this] { if (btDesktop->isEnabled()) btDesktop->click(); });
  key(Qt::ALT | Qt::Key_W, [this] { if (btNetwork->isEnabled()) btNetwork->click(); });
  key(Qt::ALT | Qt::Key_H, [this] { if (btDefault->isVisible()) btDefault->click(); });
  key(Qt::ALT | Qt::Key_U, [this] { btUp->click(); });

  // This is the design size until Execute sizes the window from the settings; the file list starts
  // hidden.
  resize(120 + kDesignDirWidth, kDesignHeight);
  spPanels->setSizes({kDesignDirWidth, kDesignFileWidth});
  lvFiles->setVisible(false);
}

TShellDirDialog::~TShellDirDialog() = default;

void TShellDirDialog::LoadSettings(const QString& iniName, const QString& section)
{
  FIniName = iniName;
  FIniSection = section;
  // Without a section or an existing file, the defaults in FSettings stay; the name and section
  // are kept anyway, and SaveSettings writes only when both are set.
  if (section.isEmpty() || !QFileInfo::exists(iniName))
    return;
  const auto ini = TUnicodeIniFile::CreateForRead(iniName);
  ReadShellDirSettings(*ini, section, FSettings);
}

bool TShellDirDialog::Execute(const QString& title, bool showHidden, bool fileView, const QString& defaultDir,
                              QString& folder)
{
  setWindowTitle(title.isEmpty() ? svTr("Select directory") : title);
  FDirModel->SetShowHidden(showHidden);
  FFileModel->SetShowHidden(showHidden);
  FDefaultDir = Clean(defaultDir.trimmed());
  btDefault->setVisible(!FDefaultDir.isEmpty());
  btDefault->setToolTip(svTr("Default: ") + FDefaultDir + QStringLiteral(" (Alt+H)"));
  // The places are read anew on every run, and the network and documents buttons are enabled only
  // when their place is known.
  FPlaces = SystemShellPlaces();
  QList<QByteArray> hidden;
  // Folders hidden in the computer view, in native encoding for the model.
  for (const QString& h : FPlaces.Computer.Hidden)
    hidden.append(QFile::encodeName(h));
  FDirModel->SetHiddenPaths(hidden);
  btNetwork->setEnabled(!FPlaces.Network.isEmpty());
  btDocuments->setEnabled(!FPlaces.Documents.isEmpty());

  // Size and place: the saved height and panel widths, the saved position kept on its monitor.
  const int dirWidth = FSettings.DirWidth > 50 ? FSettings.DirWidth : kDesignDirWidth;
  const int fileWidth = FSettings.FileWidth > 50 ? FSettings.FileWidth : kDesignFileWidth;
  cbFiles->setVisible(fileView);
  {
    // The saved state is set without toggled, so ShowFiles does not resize the window here; the
    // list and splitter are set directly below.
    const QSignalBlocker block(cbFiles);
    cbFiles->setChecked(FSettings.FileView);
  }
  // The list shows only when the caller allows the file view and the view was on when last saved.
  const bool files = fileView && FSettings.FileView;
  lvFiles->setVisible(files);
  spPanels->setSizes({dirWidth, files ? fileWidth : 0});
  int rootsWidth = 0;
  for (const QAbstractButton* b : FRootGroup->buttons())
    rootsWidth = qMax(rootsWidth, b->sizeHint().width());
  const QMargins m = layout()->contentsMargins();
  // The width is the margins, the spacing, the widest root button and the tree, plus the list and
  // the splitter handle while the list shows. Example: margins 9 + 9, spacing 6, buttons 84, tree
  // 280, list 260 and handle 5 give 653.
  resize(m.left() + m.right() + layout()->spacing() + rootsWidth + dirWidth
           + (files ? fileWidth + spPanels->handleWidth() : 0),
         FSettings.Height > 100 ? FSettings.Height : kDesignHeight);
  // A Top of 0 counts as no saved position: the window is centred on the parent's screen, or on
  // the primary screen.
  if (FSettings.Top == 0) {
    const QScreen* s = parentWidget() && parentWidget()->screen() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (s)
      move(s->availableGeometry().center() - rect().center());
  } else {
    // A negative saved Left keeps the current x.
    PlaceWindowAt(this, QPoint(FSettings.Left >= 0 ? FSettings.Left : x(), FSettings.Top));
  }

  {
    const QSignalBlocker block(cbDirectory);
    // The signal is blocked so that filling the list does not run cbDirectoryEditTextChanged.
    ShowHistory(cbDirectory, FSettings.History, 1);
  }
  // The caller's folder decides the root, the selection and the field text.
  NavigateTo(folder);
  UpdateOk();
  tvFolders->setFocus();
  if (exec() != QDialog::Accepted)
    return false;
  folder = WithSlash(ChosenFolder());
  return true;
}

void TShellDirDialog::done(int result)
{
  // Accepting is refused while the field names no folder the tree agrees on, so the dialog stays
  // open.
  if (result == QDialog::Accepted) {
    const QString chosen = ChosenFolder();
    if (chosen.isEmpty())
      return; // Enter in the folder field with no folder in it
    FSettings.History.Add(chosen);
  }
  // Settings are saved on every close, Cancel included.
  SaveSettings();
  QDialog::done(result);
}

void TShellDirDialog::SaveSettings()
{
  // The saved position is that of the frame, title bar included.
  FSettings.Top = frameGeometry().top();
  FSettings.Left = frameGeometry().left();
  FSettings.Height = height();
  const QList<int> sizes = spPanels->sizes();
  // A panel shrunk to 0 keeps its former width, and the list's width is taken only while the list
  // shows.
  if (sizes.value(0) > 0)
    FSettings.DirWidth = sizes.value(0);
  if (!lvFiles->isHidden() && sizes.value(1) > 0)
    FSettings.FileWidth = sizes.value(1);
  // FileView changes only when the caller offered the check box this time.
  if (cbFiles->isVisible())
    FSettings.FileView = cbFiles->isChecked();
  if (FIniName.isEmpty() || FIniSection.isEmpty())
    return;
  const auto ini = TUnicodeIniFile::CreateForWrite(FIniName);
  WriteShellDirSettings(*ini, FIniSection, FSettings);
  // The folder was chosen all the same; a settings file that cannot be written is left as it is.
  const QString error = ini->Close();
  if (!error.isEmpty())
    qWarning().noquote() << error;
}

void TShellDirDialog::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  // Only now has the tree its size: the selected folder goes to the middle of it.
  CentreSelection();
}

void TShellDirDialog::keyPressEvent(QKeyEvent* event)
{
  // F5 rereads the folders before anything else sees the key.
  if (event->key() == Qt::Key_F5) {
    Refresh();
    return;
  }
  if (HandleHintKey(this, event))
    return;
  QDialog::keyPressEvent(event);
}

void TShellDirDialog::SetRoot(TShellRoot root, const QString& folderRoot)
{
  FRoot = root;
  // The root is kept in native encoding; an empty one falls back to "/".
  FRootPath = QFile::encodeName(root == srFolder ? Clean(folderRoot) : Clean(FPlaces.RootPath(root)));
  if (FRootPath.isEmpty())
    FRootPath = "/";
  // A plain folder as the root matches no button. Exclusivity is switched off for a moment,
  // because an exclusive group will not let its checked button be unchecked.
  if (root == srFolder) {
    FRootGroup->setExclusive(false);
    for (QAbstractButton* b : FRootGroup->buttons())
      b->setChecked(false);
    FRootGroup->setExclusive(true);
  } else if (QAbstractButton* b = FRootGroup->button(root)) {
    b->setChecked(true);
  }
  if (root == srComputer) {
    // Home, the root and the volumes, each a top row; the root's pseudo file systems left out.
    QList<TFolderModel::TTopRow> rows;
    for (const TFolderRoot& r : FPlaces.Computer.Roots)
      rows.append({QFile::encodeName(r.Path), r.Name});
    FDirModel->SetTopRows(rows);
  } else {
    FDirModel->SetRoot(FRootPath);
    // The single top node is opened, so that its subfolders show.
    tvFolders->expand(FDirModel->index(0, 0));
  }
}

void TShellDirDialog::SelectPath(const QByteArray& path)
{
  // A path not found in the tree leaves nothing current, which makes SelectedPath empty.
  const QModelIndex idx = path.isEmpty() ? QModelIndex() : FDirModel->Find(path);
  if (!idx.isValid()) {
    tvFolders->selectionModel()->clearCurrentIndex();
    tvFolders->clearSelection();
    return;
  }
  tvFolders->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
  tvFolders->expand(idx);
  // CentreSelection scrolls now, and once more after the layout when the dialog shows.
  CentreSelection();
}

void TShellDirDialog::CentreSelection()
{
  tvFolders->scrollTo(tvFolders->currentIndex(), QAbstractItemView::PositionAtCenter);
  // The view sizes its scroll range for rows just read (thousands, in a large folder) only when
  // it lays them out, after this; scrolled now, the folder would stay short of the middle or out
  // of view. Again once that is done, and at show, when the tree has its size.
  if (isVisible())
    QTimer::singleShot(0, this, [this] {
      // The current row may be gone by the time the timer runs.
      if (tvFolders->currentIndex().isValid())
        tvFolders->scrollTo(tvFolders->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
}

void TShellDirDialog::NavigateTo(const QString& path)
{
  // ResolveShellTarget gives the root to show and the path to select in it.
  const TShellTarget t = ResolveShellTarget(path, FDefaultDir, FPlaces);
  SetRoot(t.Root);
  SelectPath(QFile::encodeName(t.Path));
  // When the path came from the field, the field keeps the text as typed.
  if (!FFromField)
    SetFieldText(t.Path);
}

QByteArray TShellDirDialog::SelectedPath() const
{
  // Empty when no folder is current.
  return FDirModel->NativePath(tvFolders->currentIndex());
}

QByteArray TShellDirDialog::CurrentPath() const
{
  // The field shows the selected folder decoded; should its name be no valid UTF-8, the text
  // names another folder or none, so the selection counts.
  const QString typed = Clean(cbDirectory->currentText().trimmed());
  const QByteArray selected = SelectedPath();
  if (!selected.isEmpty() && typed == QFile::decodeName(selected))
    return selected;
  // A typed existing folder wins; otherwise the tree's selection counts. Example: with "/tmp"
  // typed and "/home" selected, the result is "/tmp".
  return IsFolder(typed) ? QFile::encodeName(typed) : selected;
}

QString TShellDirDialog::ChosenFolder() const
{
  // Callers take the folder as text: a folder whose name text cannot carry cannot be chosen.
  const QString typed = Clean(cbDirectory->currentText().trimmed());
  // Example: with "/tmp" typed and "/tmp" selected, "/tmp" is chosen; with "tmp" typed, nothing is
  // chosen, because the typed path is not absolute.
  return IsFolder(typed) && QFile::encodeName(typed) == CurrentPath() ? typed : QString();
}

void TShellDirDialog::SetFieldText(const QString& text)
{
  // FSettingText makes cbDirectoryEditTextChanged ignore this change, so the tree is not moved by
  // its own text.
  FSettingText = true;
  cbDirectory->setEditText(text);
  FSettingText = false;
  UpdateOk();
}

void TShellDirDialog::UpdateOk()
{
  const QString chosen = ChosenFolder();
  btOK->setEnabled(!chosen.isEmpty());
  // The free space is shown only for a folder that can be chosen.
  lbFree->setText(chosen.isEmpty() ? QString() : FreeSpaceText(chosen));
  const QByteArray current = CurrentPath();
  // The file list follows the current path only while it shows; ShowFiles calls this when the list
  // opens.
  if (!lvFiles->isHidden() && !current.isEmpty())
    FFileModel->SetRoot(current);
}

void TShellDirDialog::tvFoldersCurrentChanged()
{
  const QByteArray path = SelectedPath();
  // While the tree is being moved from the field, the field keeps the typed text.
  if (!path.isEmpty() && !FFromField)
    SetFieldText(QFile::decodeName(path));
}

void TShellDirDialog::cbDirectoryEditTextChanged(const QString& text)
{
  if (FSettingText)
    return;
  // While typing, only a complete folder moves the tree; a half-typed path leaves it alone.
  const QString path = Clean(text.trimmed());
  // A network path is also accepted once NetworkPathToFolder finds it among the network places.
  if (IsFolder(path) || (IsNetworkPath(path) && !NetworkPathToFolder(path, FPlaces.Network).isEmpty())) {
    FFromField = true;
    NavigateTo(path);
    FFromField = false;
  }
  // OK and the free space follow every keystroke, whether the tree moved or not.
  UpdateOk();
}

void TShellDirDialog::RootButtonClick(int id)
{
  const TShellRoot root = static_cast<TShellRoot>(id);
  SetRoot(root);
  // The root itself is selected and written into the field.
  SelectPath(FRootPath);
  SetFieldText(QFile::decodeName(FRootPath));
}

void TShellDirDialog::btUpClick()
{
  const QByteArray path = CurrentPath();
  // There is nothing to go up from at "/" or with no current path.
  if (path.isEmpty() || path == "/")
    return;
  const QByteArray parent = NativeParentFolder(path);
  // The top node has no parent in the tree: the computer shows every folder.
  if (path == FRootPath || !IsNativeSubPath(FRootPath, parent))
    SetRoot(srComputer);
  SelectPath(parent);
  SetFieldText(QFile::decodeName(parent));
  tvFolders->setFocus();
}

void TShellDirDialog::btDefaultClick()
{
  // A default folder that no longer exists is reported and taken out of the history.
  if (!IsFolder(FDefaultDir)) {
    ErrorDialog(BelowControl(btDefault), SvFormat("Directory not found:\n%s!", {FDefaultDir}));
    RemoveFromHistory(FDefaultDir);
    return;
  }
  // From the network view the default is shown in the whole computer's tree; elsewhere it becomes
  // a root of its own.
  if (FRoot == srNetwork) {
    SetRoot(srComputer);
  } else {
    SetRoot(srFolder, FDefaultDir);
  }
  SelectPath(QFile::encodeName(FDefaultDir));
  SetFieldText(FDefaultDir);
}

void TShellDirDialog::RemoveFromHistory(const QString& dir)
{
  QStringList keep = FSettings.History.Items();
  const Qt::CaseSensitivity cs = FSettings.History.Sensitivity();
  // Entries equal to `dir` once cleaned are dropped, compared with the history's own case
  // sensitivity; the rest are added back from the last to the first.
  keep.removeIf([&](const QString& s) { return Clean(s).compare(dir, cs) == 0; });
  FSettings.History.Clear();
  for (qsizetype i = keep.size() - 1; i >= 0; --i)
    FSettings.History.Add(keep.at(i));
  // The typed text is put back over the refilled list, with signals blocked so that the tree does
  // not move.
  const QString text = cbDirectory->currentText();
  const QSignalBlocker block(cbDirectory);
  ShowHistory(cbDirectory, FSettings.History, 1);
  cbDirectory->setEditText(text);
}

void TShellDirDialog::btNewFolderClick()
{
  const QByteArray base = CurrentPath();
  const QPoint pos = BelowControl(btNewFolder);
  if (base.isEmpty()) {
    ErrorDialog(pos, svTr("Please choose the folder to create the new folder in first."));
    return;
  }
  QString name;
  // Cancel or a blank name does nothing.
  if (!InputQuery(this, pos, svTr("Create new folder"), svTr("New subdirectory:"), name) || name.trimmed().isEmpty())
    return;
  // Cleaning resolves ".." in the name, so the check below sees where the path really goes.
  // Example: base "/a" with the name "../b" gives "/b", which is outside "/a" and refused.
  const QByteArray path = CleanNativePath(base + '/' + QFile::encodeName(name.trimmed()));
  QString error;
  if (!IsNativeSubPath(base, path) || path == base)
    error = svTr("The name must not lead out of the folder.");
  else if (CreateFolderPath(path, &error)) {
    // The tree switches to the whole computer and selects the new folder.
    SetRoot(srComputer);
    SelectPath(path);
    SetFieldText(QFile::decodeName(path));
    return;
  }
  ErrorDialog(pos, SvFormat("Could not create directory:\n%s!", {QFile::decodeName(path)}) + QLatin1Char('\n') + error);
}

void TShellDirDialog::DeleteFolderClick()
{
  const QByteArray path = SelectedPath();
  if (path.isEmpty())
    return;
  const QString shown = QFile::decodeName(path);
  const QPoint pos = BelowControl(cbDirectory);
  // Index 1, the trash, is chosen beforehand; -1 means Cancel.
  const int choice = SelectOption(this, pos, svTr("Delete directory"), SvFormat("Delete \"%s\"", {shown}),
                                  {svTr("Definitely"), svTr("To the trash")}, 1);
  if (choice < 0)
    return;
  // The selection leaves the folder first, so that nothing in the dialog holds on to it.
  const QByteArray parent = NativeParentFolder(path);
  // As in btUpClick, a parent outside the root's tree switches to the whole computer.
  if (path == FRootPath || !IsNativeSubPath(FRootPath, parent))
    SetRoot(srComputer);
  SelectPath(parent);
  SetFieldText(QFile::decodeName(parent));
  QString error;
  bool ok = false;
  // r keeps its defaults when the folder goes to the trash, so its counts and WasLink are read
  // only after a deletion.
  TDeleteResult r;
  if (choice == 1) {
    ok = MoveToTrash(path, &error);
  } else {
    r = DeleteFolderTree(path);
    ok = r.Ok();
    error = r.FirstError;
  }
  // The parent is reread whatever the outcome, so the tree shows what is left.
  FDirModel->Reread(FDirModel->Find(parent));
  if (!ok)
    ErrorDialog(pos, SvFormat("Error deleting directory:\n%s!", {shown}) + QLatin1Char('\n') + error);
  else if (choice == 1)
    InfoDialog(pos, SvFormat("%s moved to the trash!", {shown}));
  else if (r.WasLink)
    InfoDialog(pos, SvFormat("The link \"%s\" was removed; the folder it points to was not changed.", {shown}));
  else
    InfoDialog(pos, SvFormat("%u directories with %u files deleted!", {unsigned(r.Folders), unsigned(r.Files)}));
}

void TShellDirDialog::Refresh()
{
  // The selected path is taken before the models refresh and selected again afterwards.
  const QByteArray path = SelectedPath();
  FDirModel->Refresh();
  FFileModel->Refresh();
  if (FRoot != srComputer)
    tvFolders->expand(FDirModel->index(0, 0));
  SelectPath(path);
  UpdateOk();
}

void TShellDirDialog::ShowFiles(bool on)
{
  const QList<int> sizes = spPanels->sizes();
  // Opening uses the saved width or the design width; closing takes the list's present width and
  // saves it.
  const int fileWidth = on ? (FSettings.FileWidth > 50 ? FSettings.FileWidth : kDesignFileWidth) : sizes.value(1);
  if (!on && sizes.value(1) > 0)
    FSettings.FileWidth = sizes.value(1);
  lvFiles->setVisible(on);
  const int delta = fileWidth + spPanels->handleWidth();
  // The window grows or shrinks by the list and its handle, so the tree keeps its width.
  resize(width() + (on ? delta : -delta), height());
  spPanels->setSizes({sizes.value(0), on ? fileWidth : 0});
  // The list is filled for the current folder only once it shows.
  if (on)
    UpdateOk();
}
