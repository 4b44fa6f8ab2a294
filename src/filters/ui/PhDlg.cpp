/*
 * Offers placeholders to insert, in a modal dialog made of pages; each page is a group box of
 * radio buttons, and only the active one is shown. BuildPage fills a page from a placeholder table
 * plus an optional entry that switches to another page. Checking an entry runs EntryToggled, which
 * shows the entry's cycle spin box or changes page through ShowPage. Execute opens the page for
 * the requested type and, on OK, Selected returns the checked entry's placeholder with any cycle
 * number filled in.
 */
#include "filters/ui/PhDlg.h"

#include "dialogs/ui/ShowMessageDlg.h"
#include "filters/ui/DialogSupport.h"
#include "foundation/LangUtils.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// The placeholders of the path and system pages that this computer has a value for: the others
// ("%favorites%", the common program files) would only be refused when the path is used.
std::vector<TPlaceholderEntry> WithValues(std::span<const TPlaceholderEntry> table, const TPhValues& values)
{
  std::vector<TPlaceholderEntry> out;
  // A name that is missing from `values` yields an empty value and is dropped like one without a
  // value.
  for (const TPlaceholderEntry& e : table)
    if (!values.value(QString::fromLatin1(e.Name)).Value.isEmpty())
      out.push_back(e);
  return out;
}
} // namespace

TPlaceHolderDialog::TPlaceHolderDialog(QWidget* parent) : QDialog(parent)
{
  UseDialogFrame(this);
  setWindowTitle(svTr("Insert placeholder"));
  auto* main = new QVBoxLayout(this);
  // The dialog takes the height of the page on show, as pages differ in length.
  main->setSizeConstraint(QLayout::SetFixedSize);

  // Each caption is a whole sentence of its own, so that a translation can word it as its
  // language needs (articles, case) instead of gluing a page title behind "for".
  const TPhValues values = PathPlaceholderValues();
  // Date and time lead to each other through their "Other" entries, the pre- and post-run pages
  // lead to the date page, and folders lead to system folders.
  BuildPage(pgDate, N_("Placeholders for the date and time"), PlaceholderTable(phDate), N_("Other"), pgTime, false);
  BuildPage(pgTime, N_("Placeholders for the time"), PlaceholderTable(phTime), N_("Other"), pgDate, false);
  BuildPage(pgPath, N_("Placeholders for folders"), WithValues(PlaceholderTable(phFolder), values),
            N_("Other environment variables"), pgSystem, false);
  BuildPage(pgSystem, N_("Placeholders for system folders"), WithValues(PlaceholderTable(phSystem), values), nullptr,
            pgCount, false);
  BuildPage(pgMail, N_("Placeholders for the mail subject"), PlaceholderTable(phMail), nullptr, pgCount, false);
  BuildPage(pgPreEx, N_("Placeholders for programs run before the backup"), PreExPlaceholders(), N_("Date and time"),
            pgDate, true);
  BuildPage(pgPostEx, N_("Placeholders for programs run after the backup"), PlaceholderTable(phPostEx),
            N_("Date and time"), pgDate, true);
  BuildPage(pgBuLog, N_("Placeholders for the log file"), PlaceholderTable(phBuLog), nullptr, pgCount, false);
  BuildPage(pgOtherLog, N_("Placeholders for other logs"), OtherLogPlaceholders(), nullptr, pgCount, false);
  BuildPage(pgPortable, N_("Placeholders for portable devices"), PlaceholderTable(phPortable), nullptr, pgCount, false);
  FMailAction = new QLabel(FPages[pgMail].Group);
  FMailAction->setObjectName(QStringLiteral("laMailAction"));
  FMailAction->setWordWrap(true);
  FMailAction->setTextFormat(Qt::PlainText);
  FMailAction->hide();
  // The label goes above the entry grid of the mail page; the cast holds because BuildPage gives
  // every page a QVBoxLayout.
  static_cast<QVBoxLayout*>(FPages[pgMail].Group->layout())->insertWidget(0, FMailAction);
  for (const TPageData& p : FPages)
    main->addWidget(p.Group);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttons"));
  buttons->button(QDialogButtonBox::Ok)->setText(svTr("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(svTr("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  main->addWidget(buttons);
  ShowPage(pgDate, 0);
}

void TPlaceHolderDialog::BuildPage(TPage page, const char* caption, std::span<const TPlaceholderEntry> table,
                                   const char* switchText, TPage switchTo, bool switchFirst)
{
  TPageData& p = FPages[page];
  p.Group = new QGroupBox(svTr(caption), this);
  p.Group->setObjectName(QStringLiteral("page%1").arg(int(page)));
  p.Group->hide();
  p.Buttons = new QButtonGroup(p.Group);
  auto* rows = new QVBoxLayout(p.Group);
  auto* grid = new QGridLayout;
  grid->setColumnStretch(2, 1);
  rows->addLayout(grid);

  auto add = [&](const QString& text, TEntry e, int maxCycle) {
    // The button id, the grid row and the index into Entries are the same number, which
    // EntryToggled and Selected rely on.
    const int id = int(p.Entries.size());
    auto* rb = new QRadioButton(text, p.Group);
    p.Buttons->addButton(rb, id);
    grid->addWidget(rb, id, 0);
    if (maxCycle > 0) {
      e.Cycle = new QSpinBox(p.Group);
      // The cycle runs from 2 to the table's maximum and starts at 2.
      e.Cycle->setRange(2, maxCycle);
      e.Cycle->setValue(2);
      QSizePolicy keep = e.Cycle->sizePolicy();
      keep.setRetainSizeWhenHidden(true);
      e.Cycle->setSizePolicy(keep);
      // Hidden until its entry is checked; keeping its size stops the rows from shifting when it
      // appears.
      e.Cycle->hide();
      grid->addWidget(e.Cycle, id, 1);
    }
    p.Entries.append(e);
  };
  if (switchText && switchFirst)
    add(svTr(switchText), {QString(), switchTo, nullptr}, 0);
  for (const TPlaceholderEntry& t : table)
    if (t.Meaning)
      add(svTr(t.Meaning), {QString::fromLatin1(t.Name), -1, nullptr}, t.MaxCycle);
  if (switchText && !switchFirst)
    add(svTr(switchText), {QString(), switchTo, nullptr}, 0);

  // idToggled fires for the entry losing the check as well as the one gaining it, so a cycle box
  // hides when another entry is chosen.
  connect(p.Buttons, &QButtonGroup::idToggled, this, [this, page](int id, bool on) { EntryToggled(page, id, on); });
}

void TPlaceHolderDialog::ShowPage(int page, int entry)
{
  FPages[FActive].Group->hide();
  FActive = page;
  FPages[page].Group->show();
  QAbstractButton* b = FPages[page].Buttons->button(entry);
  // Checking the entry emits idToggled; if it is a switch entry, EntryToggled moves on to its
  // target page in turn.
  b->setChecked(true);
  b->setFocus();
}

void TPlaceHolderDialog::EntryToggled(int page, int entry, bool on)
{
  const TEntry& e = FPages[page].Entries.at(entry);
  if (e.Cycle)
    e.Cycle->setVisible(on);
  if (on && e.SwitchTo >= 0)
    ShowPage(e.SwitchTo, 0);
}

QString TPlaceHolderDialog::Selected() const
{
  const TPageData& p = FPages[FActive];
  const int id = p.Buttons->checkedId();
  // With no checked entry the result is empty.
  if (id < 0)
    return QString();
  const TEntry& e = p.Entries.at(id);
  QString ph = e.Placeholder;
  // Only a placeholder containing '#' takes the cycle: each '?' in it becomes the spin box value,
  // e.g. 3.
  if (e.Cycle && ph.contains(QLatin1Char('#')))
    ph.replace(QLatin1Char('?'), QString::number(e.Cycle->value()));
  return ph;
}

QString TPlaceHolderDialog::Execute(const QPoint& APos, TPhType pt, const QString& AAction)
{
  TPage page = pgDate;
  switch (pt) {
  case ptPath:
    page = pgPath;
    break;
  case ptMail:
    page = pgMail;
    break;
  case ptPreEx:
    page = pgPreEx;
    break;
  case ptPostEx:
    page = pgPostEx;
    break;
  case ptBuLog:
    page = pgBuLog;
    break;
  case ptOtherLog:
    page = pgOtherLog;
    break;
  case ptPortable:
    page = pgPortable;
    break;
  case ptTime:
    // ptTime, like any type not listed, opens the date page, which leads to the time page through
    // its "Other" entry.
    break;
  }
  // The caller's action is shown whole: a group title is cut where the dialog ends, so a long
  // one wraps in a line of its own instead.
  FMailAction->setText(AAction.isEmpty() ? QString() : SvFormat("For: %s", {AAction}));
  FMailAction->setVisible(!AAction.isEmpty());
  // The pre- and post-run pages have their switch entry at index 0, so entry 1 is checked instead
  // of jumping straight to the date page.
  ShowPage(page, page == pgPreEx || page == pgPostEx ? 1 : 0);
  PlaceWindowAt(this, APos);
  // Cancel returns an empty text.
  return exec() == QDialog::Accepted ? Selected() : QString();
}

QString ExecutePlaceholderDialog(const QPoint& APos, TPhType pt, const QString& AAction, QWidget* parent)
{
  // A new dialog on each call, so the folder values are read again every time.
  TPlaceHolderDialog dlg(parent);
  return dlg.Execute(APos, pt, AAction);
}
