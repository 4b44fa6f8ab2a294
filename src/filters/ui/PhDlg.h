#pragma once
// The dialog that picks one placeholder of a kind for insertion into a text field.

#include "filters/PlaceHolders.h"

#include <QDialog>
#include <QList>

class QAbstractButton;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QSpinBox;

class TPlaceHolderDialog : public QDialog {
  Q_OBJECT
public:
  explicit TPlaceHolderDialog(QWidget* parent = nullptr);

  // Shows the page of `pt` at `APos` (centred when a coordinate is negative) and returns the
  // chosen placeholder, or an empty text when cancelled. `AAction` names what the mail page
  // is for.
  QString Execute(const QPoint& APos, TPhType pt, const QString& AAction = QString());
  // The placeholder of the entry that is selected now.
  QString Selected() const;

private:
  enum TPage { pgDate, pgTime, pgPath, pgSystem, pgMail, pgPreEx, pgPostEx, pgBuLog, pgOtherLog, pgPortable, pgCount };
  struct TEntry {
    QString Placeholder; // empty for an entry that switches to another page
    int SwitchTo = -1;
    QSpinBox* Cycle = nullptr;
  };
  struct TPageData {
    QGroupBox* Group = nullptr;
    QButtonGroup* Buttons = nullptr;
    QList<TEntry> Entries;
  };

  void BuildPage(TPage page, const char* caption, std::span<const TPlaceholderEntry> table, const char* switchText,
                 TPage switchTo, bool switchFirst);
  void ShowPage(int page, int entry);
  void EntryToggled(int page, int entry, bool on);

  TPageData FPages[pgCount];
  QLabel* FMailAction = nullptr;
  int FActive = pgDate;
};

QString ExecutePlaceholderDialog(const QPoint& APos, TPhType pt, const QString& AAction = QString(),
                                 QWidget* parent = nullptr);
