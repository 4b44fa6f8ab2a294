/*
 * Decides whether the desktop prefers dark colours and switches the whole application between a
 * dark look and the style and palette it started with. RememberStartStyle fills two file-level
 * globals that ApplyStyle(false) restores, so it has to run first. DesktopPrefersDark asks the
 * settings portal over the session D-Bus, then GTK_THEME, then KDE's kdeglobals. The dark look is
 * TDarkStyle, which wraps Fusion and repaints only radio-button indicators, together with a fixed
 * dark palette.
 */
#include "foundation/ui/DarkStyle.h"

#include "foundation/IniFileUtils.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace {
// Channel-wise average, alpha ignored: text (230,230,230) and base (30,30,30) of the dark palette
// give (130,130,130), the ring of an unchosen button.
QColor Mix(const QColor& a, const QColor& b)
{
  return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

// Fusion draws a radio button's outline a shade darker than the window and its mark as a small
// grey dot: on dark colours an unchosen button hardly shows and a chosen one barely differs.
// Here the ring is half-way between text and base, and a chosen button is filled with the
// highlight colour around a dot of the highlighted text colour.
class TDarkStyle : public QProxyStyle {
public:
  // QProxyStyle owns the Fusion style it wraps; every other element is drawn by it.
  TDarkStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
  {
    if (element != PE_IndicatorRadioButton) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    const QPalette& pal = option->palette;
    const bool on = option->state & State_On;
    const QPalette::ColorGroup group = option->state & State_Enabled ? QPalette::Active : QPalette::Disabled;
    // The circle is the indicator's smaller side less 2, centred in it, so that the outline pen
    // stays inside the rectangle.
    const qreal side = qMin(option->rect.width(), option->rect.height()) - 2;
    QRectF circle(0, 0, side, side);
    circle.moveCenter(QRectF(option->rect).center());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Focus only changes an unchosen button's ring; a chosen one is outlined and filled in
    // Highlight anyway.
    const QColor ring = option->state & State_HasFocus
                          ? pal.color(group, QPalette::Highlight)
                          : Mix(pal.color(group, QPalette::Text), pal.color(group, QPalette::Base));
    painter->setPen(QPen(on ? pal.color(group, QPalette::Highlight) : ring, 1.2));
    painter->setBrush(on ? pal.color(group, QPalette::Highlight) : pal.color(group, QPalette::Base));
    painter->drawEllipse(circle);
    if (on) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(pal.color(group, QPalette::HighlightedText));
      // The inner dot is 40% of the circle's side: a 14-pixel indicator gives a side of 12 and a
      // dot of 4.8.
      const qreal dot = side * 0.4;
      painter->drawEllipse(QRectF(circle.center() - QPointF(dot / 2, dot / 2), QSizeF(dot, dot)));
    }
    painter->restore();
  }
};

// Set only by RememberStartStyle; while the name is empty, ApplyStyle(false) falls back to Fusion.
QString gStartStyle;
QPalette gStartPalette;

// 0 no preference, 1 prefer dark, 2 prefer light; -1 when no portal answers.
int PortalColorScheme()
{
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected())
    return -1;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
  call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
  // A blocking call with a 1000 ms timeout, so a missing or hung portal delays start-up by at most
  // a second.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return -1;
  // The value comes wrapped in one or two variants, depending on the portal version.
  QVariant v = reply.arguments().first();
  // Unwraps nested QDBusVariant layers until a plain value remains; a value that is not a number
  // then gives -1.
  while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
    v = v.value<QDBusVariant>().variant();
  bool ok = false;
  const uint scheme = v.toUInt(&ok);
  return ok ? int(scheme) : -1;
}
} // namespace

bool DesktopPrefersDark()
{
  const int portal = PortalColorScheme();
  // Any portal answer decides alone: 0 or 2 means light even when GTK_THEME or KDE would say dark.
  if (portal >= 0)
    return portal == 1;
  if (qEnvironmentVariable("GTK_THEME").endsWith(QLatin1String(":dark"), Qt::CaseInsensitive))
    return true;
  const QString kde = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"));
  // kdeglobals is looked up in the generic configuration folders; a ColorScheme that contains
  // "Dark" in any case counts as dark.
  if (!kde.isEmpty())
    return TUnicodeIniFile::CreateForRead(kde)
        ->ReadString(QStringLiteral("General"), QStringLiteral("ColorScheme"))
        .contains(QLatin1String("Dark"), Qt::CaseInsensitive);
  return false;
}

void RememberStartStyle()
{
  gStartStyle = QApplication::style()->name();
  gStartPalette = QApplication::palette();
}

void ApplyStyle(bool dark)
{
  if (!dark) {
    // A new style object is created from the remembered name, and the remembered palette is set
    // again to undo the dark one.
    QApplication::setStyle(QStyleFactory::create(gStartStyle.isEmpty() ? QStringLiteral("Fusion") : gStartStyle));
    QApplication::setPalette(gStartPalette);
    return;
  }
  QApplication::setStyle(new TDarkStyle);
  QPalette p;
  const QColor window(45, 45, 48), base(30, 30, 30), text(230, 230, 230), disabled(128, 128, 128);
  const QColor highlight(38, 110, 190);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, window);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Link, QColor(86, 156, 214));
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Light, QColor(70, 70, 74));
  p.setColor(QPalette::Midlight, QColor(60, 60, 64));
  p.setColor(QPalette::Mid, QColor(40, 40, 43));
  p.setColor(QPalette::Dark, QColor(25, 25, 27));
  p.setColor(QPalette::Shadow, Qt::black);
  // Only the Disabled group gets its own text and highlight colours; the setColor calls above
  // without a group set the role for all groups.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 74));
  p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabled);
  QApplication::setPalette(p);
}
