#pragma once
// The dialog that edits a filename filter: mode, filter text with its history, AND/OR of a
// mask list, and the regular-expression switch.

#include "filters/TextFilter.h"
#include "foundation/HistoryList.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TFilterDialog : public QDialog {
  Q_OBJECT
public:
  static constexpr int kHistoryCount = 15;

  explicit TFilterDialog(QWidget* parent = nullptr);

  // Remembers the settings file and section of the history and loads it from there (when
  // both are given). The history is written back whenever it changed at the end of Execute.
  void LoadFromIni(const QString& IniName, const QString& IniSection);
  // Shows the dialog at `APos` (centred on the parent when a coordinate is negative) with
  // caption `Titel` and group caption `Desc`. Returns true for OK; only then has `AFilter`
  // been changed. A text that cannot be set keeps the dialog open with a message.
  bool Execute(const QPoint& APos, const QString& Titel, const QString& Desc, bool ShowRegular, bool ShowListBtn,
               TTextFilter& AFilter);
  const THistoryList& History() const { return FHistory; }

protected:
  void done(int r) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void MaskBtnClick();
  void RegExpCBToggled(bool on);
  void rgEvalClick(int id);
  void cbFilterSelect(int index);
  void btnEditMaskClick();
  void SetEval(bool andEval);
  bool CloseQuery();
  void SaveHistory();

  QGroupBox* gbMask;
  QRadioButton* NoMaskBtn;
  QRadioButton* IncMaskBtn;
  QRadioButton* ExcMaskBtn;
  QLabel* lbMask;
  QComboBox* cbFilter;
  QGroupBox* rgEval;
  QButtonGroup* FEvalGroup;
  QPushButton* btnEditMask;
  QCheckBox* RegExpCB;

  TTextFilter* FFilter = nullptr;
  THistoryList FHistory{kHistoryCount};
  QStringList FSavedHistory;
  QString FIniName, FIniSection;
  bool FLoading = false;
};

// For programs that open the dialog only now and then: the settings file and section of the
// history for every later ExecuteFilterDialog.
void SetFilterDialogIni(const QString& IniName, const QString& IniSection);
// Creates a dialog with that history, shows it centred on `parent` and returns Execute's result.
bool ExecuteFilterDialog(const QString& Titel, const QString& Desc, bool ShowRegular, bool ShowListBtn,
                         TTextFilter& AFilter, QWidget* parent = nullptr);
