#include "PhDlg.h"

#include "DialogSupport.h"
#include "ShowMessageDlg.h"
#include "LangUtils.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
QString GroupCaption(const QString& what)
{
  QString w = what;
  if (w.endsWith(QLatin1Char(':')))
    w.chop(1);
  return svTr("Placeholder for") + QLatin1Char(' ') + w;
}
} // namespace

TPlaceHolderDialog::TPlaceHolderDialog(QWidget* parent) : QDialog(parent)
{
  UseDialogFrame(this);
  setWindowTitle(svTr("Insert placeholder"));
  auto* main = new QVBoxLayout(this);
  // The dialog takes the height of the page on show, as pages differ in length.
  main->setSizeConstraint(QLayout::SetFixedSize);

  BuildPage(pgDate, N_("Date and time"), PlaceholderTable(phDate), N_("Other"), pgTime, false);
  BuildPage(pgTime, N_("Time"), PlaceholderTable(phTime), N_("Other"), pgDate, false);
  BuildPage(pgPath, N_("File path:"), PlaceholderTable(phFolder), N_("Other environment variables"), pgSystem, false);
  BuildPage(pgSystem, N_("System"), PlaceholderTable(phSystem), nullptr, pgCount, false);
  BuildPage(pgMail, N_("Mail subject"), PlaceholderTable(phMail), nullptr, pgCount, false);
  BuildPage(pgPreEx, N_("External programs before backup"), PreExPlaceholders(), N_("Date and time"), pgDate, true);
  BuildPage(pgPostEx, N_("External programs after backup"), PlaceholderTable(phPostEx), N_("Date and time"), pgDate, true);
  BuildPage(pgBuLog, N_("Log file"), PlaceholderTable(phBuLog), nullptr, pgCount, false);
  BuildPage(pgOtherLog, N_("Other logs"), OtherLogPlaceholders(), nullptr, pgCount, false);
  BuildPage(pgPortable, N_("Portable devices"), PlaceholderTable(phPortable), nullptr, pgCount, false);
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

void TPlaceHolderDialog::BuildPage(TPage page, const char* title, std::span<const TPlaceholderEntry> table,
                                   const char* switchText, TPage switchTo, bool switchFirst)
{
  TPageData& p = FPages[page];
  p.Title = svTr(title);
  p.Group = new QGroupBox(GroupCaption(p.Title), this);
  p.Group->setObjectName(QStringLiteral("page%1").arg(int(page)));
  p.Group->hide();
  p.Buttons = new QButtonGroup(p.Group);
  auto* grid = new QGridLayout(p.Group);
  grid->setColumnStretch(2, 1);

  auto add = [&](const QString& text, TEntry e, int maxCycle) {
    const int id = int(p.Entries.size());
    auto* rb = new QRadioButton(text, p.Group);
    p.Buttons->addButton(rb, id);
    grid->addWidget(rb, id, 0);
    if (maxCycle > 0) {
      e.Cycle = new QSpinBox(p.Group);
      e.Cycle->setRange(2, maxCycle);
      e.Cycle->setValue(2);
      QSizePolicy keep = e.Cycle->sizePolicy();
      keep.setRetainSizeWhenHidden(true);
      e.Cycle->setSizePolicy(keep);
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

  connect(p.Buttons, &QButtonGroup::idToggled, this, [this, page](int id, bool on) { EntryToggled(page, id, on); });
}

void TPlaceHolderDialog::ShowPage(int page, int entry)
{
  FPages[FActive].Group->hide();
  FActive = page;
  FPages[page].Group->show();
  QAbstractButton* b = FPages[page].Buttons->button(entry);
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
  if (id < 0)
    return QString();
  const TEntry& e = p.Entries.at(id);
  QString ph = e.Placeholder;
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
    break;
  }
  FPages[pgMail].Group->setTitle(GroupCaption(AAction.isEmpty() ? FPages[pgMail].Title : AAction));
  ShowPage(page, page == pgPreEx || page == pgPostEx ? 1 : 0);
  PlaceWindowAt(this, APos);
  return exec() == QDialog::Accepted ? Selected() : QString();
}

QString ExecutePlaceholderDialog(const QPoint& APos, TPhType pt, const QString& AAction, QWidget* parent)
{
  TPlaceHolderDialog dlg(parent);
  return dlg.Execute(APos, pt, AAction);
}
