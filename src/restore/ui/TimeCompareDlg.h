#pragma once
// The settings of the timestamp comparison used by "Only older": the tolerance in seconds and
// whether a difference of exactly one hour counts as equal.

#include <QDialog>

class QCheckBox;
class QSpinBox;

class TTimeCompareDialog : public QDialog {
  Q_OBJECT
public:
  explicit TTimeCompareDialog(QWidget* parent = nullptr);
  // Shows the dialog modally at `pos` (beside the button that opened it). Returns true on OK;
  // only then are `tolerance` and `ignoreHour` changed.
  bool Execute(const QPoint& pos, int& tolerance, bool& ignoreHour);

  QSpinBox* edTimeSpan;
  QCheckBox* cbDstIgnore;

protected:
  void keyPressEvent(QKeyEvent* event) override;
};
