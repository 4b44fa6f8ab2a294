#pragma once
// The non-modal status window of long scans: a status line, an information line, a progress bar
// (running continuously, filling, or hidden) and "Cancel". It only shows its TStatusProgress,
// which the scan feeds, from any thread; the scan reads Stopped there, and its caller closes the
// window with CloseStatus when the scan has ended.

#include "dialogs/StatusProgress.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class TStatusWindow : public QDialog {
  Q_OBJECT
public:
  explicit TStatusWindow(QWidget* parent = nullptr);

  // Starts a task: clears Stopped, sets the status line and clears the information line.
  // "Cancel" shows only when `allowCancel`. The caption becomes `title` when one is given or the
  // window is not yet visible. When the window is not yet visible, it is set up and shown at
  // `pos`, not modal; `interval` chooses the bar: > 0 runs it continuously, < 0 gives a bar at 0,
  // 0 hides it.
  void ShowStatus(const QPoint& pos, const QString& title, const QString& status, bool allowCancel, int interval);

  void CloseStatus() { hide(); }

  TStatusProgress& Progress() { return FProgress; }
  bool Stopped() const { return FProgress.Stopped(); }

public slots:
  // Esc: "Cancel" when it is offered; the window stays until its caller closes it.
  void reject() override;

protected:
  // The close box and Alt+F4 count as "Cancel": the window belongs to the scan, which must not
  // lose it while it runs.
  void closeEvent(QCloseEvent* event) override;

private:
  void btCancelClick();
  void ShowProgress();

  QLabel* lbStatus;
  QLabel* lbInfo;
  QProgressBar* pbProgress;
  QPushButton* btCancel;
  TStatusProgress FProgress;
  int FLineWidth;
  bool FCancelAllowed = false;
};
