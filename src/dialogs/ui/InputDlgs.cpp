/*
 * Builds two modal dialogs on one small base class. The base class stacks widgets in a column of
 * fixed size, adds OK and Cancel, and opens at a given point. Each function creates its widgets as
 * children of a dialog on the stack, runs it, and reads the answer from those widgets before the
 * dialog goes out of scope.
 */
#include "dialogs/ui/InputDlgs.h"

#include "dialogs/ui/ShowMessageDlg.h"
#include "foundation/LangUtils.h"

#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
class TSmallDialog : public QDialog {
public:
  TSmallDialog(QWidget* parent, const QString& title)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
  {
    setWindowTitle(title);
    Layout = new QVBoxLayout(this);
    // SetFixedSize makes the window exactly as large as its contents, so it cannot be resized.
    Layout->setSizeConstraint(QLayout::SetFixedSize);
  }
  void AddButtons()
  {
    auto* ok = new QPushButton(svTr("OK"), this);
    auto* cancel = new QPushButton(svTr("Cancel"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    // The buttons go below whatever was added before this call, so callers add their widgets
    // first.
    Layout->addSpacing(6);
    Layout->addLayout(row);
  }
  int Run(const QPoint& pos)
  {
    // adjustSize comes first, so that the window has its final size when it is placed.
    adjustSize();
    PlaceWindowAt(this, pos);
    return exec();
  }
  QVBoxLayout* Layout;

protected:
  void keyPressEvent(QKeyEvent* event) override
  {
    // HandleHintKey gets the key first; only keys it does not handle go on to the dialog.
    if (!HandleHintKey(this, event))
      QDialog::keyPressEvent(event);
  }
};
} // namespace

bool InputQuery(QWidget* parent, const QPoint& pos, const QString& title, const QString& prompt, QString& value)
{
  TSmallDialog dlg(parent, title);
  auto* label = new QLabel(prompt, &dlg);
  auto* edit = new QLineEdit(value, &dlg);
  edit->setMinimumWidth(320);
  label->setBuddy(edit);
  dlg.Layout->addWidget(label);
  dlg.Layout->addWidget(edit);
  dlg.AddButtons();
  // The proposed text is selected, so that typing replaces it.
  edit->selectAll();
  edit->setFocus();
  if (dlg.Run(pos) != QDialog::Accepted)
    return false;
  value = edit->text();
  return true;
}

int SelectOption(QWidget* parent, const QPoint& pos, const QString& title, const QString& prompt,
                 const QStringList& options, int defaultIndex)
{
  TSmallDialog dlg(parent, title);
  dlg.Layout->addWidget(new QLabel(prompt, &dlg));
  // The group must outlive Run, because checkedId is read after it; the button ids are the option
  // indexes.
  QButtonGroup group(&dlg);
  for (int i = 0; i < options.size(); ++i) {
    auto* rb = new QRadioButton(options.at(i), &dlg);
    group.addButton(rb, i);
    dlg.Layout->addWidget(rb);
    if (i == defaultIndex) {
      rb->setChecked(true);
      rb->setFocus();
    }
  }
  dlg.AddButtons();
  if (dlg.Run(pos) != QDialog::Accepted)
    return -1;
  // checkedId is -1 when no button is checked, as with a defaultIndex out of range, which the
  // caller cannot tell from Cancel.
  return group.checkedId();
}
