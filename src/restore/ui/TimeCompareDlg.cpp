/*
 * A modal dialog that edits the timestamp tolerance in seconds and the one-hour winter/summer
 * switch. The constructor only builds the controls. Execute loads the caller's values, sizes and
 * places the window, runs it, and writes back only on OK, so Cancel or closing the window leaves
 * the caller's values untouched. Key presses go to HandleHintKey before the dialog's own handling.
 */
#include "restore/ui/TimeCompareDlg.h"

#include "dialogs/ui/ShowMessageDlg.h"
#include "foundation/LangUtils.h"
#include "restore/RestoreSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QSpinBox>
#include <QVBoxLayout>

TTimeCompareDialog::TTimeCompareDialog(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(svTr("Settings for file comparison"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* group = new QGroupBox(svTr("Timestamp comparison"), this);
  setObjectName(QStringLiteral("TimeCompareDlg"));
  edTimeSpan = new QSpinBox(group);
  edTimeSpan->setObjectName(QStringLiteral("edTimeSpan"));
  // QSpinBox clamps setValue to this range, so a stored tolerance outside it is shown clamped, and
  // OK then writes the clamped value back.
  edTimeSpan->setRange(kMinDeltaTime, kMaxDeltaTime);
  edTimeSpan->setToolTip(svTr("Number of seconds"));
  cbDstIgnore = new QCheckBox(svTr("Ignore 1 hour winter/summer time difference"), group);
  cbDstIgnore->setObjectName(QStringLiteral("cbDstIgnore"));
  cbDstIgnore->setToolTip(svTr("A file newer by exactly one hour (within the tolerance) counts as equal"));
  auto* form = new QFormLayout(group);
  form->addRow(svTr("Time comparison tolerance in s:"), edTimeSpan);
  form->addRow(cbDstIgnore);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);
}

bool TTimeCompareDialog::Execute(const QPoint& pos, int& tolerance, bool& ignoreHour)
{
  edTimeSpan->setValue(tolerance);
  cbDstIgnore->setChecked(ignoreHour);
  adjustSize();
  PlaceWindowAt(this, pos);
  edTimeSpan->setFocus();
  // With the number selected, typing replaces it instead of appending digits.
  edTimeSpan->selectAll();
  if (exec() != QDialog::Accepted)
    return false;
  tolerance = edTimeSpan->value();
  ignoreHour = cbDstIgnore->isChecked();
  return true;
}

void TTimeCompareDialog::keyPressEvent(QKeyEvent* event)
{
  // A key HandleHintKey takes never reaches QDialog's handling, so it cannot also close the
  // dialog.
  if (HandleHintKey(this, event))
    return;
  QDialog::keyPressEvent(event);
}
