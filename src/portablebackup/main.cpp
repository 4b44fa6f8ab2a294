#include "PortableBackupMain.h"
#include "SvStartup.h"

int main(int argc, char** argv)
{
  return RunSuiteProgram(argc, argv, {QStringLiteral("Tetherkeep"), QStringLiteral("Backup files from a portable device")},
                         [] { return std::make_unique<TPortableBackupMainForm>(); });
}
