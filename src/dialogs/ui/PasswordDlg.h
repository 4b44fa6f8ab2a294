#pragma once
// The suite's password dialog: a prompt, a hidden password field with a button that pastes the
// clipboard, OK, Cancel and, where the caller offers it, "Skip". Its result is Accepted (OK),
// Rejected (Cancel, Esc, the close box) or prSkip; a caller that must not wait in an event loop
// of its own opens it with open() and takes the answer from finished().

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TPasswordDialog : public QDialog {
  Q_OBJECT
public:
  enum { prSkip = 2 };

  explicit TPasswordDialog(QWidget* parent = nullptr);
  ~TPasswordDialog() override;
  // Title, prompt and whether "Skip" is there; empties the field.
  void Setup(const QString& title, const QString& prompt, bool offerSkip);
  QString Password() const;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void btPasteClick();

  QLabel* laPrompt;
  QLineEdit* edPassword;
  QPushButton* btPaste;
  QPushButton* btOk;
  QPushButton* btCancel;
  QPushButton* btSkip;
};
