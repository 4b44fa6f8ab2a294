/*
 * Starts the restore program through the suite's shared startup, with its name, translatable
 * description, options, argument syntax and a factory for the main form.
 */
#include "foundation/LangUtils.h"
#include "foundation/ui/SvStartup.h"
#include "restore/ui/RestoreMain.h"

int main(int argc, char** argv)
{
  return RunSuiteProgram(argc, argv,
                         {QStringLiteral("SvRestore"), QStringLiteral(N_("Restore Savora files")), RestoreOptions(),
                          QStringLiteral(N_("[file …]"))},
                         [] { return std::make_unique<TRestoreMainForm>(); });
}
