/*
 * Lays out printed text in tenths of a millimetre without touching a printer: the printable width
 * is judged only through the caller's `fits`. LoadPrinterSettings fills the settings from a
 * settings file, LayoutPrintPages passes each line through BreakPrintLine and stacks the parts
 * down the pages, and PrintFileLine builds the second header line.
 */
#include "dialogs/PrintLayout.h"

#include "engine/PathUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/LangUtils.h"

#include <QFileInfo>
#include <cmath>

void LoadPrinterSettings(TPrinterSettings& s, const QString& iniName, const QString& section)
{
  // When the file or section is read, only PrtName falls back to the value already in `s`; the
  // other fields fall back to fixed defaults.
  if (iniName.isEmpty() || section.isEmpty() || !QFileInfo::exists(iniName))
    return;
  const auto ini = TUnicodeIniFile::CreateForRead(iniName);
  s.PrtName = ini->ReadString(section, QStringLiteral("Printer"), s.PrtName);
  s.TopMargin = ini->ReadInteger(section, QStringLiteral("TopMargin"), 150);
  s.BottomMargin = ini->ReadInteger(section, QStringLiteral("BottomMargin"), 150);
  s.LeftMargin = ini->ReadInteger(section, QStringLiteral("LeftMargin"), 200);
  s.RightMargin = ini->ReadInteger(section, QStringLiteral("RightMargin"), 100);
  s.FontName = ini->ReadString(section, QStringLiteral("FontName"), QStringLiteral("Courier New"));
  s.FontSize = ini->ReadInteger(section, QStringLiteral("FontSize"), 10);
  s.FontStyle = ini->ReadInteger(section, QStringLiteral("FontStyle"), 0);
  const int o = ini->ReadInteger(section, QStringLiteral("Orientation"), 0);
  // Any stored value other than 1 means portrait.
  s.Orientation = o == 1 ? 1 : 0;
}

// Example: 10 points give lround(35.3) = 35, the default LineHeight of TPrintGeometry.
int PrintFontHeight(int fontSize)
{
  // 1 point is 0.353 mm.
  return static_cast<int>(std::lround(fontSize * 3.53));
}

// Each round binary-searches the longest head that fits, assuming `fits` keeps failing once a text
// is too long, then moves the cut back to just after the last space, slash, backslash or brace in
// that head. Example, with at most five characters fitting: "abc def" finds "abc d", cuts after
// the space, gives "abc " and goes on with "* def". The whole text never fits, hence hi starts one
// below its length.
QStringList BreakPrintLine(const QString& line, const std::function<bool(const QString&)>& fits)
{
  static const QString kCont = QStringLiteral("* ");
  QStringList out;
  QString rest = line;
  qsizetype prefix = 0; // the "* " of a continuation is no place to break
  while (!fits(rest)) {
    // The longest head that fits, at least one character after the prefix.
    qsizetype lo = prefix + 1, hi = rest.size() - 1;
    while (lo < hi) {
      const qsizetype mid = (lo + hi + 1) / 2;
      if (fits(rest.left(mid)))
        lo = mid;
      else
        hi = mid - 1;
    }
    qsizetype cut = lo;
    for (qsizetype i = lo - 1; i >= prefix; --i) {
      const QChar c = rest.at(i);
      if (c == u' ' || c == u'\\' || c == u'/' || c == u'}') {
        cut = i + 1;
        break;
      }
    }
    // Never split a surrogate pair.
    if (cut < rest.size() && cut > prefix + 1 && rest.at(cut).isLowSurrogate())
      --cut;
    out.append(rest.left(cut));
    rest = kCont + rest.mid(cut);
    prefix = kCont.size();
  }
  out.append(rest);
  return out;
}

QList<TPrintPage> LayoutPrintPages(const QStringList& lines, const TPrintGeometry& g,
                                   const std::function<bool(const QString&)>& fits)
{
  // Two header lines sit at the top margin with the rule below them; the body starts
  // kPrintHeaderGap under the rule. With the defaults: step 38, rule at 226, first line at 246,
  // bottom 2750, so lines at 246 + 38k fit while k ≤ 64, 65 lines a page.
  const int step = g.LineHeight + kPrintLineGap;
  const int bodyTop = g.TopMargin + 2 * step + kPrintHeaderGap;
  const int bottom = g.PaperHeight - g.BottomMargin;
  QList<TPrintPage> pages;
  auto newPage = [&] {
    TPrintPage p;
    p.Number = static_cast<int>(pages.size()) + 1;
    p.RuleY = g.TopMargin + 2 * step;
    pages.append(p);
  };
  newPage();
  int y = bodyTop;
  for (const QString& line : lines)
    for (const QString& part : BreakPrintLine(line, fits)) {
      // A page takes at least one line, however small the paper.
      if (y + g.LineHeight > bottom && !pages.last().Lines.isEmpty()) {
        newPage();
        y = bodyTop;
      }
      pages.last().Lines.append(TPrintLine{part, y});
      y += step;
    }
  return pages;
}

QString PrintFileLine(const QString& fileName)
{
  const QString head = svTr("File: ");
  // "File: " has 6 characters, leaving 74 for the name; a longer translation still leaves at least
  // 4.
  return head + ShortenPath(fileName, static_cast<int>(qMax<qsizetype>(4, 80 - head.size())));
}
