#pragma once
#include "foundation/ui/SvMainForm.h"

// The main window of SvPlaner.
class THauptForm : public TSvMainForm {
  Q_OBJECT
public:
  THauptForm();
  // The program's own command-line options, in their test order.
  static QList<TProgramOption> Options();

protected:
  QString HelpTopic() const override;
};
