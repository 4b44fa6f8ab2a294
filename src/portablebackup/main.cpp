#include "LangUtils.h"
#include "PortableBackupMain.h"
#include "SvStartup.h"

int main(int argc, char** argv)
{
  return RunSuiteProgram(argc, argv,
                         {QStringLiteral("Tetherkeep"), QStringLiteral(N_("Backup files from a portable device")),
                          TPortableBackupMainForm::Options(), QString()},
                         [] { return std::make_unique<TPortableBackupMainForm>(); });
}
