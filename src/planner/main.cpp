#include "SvPlanerMain.h"
#include "SvStartup.h"

int main(int argc, char** argv)
{
  return RunSuiteProgram(argc, argv, {QStringLiteral("SvPlaner"), QStringLiteral("Configure backup schedules")},
                         [] { return std::make_unique<THauptForm>(); });
}
