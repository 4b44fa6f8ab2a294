#pragma once
// What the suite's message dialog shows for each kind of message: caption, icon, buttons with
// their results, the default button, and whether and when it closes by itself. Kept apart from
// the window so that the rules can be checked without one.

#include <QList>
#include <QString>

// Kinds of messages, in the suite's own numbering (callers pass them as small integers).
enum TMsgKind {
  mkInformation = 0,
  mkWarning = 1,
  mkError = 2,
  mkConfirmation = 3,
  mkYesNoCancel = 7,
  mkHint = 8,
};

// Dialog results, the values of the platform's dialog results.
enum TMsgResult {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrYes = 6,
  mrNo = 7,
};

enum TMsgIcon { miNone, miInformation, miWarning, miError, miQuestion };

struct TMsgButton {
  QString Caption;
  int Result = mrCancel;
};

struct TMsgDlgSetup {
  QString Caption;
  TMsgIcon Icon = miNone;
  QList<TMsgButton> Buttons; // left to right
  int DefaultIndex = -1;     // index into Buttons, -1 for none
  bool RunTimer = false;     // closes by itself (timer, or any key)
  int IntervalMs = 0;        // when RunTimer
};

// `defaultButton`: 0 makes "Yes" the default of a question, 1 makes it "No".
// An unknown kind is shown as information.
TMsgDlgSetup MessageSetup(int kind, const QString& text, int delaySeconds, int defaultButton);

// The icon of the information box with details.
enum TInfoIcon { iiInfo, iiError };

// The information box with details, used for the report at the end of a run: `title` as its
// caption ("Information" when empty), one "OK" button.
TMsgDlgSetup DetailBoxSetup(const QString& title, TInfoIcon icon);
