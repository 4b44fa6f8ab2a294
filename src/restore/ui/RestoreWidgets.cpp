/*
 * Builds small preconfigured controls for the restore window. Each builder creates the widget
 * under `parent`, names it through Named and sets its tooltip, plus the one trait it needs: an
 * icon, a calendar popup, or read-only text. MakeUnavailable instead takes an existing control,
 * disables it and appends the not-available note to its hint.
 */
#include "restore/ui/RestoreWidgets.h"

#include "foundation/LangUtils.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

void MakeUnavailable(QWidget* w, const QString& hint)
{
  w->setEnabled(false);
  w->setToolTip(hint + QLatin1Char('\n') + svTr("Not available in this version yet."));
}

QToolButton* ToolButton(QWidget* parent, const char* name, TSuiteIcon icon, const QString& hint)
{
  auto* b = Named(new QToolButton(parent), name);
  b->setIcon(SuiteIcon(icon));
  b->setToolTip(hint);
  return b;
}

QDateEdit* DateEdit(QWidget* parent, const char* name, const QString& hint)
{
  auto* d = Named(new QDateEdit(parent), name);
  d->setCalendarPopup(true);
  // The short date format comes from the default QLocale at the moment the edit is built; a later
  // locale change does not reach an edit made earlier.
  d->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
  d->setToolTip(hint);
  return d;
}

QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name, const QString& hint)
{
  auto* e = Named(new QLineEdit(parent), name);
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::ClickFocus);
  e->setToolTip(hint);
  return e;
}
