#include "dialogs/ui/ShowMessageDlg.h"

#include "foundation/LangUtils.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>
#include <limits>

namespace {
QStyle::StandardPixmap IconPixmap(TMsgIcon icon)
{
  switch (icon) {
  case miWarning: return QStyle::SP_MessageBoxWarning;
  case miError: return QStyle::SP_MessageBoxCritical;
  case miQuestion: return QStyle::SP_MessageBoxQuestion;
  default: return QStyle::SP_MessageBoxInformation;
  }
}

QStyle::StandardPixmap ButtonGlyph(int result)
{
  switch (result) {
  case mrYes: return QStyle::SP_DialogYesButton;
  case mrNo: return QStyle::SP_DialogNoButton;
  case mrOk: return QStyle::SP_DialogOkButton;
  default: return QStyle::SP_DialogCloseButton;
  }
}

// Width at 96 dpi that the information box adds between "Details" and its other button.
constexpr int kDetailsStrut = 200;

QWidget* MainWindow()
{
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w) && w->isVisible())
      return w;
  return nullptr;
}

QScreen* MonitorFor(TDefaultMonitor monitor)
{
  QWidget* w = nullptr;
  if (monitor == dmActiveForm)
    w = QApplication::activeWindow();
  if (!w && (monitor == dmActiveForm || monitor == dmMainForm))
    w = MainWindow();
  if (w && w->screen())
    return w->screen();
  return QGuiApplication::primaryScreen();
}

QScreen* ScreenAt(const QPoint& p)
{
  if (QScreen* s = QGuiApplication::screenAt(p))
    return s;
  // A point beside every monitor: the nearest one.
  QScreen* best = QGuiApplication::primaryScreen();
  qint64 bestDist = std::numeric_limits<qint64>::max();
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    const qint64 dx = p.x() < g.left() ? g.left() - p.x() : p.x() > g.right() ? p.x() - g.right() : 0;
    const qint64 dy = p.y() < g.top() ? g.top() - p.y() : p.y() > g.bottom() ? p.y() - g.bottom() : 0;
    if (dx * dx + dy * dy < bestDist) {
      bestDist = dx * dx + dy * dy;
      best = s;
    }
  }
  return best;
}

// A window takes the size its layout asks for only when it is shown; until then it has the size
// it was created with. Placing it by that size puts it off centre, or over the screen's edge.
void TakeLayoutSize(QWidget* w)
{
  if (w->isVisible())
    return;
  w->ensurePolished();
  if (QLayout* l = w->layout())
    l->activate();
  // What showing would do for a window nobody gave a size.
  if (!w->testAttribute(Qt::WA_Resized))
    w->adjustSize();
}

// The size of `w` with its window frame. Before a window is shown its frame is unknown; the
// frame of the active window (or of another window of the program) is the best guess for it.
QSize FrameSize(QWidget* w)
{
  if (w->isVisible())
    return w->frameGeometry().size();
  TakeLayoutSize(w);
  const QWidget* model = QApplication::activeWindow();
  if (!model || model == w || !model->isVisible()) {
    model = nullptr;
    for (const QWidget* t : QApplication::topLevelWidgets())
      if (t != w && t->isVisible() && t->isWindow()) {
        model = t;
        break;
      }
  }
  const QSize extra = model ? model->frameGeometry().size() - model->geometry().size() : QSize(0, 0);
  return w->size() + extra.expandedTo(QSize(0, 0));
}

// The size of the message's text area: at most three fifths of the work area each way, with a
// scroll bar beyond that.
struct TMsgTextSize {
  int Width = 0;
  int Height = 0;
  bool Scrolls = false;
};

TMsgTextSize MessageTextSize(const QString& text, const QFont& font, const QTextOption& option, const QRect& area)
{
  QTextDocument doc;
  doc.setDocumentMargin(0);
  doc.setDefaultFont(font);
  doc.setDefaultTextOption(option);
  doc.setPlainText(text);
  const int maxWidth = qMax(300, area.width() * 3 / 5);
  const int maxHeight = qMax(100, area.height() * 3 / 5);
  doc.setTextWidth(maxWidth);
  TMsgTextSize r;
  r.Width = qBound(120, int(std::ceil(doc.idealWidth())) + 2, maxWidth);
  doc.setTextWidth(r.Width);
  const int height = int(std::ceil(doc.size().height()));
  r.Scrolls = height > maxHeight;
  r.Height = qMin(height, maxHeight);
  return r;
}

int RunMessage(const QPoint& pos, const QString& text, int delay, int kind, int defaultButton, TDefaultMonitor monitor)
{
  if (text.isEmpty())
    return mrNone;
  TShowMsgDialog dlg(QApplication::activeWindow());
  return dlg.Execute(pos, text, delay, kind, defaultButton, monitor);
}
} // namespace

TShowMsgDialog::TShowMsgDialog(QWidget* parent)
  : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
  imgIcon = new QLabel(this);
  imgIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  // A text area rather than a label: a long message scrolls instead of pushing the buttons off
  // the screen, and a word longer than a line (a path) is broken where it must be.
  edMessage = new QTextEdit(this);
  edMessage->setObjectName(QStringLiteral("edMessage"));
  edMessage->setReadOnly(true);
  edMessage->setAcceptRichText(false);
  edMessage->setFrameShape(QFrame::NoFrame);
  edMessage->setLineWrapMode(QTextEdit::WidgetWidth);
  edMessage->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  edMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  edMessage->document()->setDocumentMargin(0);
  // Selectable, so that a message can be copied, and focused, so that no button has the focus.
  edMessage->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  edMessage->setFocusPolicy(Qt::StrongFocus);
  edMessage->viewport()->setAutoFillBackground(false);
  edMessage->installEventFilter(this);
  btLeft = new QPushButton(this);
  btCenter = new QPushButton(this);
  btClose = new QPushButton(this);

  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  top->addWidget(imgIcon, 0, Qt::AlignTop);
  top->addWidget(edMessage, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btLeft);
  buttons->addWidget(btCenter);
  buttons->addWidget(btClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(6);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Only the information box shows these.
  btDetails = new QPushButton(svTr("Details"), this);
  btDetails->setObjectName(QStringLiteral("btDetails"));
  btDetails->setAutoDefault(false);
  btDetails->setVisible(false);
  connect(btDetails, &QPushButton::clicked, this, [this] { btDetailsClick(); });
  buttons->insertWidget(0, btDetails);
  FDetailsStrut = new QSpacerItem(0, 0);
  buttons->insertSpacerItem(1, FDetailsStrut);
  // The box can be wider than its message now; the message stays beside its icon.
  top->addStretch(1);
  meDetails = new QPlainTextEdit(this);
  meDetails->setObjectName(QStringLiteral("meDetails"));
  meDetails->setReadOnly(true);
  meDetails->setLineWrapMode(QPlainTextEdit::NoWrap);
  // As wide as the box: the list must not widen it when it opens.
  meDetails->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  meDetails->setVisible(false);
  layout->addWidget(meDetails);

  FTimer.setSingleShot(true);
  connect(&FTimer, &QTimer::timeout, this, [this] { done(mrCancel); });
}

void TShowMsgDialog::SetupButton(QPushButton* button, const TMsgButton& def)
{
  button->setText(def.Caption);
  button->setIcon(style()->standardIcon(ButtonGlyph(def.Result), nullptr, this));
  button->setVisible(true);
  const int result = def.Result;
  button->disconnect(this);
  connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
}

int TShowMsgDialog::Execute(const QPoint& pos, const QString& text, int delaySeconds, int kind, int defaultButton,
                            TDefaultMonitor monitor)
{
  if (text.isEmpty())
    return mrNone;
  return ExecuteSetup(pos, text, MessageSetup(kind, text, delaySeconds, defaultButton), monitor);
}

int TShowMsgDialog::ExecuteSetup(const QPoint& pos, const QString& text, const TMsgDlgSetup& s, TDefaultMonitor monitor)
{
  Prepare(pos, text, s, monitor);
  const int result = exec();
  FTimer.stop();
  return result;
}

void TShowMsgDialog::Prepare(const QPoint& pos, const QString& text, const TMsgDlgSetup& s, TDefaultMonitor monitor)
{
  setWindowTitle(s.Caption);
  RunTimer = s.RunTimer;
  if (RunTimer)
    FTimer.setInterval(s.IntervalMs);

  // Buttons fill from the right: the last one is always btClose.
  QPushButton* const places[] = {btLeft, btCenter, btClose};
  for (QPushButton* b : places) {
    b->setVisible(false);
    b->setDefault(false);
    b->setAutoDefault(false);
  }
  const qsizetype first = 3 - s.Buttons.size();
  for (qsizetype i = 0; i < s.Buttons.size(); ++i) {
    QPushButton* b = places[first + i];
    SetupButton(b, s.Buttons.at(i));
    if (i == s.DefaultIndex)
      b->setDefault(true);
  }

  const QScreen* screen = pos.x() < 0 || pos.y() < 0 ? MonitorFor(monitor) : ScreenAt(pos);
  if (s.Icon == miNone) {
    imgIcon->setVisible(false);
  } else {
    const QIcon icon = style()->standardIcon(IconPixmap(s.Icon), nullptr, this);
    imgIcon->setPixmap(icon.pixmap(QSize(32, 32), screen ? screen->devicePixelRatio() : devicePixelRatioF()));
    imgIcon->setVisible(true);
  }

  // The text keeps its own line breaks and wraps only where it would get wider than a good part
  // of the screen; taller than a good part of it, it scrolls.
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1000, 700);
  const TMsgTextSize box = MessageTextSize(text, edMessage->font(), edMessage->document()->defaultTextOption(), area);
  edMessage->setPlainText(text);
  edMessage->setFixedSize(box.Width + (box.Scrolls ? edMessage->verticalScrollBar()->sizeHint().width() : 0),
                          box.Height);

  PlaceWindowAt(this, pos, false, monitor);
  edMessage->setFocus();
}

void TShowMsgDialog::Open(const QPoint& pos, const QString& text, int kind, int defaultButton)
{
  Prepare(pos, text, MessageSetup(kind, text, 0, defaultButton), dmActiveForm);
  setWindowModality(Qt::WindowModal);
  open();
}

bool TShowMsgDialog::eventFilter(QObject* watched, QEvent* event)
{
  // The text area would take the keys for moving through the text; a message that closes by
  // itself closes on any key, and F11 closes every message.
  if (watched == edMessage && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (RunTimer || key->key() == Qt::Key_F11) {
      done(mrCancel);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

int TShowMsgDialog::ExecuteDetails(const QPoint& pos, const QString& title, const QString& text, TInfoIcon icon,
                                   const QStringList& details)
{
  if (text.isEmpty())
    return mrNone;
  meDetails->setPlainText(details.join(u'\n'));
  meDetails->setVisible(false);
  btDetails->setIcon(style()->standardIcon(QStyle::SP_ArrowDown, nullptr, this));
  btDetails->setVisible(!details.isEmpty());
  // Error lines name paths: a list as narrow as a short message would show little of them.
  FDetailsStrut->changeSize(details.isEmpty() ? 0 : ScaleFrom96(kDetailsStrut, logicalDpiX()), 0);
  return ExecuteSetup(pos, text, DetailBoxSetup(title, icon), dmActiveForm);
}

void TShowMsgDialog::btDetailsClick()
{
  const bool show = meDetails->isHidden();
  if (show) {
    // The box grows by 94 pixels (at 96 dpi) with the list, the layout's spacing included.
    const int spacing = qMax(0, layout()->spacing());
    meDetails->setFixedHeight(ScaleFrom96(94, logicalDpiY()) - spacing);
  }
  meDetails->setVisible(show);
  btDetails->setIcon(style()->standardIcon(show ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown, nullptr, this));
}

void TShowMsgDialog::reject()
{
  done(mrCancel);
}

void TShowMsgDialog::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  if (RunTimer)
    FTimer.start();
}

void TShowMsgDialog::keyPressEvent(QKeyEvent* event)
{
  if (RunTimer || event->key() == Qt::Key_F11) {
    done(mrCancel);
    return;
  }
  QDialog::keyPressEvent(event);
}

QPoint& DefaultDialogPosition()
{
  static QPoint pos = kNoPosition;
  return pos;
}

void InfoDialog(const QString& text, int delaySeconds)
{
  RunMessage(DefaultDialogPosition(), text, delaySeconds, mkInformation, 0, dmActiveForm);
}

void InfoDialog(const QPoint& pos, const QString& text, TDefaultMonitor monitor)
{
  RunMessage(pos, text, 0, mkInformation, 0, monitor);
}

void WarningDialog(const QString& text, int delaySeconds)
{
  RunMessage(DefaultDialogPosition(), text, delaySeconds, mkWarning, 0, dmActiveForm);
}

void WarningDialog(const QPoint& pos, const QString& text, TDefaultMonitor monitor)
{
  RunMessage(pos, text, 0, mkWarning, 0, monitor);
}

void ErrorDialog(const QString& text, int delaySeconds)
{
  RunMessage(DefaultDialogPosition(), text, delaySeconds, mkError, 0, dmActiveForm);
}

void ErrorDialog(const QPoint& pos, const QString& text, TDefaultMonitor monitor)
{
  RunMessage(pos, text, 0, mkError, 0, monitor);
}

bool ConfirmDialog(const QString& text)
{
  return RunMessage(DefaultDialogPosition(), text, 0, mkConfirmation, 0, dmActiveForm) == mrYes;
}

bool ConfirmDialog(const QPoint& pos, const QString& text, int defaultButton, TDefaultMonitor monitor)
{
  return RunMessage(pos, text, 0, mkConfirmation, defaultButton, monitor) == mrYes;
}

int ConfirmYesNoCancel(const QPoint& pos, const QString& text, int defaultButton, TDefaultMonitor monitor)
{
  return RunMessage(pos, text, 0, mkYesNoCancel, defaultButton, monitor);
}

int MessageOfKind(const QString& text, int kind)
{
  return RunMessage(DefaultDialogPosition(), text, 0, kind, 0, dmActiveForm);
}

void DetailInfoDialog(const QPoint& pos, const QString& title, const QString& text, TInfoIcon icon,
                      const QStringList& details)
{
  TShowMsgDialog dlg(QApplication::activeWindow());
  dlg.ExecuteDetails(pos, title, text, icon, details);
}

QPoint BelowControl(const QWidget* control)
{
  return control ? control->mapToGlobal(QPoint(0, control->height() + 2)) : kNoPosition;
}

namespace {
// Places a window once more when it is first on screen, should its frame have turned out other
// than the estimate it was placed by (a window manager adds its frame only when it maps the
// window): the rule's margins are meant for the frame.
class TPlaceWhenShown : public QObject {
public:
  TPlaceWhenShown(QWidget* w, const QPoint& point, bool above, TDefaultMonitor monitor, const QSize& used)
    : QObject(w), FWindow(w), FPoint(point), FAbove(above), FMonitor(monitor), FUsed(used)
  {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() == QEvent::Expose && FWindow->isVisible()) {
      watched->removeEventFilter(this);
      if (FWindow->frameGeometry().size() != FUsed)
        PlaceWindowAt(FWindow, FPoint, FAbove, FMonitor);
      deleteLater();
    }
    return false;
  }

private:
  QWidget* FWindow;
  QPoint FPoint;
  bool FAbove;
  TDefaultMonitor FMonitor;
  QSize FUsed;
};
} // namespace

void PlaceWindowAt(QWidget* w, const QPoint& point, bool above, TDefaultMonitor monitor)
{
  const bool centre = point.x() < 0 || point.y() < 0;
  QScreen* screen = centre ? MonitorFor(monitor) : ScreenAt(point);
  if (!screen)
    return;
  QRect frame;
  if (centre)
    if (const QWidget* main = MainWindow(); main && main != w)
      frame = main->frameGeometry();
  const int dpi = qRound(screen->logicalDotsPerInch());
  const bool shown = w->isVisible();
  const QSize size = FrameSize(w);
  w->move(DialogPosition(point, size, above, screen->availableGeometry(), dpi, frame));
  if (!shown && w->isWindow()) {
    w->createWinId();
    if (QWindow* handle = w->windowHandle())
      handle->installEventFilter(new TPlaceWhenShown(w, point, above, monitor, size));
  }
}

bool HandleHintKey(QWidget* window, const QKeyEvent* event)
{
  if (event->key() != Qt::Key_F11)
    return false;
  // The window's own focus child: the application's focus widget is empty while the window
  // is not active, yet the key reached it.
  QWidget* control = window->focusWidget();
  if (!control || !window->isAncestorOf(control))
    control = window;
  QWidget* owner = control;
  while (owner && owner->toolTip().isEmpty() && owner != window)
    owner = owner->parentWidget();
  const QString hint = owner ? owner->toolTip() : QString();
  if (hint.isEmpty())
    return true;
  TShowMsgDialog dlg(window);
  dlg.Execute(BelowControl(control), hint, 0, mkHint, 0, dmActiveForm);
  return true;
}
