#pragma once
#include "SvMainForm.h"

// The main window of SvRestore.
class TRestoreMainForm : public TSvMainForm {
  Q_OBJECT
public:
  TRestoreMainForm();

protected:
  QString HelpTopic() const override;
};
