/*
 * Loads the tool's message catalogues from the locale folder under the program's data folder, adds
 * the extra domains, then selects the interface language.
 */
#include "tools/common/ToolLanguage.h"

#include "foundation/LangUtils.h"
#include "foundation/SvUtils.h"

#include <QCoreApplication>

void InitToolLanguage(const QString& domain, const QStringList& more)
{
  InitTextDomains(ProgramDataDir(WithSlash(QCoreApplication::applicationDirPath())) + QStringLiteral("locale"),
                  domain);
  for (const QString& d : more)
    AddTextDomain(d);
  UseLanguage(UserInterfaceLanguage());
}
