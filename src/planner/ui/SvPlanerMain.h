#pragma once
#include "SvMainForm.h"

// The main window of SvPlaner.
class THauptForm : public TSvMainForm {
  Q_OBJECT
public:
  THauptForm();

protected:
  QString HelpTopic() const override;
};
