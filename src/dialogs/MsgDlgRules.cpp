/*
 * Turns a message kind, its text, a delay and a default choice into what the dialog shows. One
 * switch sets caption, icon and buttons per kind; the timer rules after it apply to every kind.
 */
#include "dialogs/MsgDlgRules.h"

#include "foundation/LangUtils.h"

TMsgDlgSetup MessageSetup(int kind, const QString& text, int delaySeconds, int defaultButton)
{
  TMsgDlgSetup s;
  const TMsgButton close{svTr("&Close"), mrCancel};
  const TMsgButton yes{svTr("&Yes"), mrYes};
  const TMsgButton no{svTr("&No"), mrNo};
  switch (kind) {
  case mkWarning:
    s.Caption = svTr("Warning");
    s.Icon = miWarning;
    s.Buttons = {close};
    s.DefaultIndex = 0;
    break;
  case mkError:
    s.Caption = svTr("Error");
    s.Icon = miError;
    s.Buttons = {close};
    s.DefaultIndex = 0;
    break;
  case mkConfirmation:
    s.Caption = svTr("Confirm");
    s.Icon = miQuestion;
    s.Buttons = {yes, no};
    // Any value other than 1 makes "Yes" the default.
    s.DefaultIndex = defaultButton == 1 ? 1 : 0;
    break;
  case mkYesNoCancel:
    s.Caption = svTr("Confirm");
    s.Icon = miQuestion;
    s.Buttons = {yes, no, TMsgButton{svTr("Cancel"), mrCancel}};
    s.DefaultIndex = defaultButton == 1 ? 1 : 0;
    break;
  // A hint has no buttons, so DefaultIndex stays -1 and only the timer or a key closes it.
  case mkHint:
    s.Caption = svTr("Information");
    s.Icon = miNone;
    break;
  default:
    s.Caption = svTr("Information");
    s.Icon = miInformation;
    s.Buttons = {close};
    s.DefaultIndex = 0;
    break;
  }
  s.RunTimer = kind == mkHint || delaySeconds > 0;
  // A given delay wins over the hint's reading time; it is capped at a day, so 86400 * 1000 still
  // fits an int. Example of a hint without delay: 50 characters give 50 * 120 + 2000 = 8000 ms.
  if (delaySeconds > 0)
    s.IntervalMs = qMin(delaySeconds, 86400) * 1000;
  else if (kind == mkHint)
    // Long enough to read the hint: 120 ms a character on top of two seconds.
    s.IntervalMs = static_cast<int>(qMin<qsizetype>(text.size(), 100000)) * 120 + 2000;
  return s;
}

TMsgDlgSetup DetailBoxSetup(const QString& title, TInfoIcon icon)
{
  TMsgDlgSetup s;
  // Unlike MessageSetup, the box never closes by itself.
  s.Caption = title.isEmpty() ? svTr("Information") : title;
  s.Icon = icon == iiError ? miError : miInformation;
  s.Buttons = {TMsgButton{svTr("OK"), mrOk}};
  s.DefaultIndex = 0;
  return s;
}
