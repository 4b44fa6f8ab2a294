/*
 * Builds the password dialog's widgets and wires its three answers: OK accepts, Cancel rejects and
 * Skip ends the dialog with prSkip. Setup is called before each showing; it sets the title, the
 * prompt and whether Skip shows, and it empties the field. The caller reads Password once the
 * dialog has finished. The paste button fills the field from the first line of the clipboard, and
 * the destructor clears the field.
 */
#include "dialogs/ui/PasswordDlg.h"

#include "dialogs/ui/ShowMessageDlg.h"
#include "foundation/LangUtils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPasswordDialog::TPasswordDialog(QWidget* parent)
  : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
  setObjectName(QStringLiteral("PasswordDialog"));
  laPrompt = new QLabel(this);
  laPrompt->setObjectName(QStringLiteral("laPrompt"));
  laPrompt->setWordWrap(true);
  // A path in the prompt can be copied from it.
  laPrompt->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* laPassword = new QLabel(svTr("&Password:"), this);
  edPassword = new QLineEdit(this);
  edPassword->setObjectName(QStringLiteral("edPassword"));
  // Password echo mode shows mask characters instead of the text.
  edPassword->setEchoMode(QLineEdit::Password);
  edPassword->setMinimumWidth(320);
  edPassword->setToolTip(svTr("The password the backup was encrypted with"));
  laPassword->setBuddy(edPassword);
  btPaste = new QPushButton(svTr("P&aste"), this);
  btPaste->setObjectName(QStringLiteral("btPaste"));
  btPaste->setToolTip(svTr("Paste the password from the clipboard"));
  // Paste, Cancel and Skip are no auto-default buttons, so Enter goes to OK even when one of them
  // has focus.
  btPaste->setAutoDefault(false);
  connect(btPaste, &QPushButton::clicked, this, [this] { btPasteClick(); });

  btOk = new QPushButton(svTr("OK"), this);
  btOk->setObjectName(QStringLiteral("btOk"));
  btOk->setDefault(true);
  btCancel = new QPushButton(svTr("Cancel"), this);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  btCancel->setAutoDefault(false);
  btSkip = new QPushButton(svTr("&Skip"), this);
  btSkip->setObjectName(QStringLiteral("btSkip"));
  btSkip->setAutoDefault(false);
  btSkip->setToolTip(svTr("Leave this file out and go on with the next one"));
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // done(prSkip) ends exec() or open() with 2, which differs from Accepted (1) and Rejected (0).
  connect(btSkip, &QPushButton::clicked, this, [this] { done(prSkip); });

  auto* field = new QHBoxLayout;
  field->addWidget(edPassword, 1);
  field->addWidget(btPaste);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btOk);
  buttons->addWidget(btSkip);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(laPrompt);
  layout->addSpacing(6);
  layout->addWidget(laPassword);
  layout->addLayout(field);
  layout->addSpacing(6);
  layout->addLayout(buttons);
  // The window follows the size of its contents and cannot be resized by hand.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

TPasswordDialog::~TPasswordDialog()
{
  // The field's text is the only copy left once the caller has taken the password.
  edPassword->clear();
}

void TPasswordDialog::Setup(const QString& title, const QString& prompt, bool offerSkip)
{
  setWindowTitle(title);
  laPrompt->setText(prompt);
  btSkip->setVisible(offerSkip);
  edPassword->clear();
  // Focus goes to the field, so typing starts there.
  edPassword->setFocus();
}

QString TPasswordDialog::Password() const
{
  return edPassword->text();
}

void TPasswordDialog::btPasteClick()
{
  // Copied from a file or a password manager, the text often ends in a line break, which is no
  // part of the password; a password itself has none.
  const QString text = QGuiApplication::clipboard()->text();
  // Only the text before the first "\n" is kept, with any "\r" removed; "secret\r\n" becomes
  // "secret".
  edPassword->setText(text.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r')));
  edPassword->setFocus();
}

void TPasswordDialog::keyPressEvent(QKeyEvent* event)
{
  // HandleHintKey gets the key first; only keys it does not handle go on to the dialog.
  if (!HandleHintKey(this, event))
    QDialog::keyPressEvent(event);
}
