#include "RestoreMain.h"
#include "SvStartup.h"

int main(int argc, char** argv)
{
  return RunSuiteProgram(argc, argv, {QStringLiteral("SvRestore"), QStringLiteral("Restore Savora files")},
                         [] { return std::make_unique<TRestoreMainForm>(); });
}
