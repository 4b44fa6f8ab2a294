/*
 * Maps logon types to and from the words of task definitions through one table, searched linearly
 * in both directions so the two always agree.
 */
#include "taskscheduler/TaskXmlNames.h"

namespace {

// A type with no entry here gets an empty word from LogonTypeToXml.
const struct {
  TLogonType Type;
  const char* Word;
} kLogonTypes[] = {{TLogonType::ltPassword, "Password"},
                   {TLogonType::ltS4U, "S4U"},
                   {TLogonType::ltToken, "InteractiveToken"},
                   {TLogonType::ltTokenPassword, "InteractiveTokenOrPassword"},
                   {TLogonType::ltService, "ServiceAccount"}};

} // namespace

QString LogonTypeToXml(TLogonType t)
{
  for (const auto& l : kLogonTypes)
    if (l.Type == t)
      return QLatin1String(l.Word);
  return QString();
}

TLogonType LogonTypeFromXml(const QString& word)
{
  for (const auto& l : kLogonTypes)
    if (word == QLatin1String(l.Word))
      return l.Type;
  // An unknown or empty word gives ltNone.
  return TLogonType::ltNone;
}
