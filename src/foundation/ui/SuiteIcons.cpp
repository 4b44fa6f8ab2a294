/*
 * Provides the suite's toolbar icons through an icon engine that chooses at paint time. It takes
 * the first theme icon named for a kind, but only when that icon shows with enough contrast on the
 * current Button colour; otherwise it draws its own one-colour symbol in the ButtonText colour.
 * Because the palette is read on each paint, icons follow a switch between light and dark palettes
 * without being recreated. Contrast is measured with the sRGB relative luminance and contrast
 * ratio of WCAG.
 */
#include "foundation/ui/SuiteIcons.h"

#include <QColor>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStringList>

#include <cmath>

namespace {
// Linearises one 0–255 sRGB component: 255 gives 1.0, 128 about 0.216, and values up to about 10
// are scaled linearly.
double Channel(double c)
{
  c /= 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Relative luminance, weighted towards green: white gives 1.0, black 0.
double Luminance(const QColor& c)
{
  return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

// Names of the freedesktop icon naming rules, the first one the theme has wins.
QStringList ThemeNames(TSuiteIcon kind)
{
  switch (kind) {
  case siRestore:
    return {QStringLiteral("media-playback-start")};
  case siPause:
    return {QStringLiteral("media-playback-pause")};
  case siLog:
    return {QStringLiteral("text-x-log"), QStringLiteral("text-x-generic")};
  case siHelp:
    return {QStringLiteral("help-contents"), QStringLiteral("help-browser")};
  case siInfo:
    return {QStringLiteral("help-about"), QStringLiteral("dialog-information")};
  case siQuit:
    return {QStringLiteral("application-exit"), QStringLiteral("system-log-out")};
  case siFolder:
    return {QStringLiteral("folder-open"), QStringLiteral("document-open-folder"), QStringLiteral("folder")};
  case siOpen:
    return {QStringLiteral("document-open")};
  case siTimeRule:
    return {QStringLiteral("preferences-system-time"), QStringLiteral("document-properties")};
  case siStop:
    return {QStringLiteral("media-playback-stop")};
  }
  return {};
}

// A null result, when the theme has none of the names, makes paint draw the suite's own symbol.
QIcon ThemeIcon(TSuiteIcon kind)
{
  for (const QString& name : ThemeNames(kind))
    if (QIcon::hasThemeIcon(name))
      return QIcon::fromTheme(name);
  return QIcon();
}

// The symbols are drawn on a 16 by 16 grid, in one colour, as outlines of 1.5 units.
void DrawSymbol(QPainter& p, const QRectF& box, TSuiteIcon kind, const QColor& ink)
{
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  // The scaling maps the 16-unit grid onto the box, so every coordinate below, the pen width and
  // the letters' pixel size are grid units.
  p.scale(box.width() / 16.0, box.height() / 16.0);
  QPen pen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const auto letter = [&](const QString& text) {
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(10);
    p.setFont(f);
    // The bold letter is centred in the 12-unit square inside the circle drawn by siHelp and
    // siInfo.
    p.drawText(QRectF(2, 2.5, 12, 12), Qt::AlignCenter, text);
  };
  switch (kind) {
  case siRestore: {
    QPainterPath triangle;
    triangle.moveTo(4, 2.5);
    triangle.lineTo(13.5, 8);
    triangle.lineTo(4, 13.5);
    triangle.closeSubpath();
    p.setBrush(ink);
    p.drawPath(triangle);
    break;
  }
  case siPause:
    p.setBrush(ink);
    p.drawRect(QRectF(3.5, 2.5, 3, 11));
    p.drawRect(QRectF(9.5, 2.5, 3, 11));
    break;
  case siLog:
    p.drawRect(QRectF(3, 1.5, 10, 13));
    for (double y : {5.0, 8.0, 11.0})
      p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
    break;
  case siHelp:
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    letter(QStringLiteral("?"));
    break;
  case siInfo:
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    letter(QStringLiteral("i"));
    break;
  case siQuit:
    // A power switch: the ring open at the top, the bar through the gap.
    p.drawArc(QRectF(2, 3, 12, 12), 60 * 16, -300 * 16);
    p.drawLine(QPointF(8, 1.5), QPointF(8, 8));
    break;
  case siFolder:
  case siOpen: {
    QPainterPath folder;
    folder.moveTo(1.5, 13.5);
    folder.lineTo(1.5, 3);
    folder.lineTo(6, 3);
    folder.lineTo(7.5, 4.5);
    folder.lineTo(14.5, 4.5);
    folder.lineTo(14.5, 13.5);
    folder.closeSubpath();
    p.drawPath(folder);
    // siOpen differs from siFolder only by a line across the folder.
    if (kind == siOpen)
      p.drawLine(QPointF(4, 7.5), QPointF(12, 7.5));
    break;
  }
  case siTimeRule:
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    p.drawLine(QPointF(8, 8), QPointF(11, 10));
    break;
  case siStop:
    p.setBrush(ink);
    p.drawRect(QRectF(3, 3, 10, 10));
    break;
  }
  p.restore();
}

class TSuiteIconEngine : public QIconEngine {
public:
  explicit TSuiteIconEngine(TSuiteIcon kind) : FKind(kind) {}
  QIconEngine* clone() const override { return new TSuiteIconEngine(FKind); }
  QString key() const override { return QStringLiteral("TSuiteIconEngine"); }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
  {
    const QPalette palette = QGuiApplication::palette();
    const QIcon theme = ThemeIcon(FKind);
    if (!theme.isNull()) {
      // Contrast is tested on the Normal-mode image whatever the mode, so the choice between theme
      // and own symbol does not change with it.
      const QImage normal = theme.pixmap(rect.size(), QIcon::Normal, state).toImage();
      if (IconReadable(normal, palette.color(QPalette::Button))) {
        theme.paint(painter, rect, Qt::AlignCenter, mode, state);
        return;
      }
    }
    // Only Disabled takes the disabled ButtonText colour; Normal, Active and Selected all take the
    // active one.
    const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
    const int side = qMin(rect.width(), rect.height());
    QRectF box(0, 0, side, side);
    box.moveCenter(QRectF(rect).center());
    DrawSymbol(*painter, box, FKind, palette.color(group, QPalette::ButtonText));
  }

  // QIconEngine's own pixmap() does not clear the pixmap before painting on it.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
  {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pm;
  }

private:
  TSuiteIcon FKind;
};
} // namespace

// The QIcon takes ownership of the engine, and copies of it go through clone().
QIcon SuiteIcon(TSuiteIcon kind)
{
  return QIcon(new TSuiteIconEngine(kind));
}

double ContrastRatio(const QColor& a, const QColor& b)
{
  const double la = Luminance(a), lb = Luminance(b);
  // Ranges from 1 for equal colours up to 21 for black on white, (1 + 0.05) / (0 + 0.05).
  return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

bool IconReadable(const QImage& icon, const QColor& background)
{
  // ARGB32 lets each scan line be read as QRgb values whatever the source format.
  const QImage img = icon.convertToFormat(QImage::Format_ARGB32);
  double ink = 0, clear = 0;
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const double alpha = qAlpha(line[x]) / 255.0;
      if (alpha <= 0)
        continue;
      // What the eye sees is the pixel blended over the background.
      const QColor c(qRound(qRed(line[x]) * alpha + background.red() * (1 - alpha)),
                     qRound(qGreen(line[x]) * alpha + background.green() * (1 - alpha)),
                     qRound(qBlue(line[x]) * alpha + background.blue() * (1 - alpha)));
      ink += alpha;
      if (ContrastRatio(c, background) >= 3.0)
        clear += alpha;
    }
  }
  // Readable when at least half the alpha-weighted coverage reaches a 3:1 contrast; an image with
  // no visible pixel is never readable. Example: 100 opaque pixels, 40 of them clear, gives 80 <
  // 100, so false.
  return ink > 0 && clear * 2 >= ink;
}
