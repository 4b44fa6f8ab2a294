#pragma once
// Two small dialogs the folder browser needs: a text asked for with a prompt, and one option
// chosen from a few.

#include <QPoint>
#include <QString>
#include <QStringList>

class QWidget;

// Asks for a text at `pos`; `value` is the proposed text and receives the entered one.
// Returns false on Cancel.
bool InputQuery(QWidget* parent, const QPoint& pos, const QString& title, const QString& prompt, QString& value);
// Asks to choose one of `options` (radio buttons, `defaultIndex` chosen); returns its index, or
// -1 on Cancel.
int SelectOption(QWidget* parent, const QPoint& pos, const QString& title, const QString& prompt,
                 const QStringList& options, int defaultIndex);
