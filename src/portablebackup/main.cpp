/*
 * Hands the program's name, its description marked for translation, its command-line options and a
 * factory for its main window to the suite's common startup, which runs it.
 */
#include "foundation/LangUtils.h"
#include "foundation/ui/SvStartup.h"
#include "portablebackup/ui/PortableBackupMain.h"

int main(int argc, char** argv)
{
  return RunSuiteProgram(argc, argv,
                         {QStringLiteral("Tetherkeep"), QStringLiteral(N_("Backup files from a portable device")),
                          TPortableBackupMainForm::Options(), QString()},
                         [] { return std::make_unique<TPortableBackupMainForm>(); });
}
