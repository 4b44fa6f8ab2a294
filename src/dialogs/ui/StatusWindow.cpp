#include "dialogs/ui/StatusWindow.h"

#include "dialogs/DialogPlacement.h"
#include "dialogs/ui/ShowMessageDlg.h"
#include "engine/PathUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/ui/NamedWidgets.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Width of the lines and the bar at 96 dpi.
constexpr int kLineWidth = 380;

// The text as it fits into `width` pixels: a path loses folders from its middle first, so that
// its file name stays readable.
QString FitToWidth(const QString& text, const QFontMetrics& fm, int width)
{
  if (fm.horizontalAdvance(text) <= width)
    return text;
  int low = 4, high = int(text.size()) - 1, best = -1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    if (fm.horizontalAdvance(ShortenPath(text, mid)) <= width) {
      best = mid;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return best > 0 ? ShortenPath(text, best) : fm.elidedText(text, Qt::ElideMiddle, width);
}
} // namespace

TStatusWindow::TStatusWindow(QWidget* parent)
  : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
  setObjectName(QStringLiteral("StatusWindow"));
  FLineWidth = ScaleFrom96(kLineWidth, logicalDpiY());
  lbStatus = Named(new QLabel(this), "lbStatus");
  lbInfo = Named(new QLabel(this), "lbInfo");
  for (QLabel* l : {lbStatus, lbInfo}) {
    l->setTextFormat(Qt::PlainText);
    l->setFixedWidth(FLineWidth);
    // An empty line keeps its place, so the window does not jump when a text arrives.
    l->setMinimumHeight(l->fontMetrics().height());
  }
  pbProgress = Named(new QProgressBar(this), "pbProgress");
  pbProgress->setFixedWidth(FLineWidth);
  pbProgress->setTextVisible(false);
  btCancel = Named(new QPushButton(svTr("Cancel"), this), "btCancel");
  connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btCancel);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbStatus);
  layout->addWidget(lbInfo);
  layout->addWidget(pbProgress);
  layout->addLayout(buttons);
  // The window takes the size of what it shows: without "Cancel" it is lower.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(&FProgress, &TStatusProgress::Changed, this, [this] { ShowProgress(); });
}

void TStatusWindow::ShowStatus(const QPoint& pos, const QString& title, const QString& status, bool allowCancel,
                               int interval)
{
  FProgress.Restart(status);
  FCancelAllowed = allowCancel;
  btCancel->setVisible(allowCancel);
  btCancel->setEnabled(allowCancel);
  const bool visible = isVisible();
  if (!visible || !title.isEmpty())
    setWindowTitle(title);
  ShowProgress();
  if (visible) {
    update();
    return;
  }
  pbProgress->setVisible(interval != 0);
  // A range of 0 … 0 is the bar that runs continuously. Its pace is the style's: Qt has no
  // setting for it, so a positive interval only chooses this kind of bar.
  pbProgress->setRange(0, interval > 0 ? 0 : kStatusProgressMax);
  pbProgress->setValue(0);
  FProgress.SetProgress(0);
  adjustSize();
  PlaceWindowAt(this, pos);
  show();
  if (allowCancel)
    btCancel->setFocus();
}

void TStatusWindow::ShowProgress()
{
  const TStatusSnapshot s = FProgress.Snapshot();
  const QFontMetrics fm(lbStatus->font());
  lbStatus->setText(FitToWidth(s.Status, fm, FLineWidth));
  lbInfo->setText(FitToWidth(s.Info, fm, FLineWidth));
  if (pbProgress->maximum() > 0)
    pbProgress->setValue(s.Progress);
}

void TStatusWindow::btCancelClick()
{
  if (!FCancelAllowed || !btCancel->isEnabled())
    return;
  FProgress.Stop();
  // Pressed once is enough: the scan ends at its next file.
  btCancel->setEnabled(false);
}

void TStatusWindow::reject()
{
  btCancelClick();
}

void TStatusWindow::closeEvent(QCloseEvent* event)
{
  btCancelClick();
  event->ignore();
}
