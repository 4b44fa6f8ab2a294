#pragma once
// Printing a text file from the viewer: the printer settings a program keeps in its settings
// file, and the layout of the pages in tenths of a millimetre: a header on every page, lines
// broken to the printable width, a new page when a line does not fit any more.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Font style bits as the settings files store them.
enum TFontStyleBits { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TPrinterSettings {
  QString PrtName;
  // Tenths of a millimetre.
  int LeftMargin = 200;
  int TopMargin = 150;
  int RightMargin = 100;
  int BottomMargin = 150;
  QString FontName = QStringLiteral("Courier New");
  int FontSize = 10;  // points
  int FontStyle = 0;  // TFontStyleBits
  int Orientation = 0; // 0 portrait, 1 landscape
  void Init() { *this = TPrinterSettings(); }
};

// Reads "Printer", the four margins, the font and "Orientation" from `section` of the
// settings file; keeps the defaults when the file or the section name is missing.
void LoadPrinterSettings(TPrinterSettings& settings, const QString& iniName, const QString& section);

// The height of a printed line of `fontSize` points, in tenths of a millimetre.
int PrintFontHeight(int fontSize);

struct TPrintGeometry {
  int PaperWidth = 2000;  // used when the printer does not report its paper
  int PaperHeight = 2900;
  int LeftMargin = 200, TopMargin = 150, RightMargin = 100, BottomMargin = 150;
  int LineHeight = 35;    // PrintFontHeight of the font
};

struct TPrintLine {
  QString Text;
  int Y = 0; // top of the line
};
struct TPrintPage {
  int Number = 1;
  int RuleY = 0;  // the rule under the header
  QList<TPrintLine> Lines;
};

// Header lines of a page: the title beside "Page: %u", then "File: " and the file name, at the
// top margin; each line advances by the line height plus 3.
inline constexpr int kPrintLineGap = 3;
inline constexpr int kPrintHeaderGap = 20; // below the rule

// Breaks a line that does not fit: after the last space, "/", "\" or "}" that still fits, else
// after the last character that fits. Continuation lines begin with "* ".
QStringList BreakPrintLine(const QString& line, const std::function<bool(const QString&)>& fits);

// Lays out `lines` on pages. `fits` tells whether a text fits the printable width.
QList<TPrintPage> LayoutPrintPages(const QStringList& lines, const TPrintGeometry& g,
                                   const std::function<bool(const QString&)>& fits);
// "File: " and the file name, shortened so that the whole text has at most 80 characters.
QString PrintFileLine(const QString& fileName);
