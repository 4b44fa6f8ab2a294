#pragma once
// Controls are found by their object names: by the tests, by the settings that remember them
// and by the hints shown with F11. Creating them through these keeps name and hint together.

#include <QPushButton>
#include <QString>

template <class T>
T* Named(T* w, const char* name)
{
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

inline QPushButton* NamedButton(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
  auto* b = Named(new QPushButton(text, parent), name);
  b->setToolTip(hint);
  return b;
}
