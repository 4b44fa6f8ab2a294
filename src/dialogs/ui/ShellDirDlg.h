#pragma once
// The suite's folder browser: a folder tree under one of four roots (desktop, documents, the
// computer, the network mounts), a folder field with its history, the free space of the
// folder's volume, optionally the files of the folder; folders can be created and deleted.

#include "dialogs/ShellDirLogic.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeView;
class TFolderModel;

class TShellDirDialog : public QDialog {
  Q_OBJECT
public:
  explicit TShellDirDialog(QWidget* parent = nullptr);
  ~TShellDirDialog() override;

  // Remembers the settings file and section, and reads the section when both are there.
  void LoadSettings(const QString& iniName, const QString& section);
  // Shows the browser at `folder` and returns true on OK; `folder` then receives the chosen
  // folder with a trailing "/". `fileView` offers "Show files"; `defaultDir` is the target of
  // "Go to default folder" (the button is hidden without one).
  bool Execute(const QString& title, bool showHidden, bool fileView, const QString& defaultDir, QString& folder);

public slots:
  void done(int result) override;

protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void SetRoot(TShellRoot root, const QString& folderRoot = QString());
  void SelectPath(const QByteArray& path);
  // Brings the selected folder to the middle of the tree.
  void CentreSelection();
  void NavigateTo(const QString& path);
  // Folders are addressed by the bytes of their paths, which text may not carry (DirOperations.h).
  QByteArray SelectedPath() const;
  QByteArray CurrentPath() const;
  QString ChosenFolder() const;
  void SetFieldText(const QString& text);
  void UpdateOk();
  void ShowFiles(bool on);
  void RemoveFromHistory(const QString& dir);
  void SaveSettings();

  void RootButtonClick(int id);
  void tvFoldersCurrentChanged();
  void cbDirectoryEditTextChanged(const QString& text);
  void btUpClick();
  void btDefaultClick();
  void btNewFolderClick();
  void DeleteFolderClick();
  void Refresh();

  // Controls.
  QToolButton* btDesktop;
  QToolButton* btDocuments;
  QToolButton* btComputer;
  QToolButton* btNetwork;
  QButtonGroup* FRootGroup;
  QSplitter* spPanels;
  QTreeView* tvFolders;
  QTreeView* lvFiles;
  QComboBox* cbDirectory;
  QToolButton* btDefault;
  QToolButton* btUp;
  QToolButton* btNewFolder;
  QCheckBox* cbFiles;
  QLabel* lbFree;
  QPushButton* btOK;
  QPushButton* btCancel;
  QMenu* pmFolders;

  TFolderModel* FDirModel;
  TFolderModel* FFileModel;

  QString FIniName;
  QString FIniSection;
  QString FDefaultDir;
  TShellDirSettings FSettings;
  TShellPlaces FPlaces;
  TShellRoot FRoot = srComputer;
  QByteArray FRootPath;
  bool FFromField = false;  // the folder field is being typed in: leave its text alone
  bool FSettingText = false;
};
