#include "foundation/LangUtils.h"
#include "foundation/ui/SvStartup.h"
#include "planner/ui/SvPlanerMain.h"

int main(int argc, char** argv)
{
  return RunSuiteProgram(
    argc, argv,
    {QStringLiteral("SvPlaner"), QStringLiteral(N_("Configure backup schedules")), THauptForm::Options(), QString()},
    [] { return std::make_unique<THauptForm>(); });
}
