// svfile: the command-line tool over the copy engine (see SvFileTool.h).

#include "LangUtils.h"
#include "SvFileTool.h"
#include "SvUtils.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
  QCoreApplication app(argc, argv);
  InitTextDomains(QCoreApplication::applicationDirPath() + QStringLiteral("/locale"), QStringLiteral("Units"));
  UseLanguage(UserInterfaceLanguage());

  TSvFileOptions opts;
  bool help = false;
  QString error;
  if (!ParseSvFileArgs(app.arguments().mid(1), opts, help, error)) {
    fprintf(stderr, "svfile: %s\n%s\n", qPrintable(error), qPrintable(svTr("Try \"svfile --help\".")));
    return seUsage;
  }
  if (help) {
    fputs(qPrintable(SvFileUsage()), stdout);
    return seOk;
  }
  return RunSvFile(opts, stdout, stderr);
}
