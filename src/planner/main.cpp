#include "LangUtils.h"
#include "SvPlanerMain.h"
#include "SvStartup.h"

int main(int argc, char** argv)
{
  return RunSuiteProgram(
    argc, argv,
    {QStringLiteral("SvPlaner"), QStringLiteral(N_("Configure backup schedules")), THauptForm::Options(), QString()},
    [] { return std::make_unique<THauptForm>(); });
}
