// svrestore-cli: the restore run without a window (see SvRestoreCli.h).

#include "foundation/LangUtils.h"
#include "foundation/SvUtils.h"
#include "tools/svrestore-cli/SvRestoreCli.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
  QCoreApplication app(argc, argv);
  // Installed, the catalogues lie in the data folder, not beside the program.
  InitTextDomains(ProgramDataDir(WithSlash(QCoreApplication::applicationDirPath())) + QStringLiteral("locale"),
                  QStringLiteral("SvRestore"));
  AddTextDomain(QStringLiteral("Units"));
  AddTextDomain(QStringLiteral("dialogs"));
  UseLanguage(UserInterfaceLanguage());
  return RunSvRestoreCli(app.arguments().mid(1), stdout, stderr);
}
