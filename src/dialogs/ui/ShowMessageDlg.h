#pragma once
// The suite's message dialog: information, warning, error and questions beside the control
// that triggered them, optionally closing by themselves; hints of controls on F11; and the
// placement rule every dialog of the suite uses.

#include "dialogs/DialogPlacement.h"
#include "dialogs/MsgDlgRules.h"

#include <QDialog>
#include <QTimer>

class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpacerItem;
class QTextEdit;

// The monitor a centred dialog goes to when the program has no main window on screen.
enum TDefaultMonitor { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };

class TShowMsgDialog : public QDialog {
  Q_OBJECT
public:
  explicit TShowMsgDialog(QWidget* parent = nullptr);
  // Shows the message modally and returns its result (TMsgResult); an empty text shows nothing
  // and returns mrNone.
  int Execute(const QPoint& pos, const QString& text, int delaySeconds, int kind, int defaultButton = 0,
              TDefaultMonitor monitor = dmActiveForm);
  // The same without waiting: shown window-modal over its parent, the result comes with
  // finished(). For a question asked while work goes on that must not be held up by an event
  // loop of the dialog's own.
  void Open(const QPoint& pos, const QString& text, int kind, int defaultButton = 0);
  // The information box: the text with "Details", which shows and hides `details` below it.
  int ExecuteDetails(const QPoint& pos, const QString& title, const QString& text, TInfoIcon icon,
                     const QStringList& details);

public slots:
  // Esc and the close box: the cancel result.
  void reject() override;

protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void SetupButton(QPushButton* button, const TMsgButton& def);
  int ExecuteSetup(const QPoint& pos, const QString& text, const TMsgDlgSetup& s, TDefaultMonitor monitor);
  void Prepare(const QPoint& pos, const QString& text, const TMsgDlgSetup& s, TDefaultMonitor monitor);
  void btDetailsClick();

  QLabel* imgIcon;
  QTextEdit* edMessage;
  QPushButton* btLeft;
  QPushButton* btCenter;
  QPushButton* btClose;
  QPushButton* btDetails;
  QPlainTextEdit* meDetails;
  QSpacerItem* FDetailsStrut; // keeps the information box wide enough for its list
  QTimer FTimer;
  bool RunTimer = false;
};

// The program-wide position of the message functions that take none; (-1, -1) centres.
QPoint& DefaultDialogPosition();

void InfoDialog(const QString& text, int delaySeconds = 0);
void InfoDialog(const QPoint& pos, const QString& text, TDefaultMonitor monitor = dmActiveForm);
void WarningDialog(const QString& text, int delaySeconds = 0);
void WarningDialog(const QPoint& pos, const QString& text, TDefaultMonitor monitor = dmActiveForm);
void ErrorDialog(const QString& text, int delaySeconds = 0);
void ErrorDialog(const QPoint& pos, const QString& text, TDefaultMonitor monitor = dmActiveForm);
// True exactly when the answer is "Yes" (Esc and the close box count as no).
bool ConfirmDialog(const QString& text);
bool ConfirmDialog(const QPoint& pos, const QString& text, int defaultButton = 0, TDefaultMonitor monitor = dmActiveForm);
// mrYes, mrNo or mrCancel.
int ConfirmYesNoCancel(const QPoint& pos, const QString& text, int defaultButton = 0,
                       TDefaultMonitor monitor = dmActiveForm);
int MessageOfKind(const QString& text, int kind);
// The report at the end of a run: `text` with an expandable list of `details`, modal.
void DetailInfoDialog(const QPoint& pos, const QString& title, const QString& text, TInfoIcon icon,
                      const QStringList& details);

// The point just below a control, in screen coordinates: where its messages appear.
QPoint BelowControl(const QWidget* control);

// Moves window `w` by the placement rule (DialogPosition) on the monitor that holds `point`.
// Window systems that do not let programs place their windows (Wayland) ignore the move.
void PlaceWindowAt(QWidget* w, const QPoint& point, bool above = false, TDefaultMonitor monitor = dmActiveForm);

// F11: shows the hint (tool tip) of the focused control of `window`, or of its nearest parent
// that has one, as a hint message beside it. Returns true when the key was F11.
bool HandleHintKey(QWidget* window, const QKeyEvent* event);
