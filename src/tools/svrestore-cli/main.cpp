// svrestore-cli: the restore run without a window (see SvRestoreCli.h).

#include "tools/common/ToolLanguage.h"
#include "tools/svrestore-cli/SvRestoreCli.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
  QCoreApplication app(argc, argv);
  InitToolLanguage(QStringLiteral("SvRestore"), {QStringLiteral("Units"), QStringLiteral("dialogs")});
  return RunSvRestoreCli(app.arguments().mid(1), stdout, stderr);
}
