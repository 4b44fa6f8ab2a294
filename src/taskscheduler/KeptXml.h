#pragma once
// An element of a task definition that the model does not read, kept as it was so that writing
// the definition back loses nothing.

#include <QString>
#include <QXmlStreamAttributes>

#include <vector>

struct TXmlElement {
  QString NamespaceUri;
  QString Name;
  QXmlStreamAttributes Attributes;
  QString Text; // of an element without elements inside
  std::vector<TXmlElement> Children;

  bool operator==(const TXmlElement&) const = default;
};
using TXmlElements = std::vector<TXmlElement>;
