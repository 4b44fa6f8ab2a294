#pragma once
#include "SvMainForm.h"

// The main window of Tetherkeep.
class TPortableBackupMainForm : public TSvMainForm {
  Q_OBJECT
public:
  TPortableBackupMainForm();

protected:
  QString HelpTopic() const override;
};
