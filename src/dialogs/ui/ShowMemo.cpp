/*
 * Shows a text file in a window, reading it on a background thread, and offers search, jumps
 * between section and error markers, deletion of the selected text or of the whole file, font and
 * code page choice, and printing. A small find dialog holds the search options, and the viewer
 * reads them whenever it searches. ShowTextFile reuses one viewer while it exists: Execute copies
 * the request into it, then either refreshes a visible viewer or shows it modally or modelessly.
 * Each LoadText tags its reader with a generation number, and TextRead drops any result whose
 * generation is no longer current. StopLoading bumps that number and waits for the reader, so it
 * runs before every new load and before teardown. LoadViewSettings remembers the settings file,
 * and the destructor writes the geometry and font back to it.
 */
#include "dialogs/ui/ShowMemo.h"

#include "dialogs/TextSearch.h"
#include "dialogs/ui/ShowMessageDlg.h"
#include "dialogs/ui/TextView.h"
#include "foundation/IniFileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/WindowPlacement.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Section holding window geometry and font; LoadViewSettings reads it and the destructor writes
// it.
const QString kView = QStringLiteral("View");

// An arrow up or down with a bar at its tip: "jump to the previous/next mark".
QIcon JumpIcon(bool up, const QColor& color, qreal dpr)
{
  // The pixmap is sized in device pixels but marked with the ratio, so the drawing below stays on
  // a 16 by 16 logical grid; at a ratio of 2 the pixmap is 32 by 32 pixels.
  QPixmap pm(QSize(16, 16) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  // The up arrow has its tip at y 4 with the bar just above it at y 1 to 3; the down arrow mirrors
  // this, with its tip at y 12 and the bar at y 13 to 15.
  const QPolygonF tri = up ? QPolygonF({QPointF(8, 4), QPointF(14, 12), QPointF(2, 12)})
                           : QPolygonF({QPointF(8, 12), QPointF(14, 4), QPointF(2, 4)});
  p.drawPolygon(tri);
  p.drawRect(up ? QRectF(2, 1, 12, 2) : QRectF(2, 13, 12, 2));
  return QIcon(pm);
}

QFont FontFromSettings(const QString& name, int size, int style)
{
  QFont f(name);
  // The typewriter hint and fixed pitch steer font matching toward a monospaced face when the
  // named family is missing.
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  // Sizes are clamped to 6 through 24 points, so a stored 30 becomes 24 and a stored 0 becomes 6.
  f.setPointSize(qBound(6, size, 24));
  f.setBold(style & fsBold);
  f.setItalic(style & fsItalic);
  f.setUnderline(style & fsUnderline);
  f.setStrikeOut(style & fsStrikeOut);
  return f;
}

// Inverse of the style bits applied in FontFromSettings, so a font survives the round trip through
// the settings file.
int StyleBits(const QFont& f)
{
  return (f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0) | (f.underline() ? fsUnderline : 0)
         | (f.strikeOut() ? fsStrikeOut : 0);
}
} // namespace

// Turns "Name|mask;mask|Name|mask" pairs into Qt's filter form; "Text|*.txt;*.log|All|*.*" becomes
// "Text (*.txt *.log);;All (*)".
QString FileDialogFilter(const QString& filter)
{
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  // Parts are taken two at a time, so a trailing name that has no masks is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList masks = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& m : masks)
      if (m.trimmed() == QStringLiteral("*.*"))
        m = QStringLiteral("*"); // names without a dot count too
    out << parts.at(i) + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return out.join(QStringLiteral(";;"));
}

// ---------------------------------------------------------------- TFindDialog

TFindDialog::TFindDialog(TShowTextDialog* viewer)
  : QDialog(viewer, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
    FViewer(viewer)
{
  // The dialog keeps no search state of its own; TShowTextDialog::FindNext reads the field, the
  // check boxes and the direction buttons each time it runs.
  setWindowTitle(svTr("Search"));
  auto* label = new QLabel(svTr("Search for:"), this);
  edFind = new QLineEdit(this);
  edFind->setMinimumWidth(260);
  label->setBuddy(edFind);
  cbWholeWord = new QCheckBox(svTr("Whole words only"), this);
  cbMatchCase = new QCheckBox(svTr("Match case"), this);
  auto* direction = new QGroupBox(svTr("Direction"), this);
  rbUp = new QRadioButton(svTr("Up"), direction);
  rbDown = new QRadioButton(svTr("Down"), direction);
  rbDown->setChecked(true);
  auto* dirLayout = new QHBoxLayout(direction);
  dirLayout->addWidget(rbUp);
  dirLayout->addWidget(rbDown);
  btFindNext = new QPushButton(svTr("Find next"), this);
  btFindNext->setDefault(true);
  auto* btCancel = new QPushButton(svTr("Cancel"), this);
  // A click searches in the direction the radio buttons show; only F3 with Shift reverses it.
  connect(btFindNext, &QPushButton::clicked, this, [this] { FViewer->FindNext(); });
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(edFind, &QLineEdit::textChanged, this, [this](const QString& t) { btFindNext->setEnabled(!t.isEmpty()); });
  // Starts disabled because the field starts empty; the textChanged handler above keeps the button
  // in step with the field afterwards.
  btFindNext->setEnabled(false);

  auto* fields = new QVBoxLayout;
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(edFind, 1);
  fields->addLayout(row);
  auto* options = new QHBoxLayout;
  auto* checks = new QVBoxLayout;
  checks->addWidget(cbWholeWord);
  checks->addWidget(cbMatchCase);
  options->addLayout(checks);
  options->addWidget(direction);
  fields->addLayout(options);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(btFindNext);
  buttons->addWidget(btCancel);
  buttons->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(fields, 1);
  layout->addLayout(buttons);
  // A fixed size constraint pins the dialog to its size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFindDialog::keyPressEvent(QKeyEvent* event)
{
  // F3 repeats the search from inside the dialog just as it does in the viewer, and Shift flips
  // the chosen direction.
  if (event->key() == Qt::Key_F3) {
    FViewer->FindNext(event->modifiers() & Qt::ShiftModifier);
    return;
  }
  // HandleHintKey gets the key first; keys it leaves go to QDialog, where Esc closes the dialog.
  if (!HandleHintKey(this, event))
    QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------- TShowTextDialog

TShowTextDialog::TShowTextDialog(QWidget* parent)
  : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                      | Qt::WindowCloseButtonHint)
{
  setObjectName(QStringLiteral("ShowTextDialog"));
  // Read once so the jump icons are drawn sharp for the screen the viewer is created on.
  const qreal dpr = devicePixelRatioF();
  // The button shows text only when it has no icon, an icon only when it has no text (the four
  // jump buttons), and both otherwise.
  auto tool = [&](const QString& name, const QString& text, const QIcon& icon, const QString& hint) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    b->setIcon(icon);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly
                          : text.isEmpty() ? Qt::ToolButtonIconOnly
                                           : Qt::ToolButtonTextBesideIcon);
    return b;
  };
  QStyle* st = style();
  btOpen = tool(QStringLiteral("btOpen"), svTr("&Open"), st->standardIcon(QStyle::SP_DialogOpenButton), svTr("Open another file"));
  btUpdate = tool(QStringLiteral("btUpdate"), svTr("Update"), st->standardIcon(QStyle::SP_BrowserReload), svTr("Read the file again"));
  btFont = tool(QStringLiteral("btFont"), svTr("Font"), QIcon(), svTr("Select font"));
  btCodePage = tool(QStringLiteral("btCodePage"), svTr("Code page"), QIcon(), svTr("Select codepage"));
  btPrint = tool(QStringLiteral("btPrint"), svTr("&Print"), QIcon(), svTr("Print the text or the selected lines"));
  btDelete = tool(QStringLiteral("btDelete"), svTr("&Delete"), st->standardIcon(QStyle::SP_TrashIcon),
                  svTr("Delete the selected text, or the file"));
  btSearch = tool(QStringLiteral("btSearch"), svTr("&Search"), st->standardIcon(QStyle::SP_FileDialogContentsView),
                  svTr("Search the text (Ctrl+F, F3 repeats)"));
  // Section jumps use the button text colour and error jumps use red; their tooltips come from
  // each request in Execute.
  const QColor text = palette().color(QPalette::ButtonText);
  const QColor red(0xD0, 0x30, 0x30);
  btPrevSection = tool(QStringLiteral("btPrevSection"), QString(), JumpIcon(true, text, dpr), QString());
  btNextSection = tool(QStringLiteral("btNextSection"), QString(), JumpIcon(false, text, dpr), QString());
  btPrevError = tool(QStringLiteral("btPrevError"), QString(), JumpIcon(true, red, dpr), QString());
  btNextError = tool(QStringLiteral("btNextError"), QString(), JumpIcon(false, red, dpr), QString());
  btClose = new QPushButton(svTr("Close"), this);
  btClose->setObjectName(QStringLiteral("btClose"));
  // Without this, Close could act as the dialog's default button and Enter would trigger it.
  btClose->setAutoDefault(false);

  edText = new TTextView(this);
  edText->setObjectName(QStringLiteral("edText"));
  edText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The found text stays marked while the search dialog has the focus.
  QPalette pal = edText->palette();
  // Copying the active highlight colours into the inactive group keeps the found text visibly
  // marked while the search dialog has focus.
  pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
  edText->setPalette(pal);
  // Starting font only; LoadViewSettings may replace it with the stored one.
  ApplyFont(FontFromSettings(QStringLiteral("Courier New"), 10, 0));
  // Lets eventFilter take the Delete key from the text view before the view handles it.
  edText->installEventFilter(this);
  connect(edText, &TTextView::CaretMoved, this, &TShowTextDialog::UpdateStatus);

  auto* status = new QStatusBar(this);
  status->setSizeGripEnabled(true);
  lbLine = new QLabel(this);
  lbLine->setObjectName(QStringLiteral("lbLine"));
  // Room is reserved for seven-digit line counts, so the status bar does not shift as the caret
  // moves.
  lbLine->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral(" Line: 0000000 of 0000000 ")));
  lbMessage = new QLabel(this);
  lbMessage->setObjectName(QStringLiteral("lbMessage"));
  status->addWidget(lbLine);
  status->addWidget(lbMessage, 1);

  auto* bar = new QHBoxLayout;
  bar->setSpacing(2);
  for (QToolButton* b : {btOpen, btUpdate, btFont, btCodePage, btPrint, btDelete, btSearch})
    bar->addWidget(b);
  bar->addSpacing(12);
  for (QToolButton* b : {btPrevSection, btNextSection, btPrevError, btNextError})
    bar->addWidget(b);
  bar->addStretch(1);
  bar->addWidget(btClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 0);
  layout->setSpacing(4);
  layout->addLayout(bar);
  layout->addWidget(edText, 1);
  layout->addWidget(status);

  connect(btOpen, &QToolButton::clicked, this, &TShowTextDialog::btOpenClick);
  // Update rereads the same file with the current code page, through the same background path as
  // the first load.
  connect(btUpdate, &QToolButton::clicked, this, &TShowTextDialog::LoadText);
  connect(btFont, &QToolButton::clicked, this, &TShowTextDialog::btFontClick);
  connect(btCodePage, &QToolButton::clicked, this, &TShowTextDialog::btCodePageClick);
  connect(btPrint, &QToolButton::clicked, this, &TShowTextDialog::btPrintClick);
  connect(btDelete, &QToolButton::clicked, this, &TShowTextDialog::btDeleteClick);
  connect(btSearch, &QToolButton::clicked, this, &TShowTextDialog::btSearchClick);
  // The markers are set per request in Execute; JumpTo does nothing while a marker is empty.
  connect(btPrevSection, &QToolButton::clicked, this,
          [this] { JumpTo(SectText, false, svTr("No further sections!")); });
  connect(btNextSection, &QToolButton::clicked, this,
          [this] { JumpTo(SectText, true, svTr("No further sections!")); });
  connect(btPrevError, &QToolButton::clicked, this, [this] { JumpTo(ErrText, false, svTr("No further errors!")); });
  connect(btNextError, &QToolButton::clicked, this, [this] { JumpTo(ErrText, true, svTr("No further errors!")); });
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);

  // Default size, which LoadViewSettings may override with the stored one.
  resize(760, 520);
}

TShowTextDialog::~TShowTextDialog()
{
  // The reader thread must finish before members are destroyed, so it is stopped before anything
  // else.
  StopLoading();
  // Settings are written only to a file remembered by LoadViewSettings that still exists.
  if (FIniName.isEmpty() || !QFileInfo::exists(FIniName))
    return;
  const auto ini = TUnicodeIniFile::CreateForWrite(FIniName);
  ini->WriteInteger(kView, QStringLiteral("Top"), pos().y());
  ini->WriteInteger(kView, QStringLiteral("Left"), pos().x());
  ini->WriteInteger(kView, QStringLiteral("Height"), height());
  ini->WriteInteger(kView, QStringLiteral("Width"), width());
  const QFont f = edText->font();
  ini->WriteString(kView, QStringLiteral("FontName"), f.family());
  ini->WriteInteger(kView, QStringLiteral("FontSize"), f.pointSize());
  ini->WriteInteger(kView, QStringLiteral("FontStyle"), StyleBits(f));
  // Close reports an error as text; a non-empty result is only logged, because nothing remains to
  // show it to.
  const QString error = ini->Close();
  if (!error.isEmpty())
    qWarning().noquote() << error;
}

void TShowTextDialog::LoadViewSettings(const QString& iniName)
{
  if (iniName.isEmpty() || !QFileInfo::exists(iniName))
    return;
  // The name is kept even when the section is missing, so the destructor still writes the View
  // values when the viewer closes.
  FIniName = iniName;
  const auto ini = TUnicodeIniFile::CreateForRead(iniName);
  if (!ini->SectionExists(kView))
    return;
  const QFont f = edText->font();
  // Each stored value defaults to the current font's value, so a missing key leaves that property
  // unchanged.
  ApplyFont(FontFromSettings(ini->ReadString(kView, QStringLiteral("FontName"), f.family()),
                             ini->ReadInteger(kView, QStringLiteral("FontSize"), f.pointSize()),
                             ini->ReadInteger(kView, QStringLiteral("FontStyle"), StyleBits(f))));
  // The stored position is used only when both Top and Left exist; otherwise Execute places the
  // window at the request's position.
  PosFromIni = ini->ValueExists(kView, QStringLiteral("Top")) && ini->ValueExists(kView, QStringLiteral("Left"));
  TWindowPlacement p;
  p.Top = ini->ReadInteger(kView, QStringLiteral("Top"), pos().y());
  p.Left = ini->ReadInteger(kView, QStringLiteral("Left"), pos().x());
  p.Height = ini->ReadInteger(kView, QStringLiteral("Height"), height());
  p.Width = ini->ReadInteger(kView, QStringLiteral("Width"), width());
  QList<QRect> screens;
  for (const QScreen* s : QGuiApplication::screens())
    screens.append(s->availableGeometry());
  // Kept on a screen that is still there.
  const QRect r = PlaceWindow(p, 0, size(), screens);
  // The size is always applied, but the position only when it came from the file.
  resize(r.size());
  if (PosFromIni)
    move(r.topLeft());
}

void TShowTextDialog::ApplyFont(const QFont& font)
{
  edText->setFont(font);
}

void TShowTextDialog::Execute(const TTextViewRequest& request)
{
  FTitle = request.Title;
  FFilter = request.Filter;
  LPos = request.Line;
  FModal = request.Modal;
  SectText = request.SectionMarker;
  ErrText = request.ErrorMarker;
  // When the request brings no printer settings, the dialog's own settings are used and updated
  // instead.
  FPrinter = request.Printer ? request.Printer : &FOwnPrinter;
  TextName = request.FileName;
  // A viewer that is already visible is refreshed in place: its buttons and jump tooltips stay as
  // they were, and a missing file leaves the old text showing.
  if (isVisible()) {
    SetCaption();
    if (QFileInfo::exists(TextName))
      LoadText();
    raise();
    activateWindow();
    return;
  }
  // A stored position takes precedence over the caller's point.
  if (!PosFromIni)
    PlaceWindowAt(this, request.Pos);
  SetCaption();
  const int b = request.Buttons;
  btOpen->setVisible(b & vbOpen);
  // Update shares the Open flag, since both reread a file.
  btUpdate->setVisible(b & vbOpen);
  btDelete->setVisible(b & vbDelete);
  btPrint->setVisible(b & vbPrint);
  btSearch->setVisible(b & vbSearch);
  btPrevSection->setVisible(b & vbSections);
  btNextSection->setVisible(b & vbSections);
  btPrevError->setVisible(b & vbErrors);
  btNextError->setVisible(b & vbErrors);
  btFont->setVisible(b & vbFont);
  btCodePage->setVisible(b & vbCodePage);
  btPrevSection->setToolTip(request.PrevSectionHint);
  btNextSection->setToolTip(request.NextSectionHint);
  btPrevError->setToolTip(request.PrevErrorHint);
  btNextError->setToolTip(request.NextErrorHint);
  // A code page the user picked explicitly survives later requests; only Automatic lets the
  // request's code page apply.
  if (!FCodePageChosen)
    FCodePage = request.CodePage;

  // For a missing file only an error appears; the viewer is not shown or executed.
  if (!QFileInfo::exists(TextName)) {
    ErrorDialog(request.Pos, svTr("File: ") + SvFormat("\"%s\" not found!", {TextName}));
    return;
  }
  // The printer of the settings when the system has it, else the default one. Printing to a
  // file is always possible, so the button does not depend on a printer.
  const QStringList printers = QPrinterInfo::availablePrinterNames();
  // With no printers, the name is cleared; a stored name unknown to the system is replaced by the
  // default printer.
  if (printers.isEmpty())
    FPrinter->PrtName.clear();
  else if (!printers.contains(FPrinter->PrtName))
    FPrinter->PrtName = QPrinterInfo::defaultPrinterName();

  LoadText();
  edText->setFocus();
  // A modal viewer blocks here until it closes; a modeless one returns at once.
  if (FModal) {
    exec();
  } else {
    show();
    raise();
    activateWindow();
  }
}

void TShowTextDialog::ReloadText()
{
  // A hidden viewer is not reread; Execute loads the file when it is shown next.
  if (isVisible())
    LoadText();
}

void TShowTextDialog::SetCaption()
{
  setWindowTitle(FTitle + QStringLiteral(" [") + TextName + QLatin1Char(']'));
}

void TShowTextDialog::StopLoading()
{
  // Bumping the generation makes any pending TextRead from an older reader return without touching
  // the view.
  ++FGeneration;
  FLoading = false;
  // The reader owns nothing of the window; it is only waited for, as it must not outlive it.
  if (FReader) {
    FReader->wait();
    delete FReader;
  }
}

void TShowTextDialog::LoadText()
{
  // Stops any earlier reader first, so at most one reader is running and only the newest result
  // can be applied.
  StopLoading();
  FLoaded = false;
  FLoading = true;
  edText->SetStore(TTextStore());
  lbMessage->setText(svTr("Loading …"));
  // The thread gets copies of the generation, the name and the code page, and never reads the
  // dialog's members.
  const quint64 generation = FGeneration;
  const QString name = TextName;
  const int codePage = FCodePage;
  struct TRead {
    TTextFileBytes File;
    TTextStore Store;
  };
  // Shared by the thread, which fills it, and the finished handler, which moves the file and store
  // out of it; the shared pointer keeps it alive for both.
  auto result = std::make_shared<TRead>();
  QThread* reader = QThread::create([result, name, codePage] {
    result->File = ReadTextFile(name, codePage);
    // The bytes move into the store only on success, so a failed read keeps its error text in
    // File.
    if (result->File.Ok)
      result->Store = TTextStore(std::move(result->File.Bytes), result->File.CodePage);
  });
  // The thread object deletes itself on the event loop after it finishes.
  connect(reader, &QThread::finished, reader, &QObject::deleteLater);
  // With the dialog as context, the handler runs on the GUI thread and is dropped if the dialog is
  // gone.
  connect(reader, &QThread::finished, this,
          [this, result, generation] { TextRead(generation, std::move(result->File), std::move(result->Store)); });
  FReader = reader;
  reader->start();
}

void TShowTextDialog::TextRead(quint64 generation, TTextFileBytes file, TTextStore store)
{
  // Results of a reader started before the latest LoadText or StopLoading are discarded.
  if (generation != FGeneration)
    return;
  // The error line replaces the text while FLoaded stays false, so delete, print, jump and search
  // refuse to work on it.
  if (!file.Ok) {
    FLoading = false;
    lbMessage->clear();
    edText->SetText(QStringLiteral("*** ") + SvFormat("Error loading file: \"%s\"", {TextName}) + QStringLiteral(" (") +
                    file.Error + QLatin1Char(')'));
    return;
  }
  if (file.FellBack) {
    // The message box runs its own event loop, during which another load or closing the window may
    // happen.
    ErrorDialog(BelowControl(btCodePage), svTr("Invalid code page - Windows default is used!"));
    // The fallback code page is kept so later rereads use it.
    FCodePage = cpAnsi;
    if (generation != FGeneration) // read again or closed while the message was up
      return;
  }
  // The stamp of the file as read lets DeleteSelection notice later writes by others.
  FStamp = file.Stamp;
  edText->SetStore(std::move(store));
  FLoaded = true;
  FLoading = false;
  lbMessage->clear();
  const qsizetype lines = edText->Store().LineCount();
  const TTextPos at{LPos > 0 && LPos <= lines ? LPos - 1 : lines - 1, 0};
  edText->Select(at, at);
  edText->CenterCaret();
  // After each load the find dialog is set to search upward.
  if (FFind)
    FFind->rbUp->setChecked(true);
}

void TShowTextDialog::UpdateStatus()
{
  // The caret line is zero-based, so 1 is added for display.
  lbLine->setText(
    SvFormat(" Line: %u of %u", {unsigned(edText->Caret().Line + 1), unsigned(edText->Store().LineCount())}));
}

void TShowTextDialog::JumpTo(const QString& marker, bool down, const QString& noMoreText)
{
  if (marker.isEmpty() || !FLoaded)
    return;
  const TTextSelection& sel = edText->Selection();
  // The search starts from the current selection, and its result replaces the selection before
  // Found is checked.
  const TTextMatch m = JumpToMarker(edText->Store(), marker, sel.Start(), sel.End(), down);
  edText->Select(m.Start, m.End);
  if (!m.Found) {
    lbMessage->setText(noMoreText);
    return;
  }
  lbMessage->clear();
  // A few lines of what follows a downward match come into view with it.
  if (down && m.End.Line > edText->FirstVisibleLine())
    edText->verticalScrollBar()->setValue(edText->FirstVisibleLine() + 2);
}

void TShowTextDialog::btSearchClick()
{
  // Created once on first use, owned by the viewer and reused afterwards; it starts with Up
  // checked.
  if (!FFind) {
    FFind = new TFindDialog(this);
    FFind->rbUp->setChecked(true);
  }
  const TTextSelection& sel = edText->Selection();
  // Only a selection within one line fills the search field; a multi-line selection leaves the
  // previous text.
  if (!sel.IsEmpty() && sel.Start().Line == sel.End().Line)
    FFind->edFind->setText(edText->SelectedText());
  FFind->adjustSize();
  // The dialog is placed below the search button each time it is shown.
  PlaceWindowAt(FFind, BelowControl(btSearch));
  FFind->show();
  FFind->raise();
  FFind->activateWindow();
  FFind->edFind->selectAll();
  FFind->edFind->setFocus();
}

void TShowTextDialog::FindNext(bool reverse)
{
  // With no search text yet, F3 or Find next opens the dialog instead of searching.
  if (!FFind || FFind->edFind->text().isEmpty()) {
    btSearchClick();
    return;
  }
  TFindOptions o;
  // The direction is Down checked XOR reverse: with Down checked, Shift+F3 searches upward.
  o.Down = FFind->rbDown->isChecked() != reverse;
  o.MatchCase = FFind->cbMatchCase->isChecked();
  o.WholeWord = FFind->cbWholeWord->isChecked();
  const QString what = FFind->edFind->text();
  const TTextSelection& sel = edText->Selection();
  // Before the text is loaded, a default match counts as not found.
  const TTextMatch m = FLoaded ? FindInStore(edText->Store(), what, sel.Start(), sel.End(), o) : TTextMatch();
  if (!m.Found) {
    // The message appears below Find next while the dialog is visible, else below the search
    // button.
    InfoDialog(BelowControl(FFind->isVisible() ? static_cast<QWidget*>(FFind->btFindNext) : btSearch),
               SvFormat("\"%s\" not found!", {what}));
    return;
  }
  edText->Select(m.Start, m.End);
}

void TShowTextDialog::keyPressEvent(QKeyEvent* event)
{
  // The platform's Find shortcut (Ctrl+F) opens the search dialog.
  if (event->matches(QKeySequence::Find)) {
    btSearchClick();
    return;
  }
  if (event->key() == Qt::Key_F3) {
    FindNext(event->modifiers() & Qt::ShiftModifier);
    return;
  }
  if (HandleHintKey(this, event))
    return;
  QDialog::keyPressEvent(event);
}

bool TShowTextDialog::eventFilter(QObject* watched, QEvent* event)
{
  // Delete is taken only while text is selected and is consumed; without a selection the key
  // reaches the view.
  if (watched == edText && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete && edText->HasSelection()) {
      DeleteSelection();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TShowTextDialog::btDeleteClick()
{
  // With a selection only that text is deleted; otherwise the button offers to delete the whole
  // file.
  if (edText->HasSelection())
    DeleteSelection();
  else
    DeleteFile();
}

void TShowTextDialog::DeleteSelection()
{
  // Only the file's own text may be written back, never an error line shown in its place.
  if (!FLoaded || !ConfirmDialog(BelowControl(btDelete), svTr("Delete selected text?")))
    return;
  const TTextPos start = edText->Selection().Start();
  // Builds the text without the selected range as UTF-8 bytes, which are both written and then
  // shown.
  QByteArray text = edText->Store().Utf8Without(start, edText->Selection().End());
  QString error;
  TFileStamp written;
  // The write happens only if the file still matches FStamp; the three results are handled below.
  switch (SaveTextIfUnchanged(TextName, FStamp, text, &written, &error)) {
  case tsSaved: {
    FStamp = written;
    // The file is UTF-8 now, whatever it was read as; what was written is what is shown.
    FCodePage = cpAutomatic;
    // The first visible line is restored after the store swap, and the caret lands where the
    // deleted range began.
    const int first = edText->FirstVisibleLine();
    edText->SetStore(TTextStore(std::move(text), cpUtf8));
    edText->verticalScrollBar()->setValue(first);
    edText->Select(start, start);
    break;
  }
  case tsChanged:
    // Deleting from the text read earlier would lose what was written since (a log of a run).
    LoadText();
    InfoDialog(
      BelowControl(btDelete),
      SvFormat("\"%s\" was changed since it was shown; it has been read again and nothing was deleted.", {TextName}));
    break;
  case tsFailed:
    ErrorDialog(BelowControl(btDelete), SvFormat("Error writing to \"%s\"", {TextName}) + QLatin1Char('\n') + error);
    break;
  }
}

void TShowTextDialog::DeleteFile()
{
  if (!ConfirmDialog(BelowControl(btDelete), SvFormat("Delete file \"%s\"?", {TextName})))
    return;
  QFile f(TextName);
  if (!f.remove()) {
    // On failure QFile's reason is shown and the view is left unchanged.
    ErrorDialog(BelowControl(btDelete), SvFormat("Could not delete \"%s\"", {TextName}) + QLatin1Char('\n') + f.errorString());
    return;
  }
  // Any pending read is dropped and the view is emptied; with FLoaded false, the other actions
  // then refuse to run.
  StopLoading();
  FLoaded = false;
  edText->SetStore(TTextStore());
  // A modal viewer closes after deleting its file; a modeless one stays open, empty.
  if (FModal)
    reject();
}

void TShowTextDialog::btOpenClick()
{
  // The dialog starts in the current file's folder; cancelling returns an empty name and changes
  // nothing.
  const QString name = QFileDialog::getOpenFileName(this, FTitle, QFileInfo(TextName).absolutePath(), FileDialogFilter(FFilter));
  if (name.isEmpty())
    return;
  TextName = name;
  SetCaption();
  LoadText();
}

void TShowTextDialog::btFontClick()
{
  bool ok = false;
  // Only monospaced fonts are offered, and the size is clamped below to the same 6 to 24 range as
  // FontFromSettings.
  const QFont f = QFontDialog::getFont(&ok, edText->font(), this, svTr("Select font"), QFontDialog::MonospacedFonts);
  if (!ok)
    return;
  QFont chosen = f;
  chosen.setPointSize(qBound(6, f.pointSize(), 24));
  ApplyFont(chosen);
}

void TShowTextDialog::btCodePageClick()
{
  // The menu and its exclusive group live on the stack and are rebuilt on each click; the current
  // code page starts checked.
  QMenu menu(this);
  QActionGroup group(&menu);
  auto add = [&](const QString& text, int cp) {
    QAction* a = menu.addAction(text);
    a->setCheckable(true);
    a->setChecked(cp == FCodePage);
    a->setData(cp);
    group.addAction(a);
  };
  add(svTr("Automatic"), cpAutomatic);
  menu.addSeparator();
  for (const TCodePage& cp : AvailableCodePages())
    add(cp.Name + QStringLiteral(" - (") + QString::number(cp.Number) + QLatin1Char(')'), cp.Number);
  const QAction* chosen = menu.exec(BelowControl(btCodePage));
  // A menu dismissed without a choice returns null and keeps the code page.
  if (!chosen)
    return;
  FCodePage = chosen->data().toInt();
  // Choosing Automatic clears the flag, so the next request's code page applies again.
  FCodePageChosen = FCodePage != cpAutomatic;
  LoadText();
}

void TShowTextDialog::btPrintClick()
{
  // FPrinting blocks re-entry while the print dialog is open.
  if (FPrinting || !FLoaded)
    return;
  const TTextStore& store = edText->Store();
  qsizetype first = 0;
  qsizetype last = store.LineCount() - 1;
  if (edText->HasSelection()) {
    // Yes prints whole lines from the selection's first line through its last, No prints all
    // lines, and Cancel prints nothing.
    const int answer = ConfirmYesNoCancel(BelowControl(btPrint), svTr("Print selected lines?"));
    if (answer == mrCancel)
      return;
    if (answer == mrYes) {
      first = edText->Selection().Start().Line;
      last = edText->Selection().End().Line;
    }
  }
  QStringList lines;
  // Lines are copied before the print dialog opens, so the text printed is the text as it was when
  // Print was pressed.
  for (qsizetype line = first; line <= last; ++line)
    lines << store.Line(line);
  FPrinting = true;
  QPrinter printer(QPrinter::HighResolution);
  if (!FPrinter->PrtName.isEmpty())
    printer.setPrinterName(FPrinter->PrtName);
  // Orientation value 1 means landscape; any other value means portrait.
  printer.setPageOrientation(FPrinter->Orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
  printer.setDocName(QFileInfo(TextName).fileName());
  QPrintDialog dlg(&printer, this);
  if (dlg.exec() == QDialog::Accepted) {
    // The printer name is stored back only after a print succeeds, so the next print preselects
    // it.
    if (PrintLines(printer, lines))
      FPrinter->PrtName = printer.printerName();
    else
      ErrorDialog(BelowControl(btPrint), svTr("The printer could not be started."));
  }
  FPrinting = false;
}

bool TShowTextDialog::PrintLines(QPrinter& printer, const QStringList& lines)
{
  // With a full page, coordinates are measured from the paper's edge, so the stored margins apply
  // as given.
  printer.setFullPage(true);
  TPrintGeometry g;
  const QRectF paper = printer.paperRect(QPrinter::Millimeter);
  if (paper.width() > 0 && paper.height() > 0) {
    // Paper size is in tenths of a millimetre: a 210 mm wide sheet gives 2100; the layout's
    // defaults remain when the printer reports no size.
    g.PaperWidth = qRound(paper.width() * 10);
    g.PaperHeight = qRound(paper.height() * 10);
  }
  const TPrinterSettings& s = FPrinter ? *FPrinter : FOwnPrinter;
  g.LeftMargin = s.LeftMargin;
  g.TopMargin = s.TopMargin;
  g.RightMargin = s.RightMargin;
  g.BottomMargin = s.BottomMargin;
  g.LineHeight = PrintFontHeight(s.FontSize);

  QPainter p;
  if (!p.begin(&printer))
    return false;
  // Layout units are tenths of a millimetre.
  const qreal f = printer.resolution() / 254.0;
  QFont font = FontFromSettings(s.FontName, s.FontSize, s.FontStyle);
  // The line height is converted to a pixel size of at least 1, so fonts match the layout's line
  // spacing on any resolution.
  font.setPixelSize(qMax(1, qRound(g.LineHeight * f)));
  QFont bold = font;
  bold.setBold(true);
  const QFontMetricsF fm(font, &printer);
  const QFontMetricsF fmBold(bold, &printer);
  const qreal width = (g.PaperWidth - g.LeftMargin - g.RightMargin) * f;
  const auto fits = [&](const QString& t) { return fm.horizontalAdvance(t) <= width; };
  // Fits measures each candidate line against the width between the margins; LayoutPrintPages
  // returns the pages with each line's Y position and where the rule goes.
  const QList<TPrintPage> pages = LayoutPrintPages(lines, g, fits);
  const int step = g.LineHeight + kPrintLineGap;
  const QString fileLine = PrintFileLine(TextName);
  for (const TPrintPage& page : pages) {
    // Every page except the first starts with newPage, because the printer already begins on a
    // page.
    if (page.Number > 1)
      printer.newPage();
    p.setFont(bold);
    // The header baseline is the top margin plus the bold ascent: title on the left, page number
    // ending at the right margin, file line one step below.
    const qreal top = g.TopMargin * f + fmBold.ascent();
    p.drawText(QPointF(g.LeftMargin * f, top), FTitle);
    const QString pageText = SvFormat("Page: %u", {unsigned(page.Number)});
    p.drawText(QPointF((g.PaperWidth - g.RightMargin) * f - fmBold.horizontalAdvance(pageText), top), pageText);
    p.drawText(QPointF(g.LeftMargin * f, top + step * f), fileLine);
    // The rule is 3 layout units thick but never thinner than one device pixel.
    p.setPen(QPen(Qt::black, qMax<qreal>(1.0, 3 * f)));
    p.drawLine(QPointF(g.LeftMargin * f, page.RuleY * f), QPointF((g.PaperWidth - g.RightMargin) * f, page.RuleY * f));
    p.setFont(font);
    for (const TPrintLine& line : page.Lines)
      p.drawText(QPointF(g.LeftMargin * f, line.Y * f + fm.ascent()), line.Text);
  }
  // The result of end tells whether the job was completed; btPrintClick reports false as a printer
  // that could not be started.
  return p.end();
}

void ShowTextFile(QWidget* parent, const TTextViewRequest& request)
{
  // The guarded pointer turns null when the viewer is deleted, for example with its parent, and a
  // new viewer is then created.
  static QPointer<TShowTextDialog> viewer;
  bool created = false;
  if (!viewer) {
    viewer = new TShowTextDialog(parent);
    // Settings are read only when the viewer is created, so position and font persist across
    // requests to the same viewer.
    viewer->LoadViewSettings(request.IniName);
    created = true;
  }
  viewer->Execute(request);
  // A viewer created for a modal request is deleted after it closes, which saves its settings; an
  // existing modeless viewer is kept.
  if (request.Modal && created)
    delete viewer;
}
