/*
 * Edits a TTextFilter through a modal dialog. Execute copies the filter's mode, text,
 * regular-expression flag and AND prefix into the controls, and the slots keep the text and the
 * switches in step while the user works. On OK, done runs CloseQuery, which tries the text on a
 * copy and assigns it to the caller's filter only if it is accepted. The filter texts are kept in
 * a history list that LoadFromIni reads and SaveHistory writes back to the same settings section
 * after each close. FFilter is set only during Execute, and FLoading stops the text from being
 * rewritten while Execute fills the controls.
 */
#include "filters/ui/FilterDlg.h"

#include "dialogs/ui/ShowMessageDlg.h"
#include "filters/ui/DialogSupport.h"
#include "filters/ui/ListEditDlg.h"
#include "foundation/IniFileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/ui/HistoryCombo.h"
#include "foundation/ui/NamedWidgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {
// Ids of the OR and AND radio buttons in FEvalGroup; SetEval checks by them and rgEvalClick
// compares the clicked id against them.
enum { evOr = 0, evAnd = 1 };

// Settings file and section set by SetFilterDialogIni and passed to each dialog that
// ExecuteFilterDialog creates; while they are empty the history is neither loaded nor saved.
QString gIniName, gIniSection;

// The label text without its keyboard mnemonic, for use as a title.
QString PlainCaption(const QString& caption)
{
  QString s = caption;
  // Removes each '&' that is not followed by another '&': "&Filter expressions:" becomes "Filter
  // expressions:", and a doubled "&&" keeps one '&'.
  return s.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}
} // namespace

TFilterDialog::TFilterDialog(QWidget* parent) : QDialog(parent)
{
  UseDialogFrame(this);
  setWindowTitle(svTr("Text filter dialog"));

  gbMask = Named(new QGroupBox(this), "gbMask");
  NoMaskBtn = Named(new QRadioButton(svTr("&All"), gbMask), "NoMaskBtn");
  IncMaskBtn = Named(new QRadioButton(svTr("All &matching"), gbMask), "IncMaskBtn");
  ExcMaskBtn = Named(new QRadioButton(svTr("All &not matching"), gbMask), "ExcMaskBtn");
  NoMaskBtn->setChecked(true);
  lbMask = Named(new QLabel(svTr("&Filter expressions:"), gbMask), "lbMask");
  cbFilter = Named(new QComboBox(gbMask), "cbFilter");
  cbFilter->setEditable(true);
  cbFilter->setMinimumContentsLength(40);
  cbFilter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cbFilter->setToolTip(svTr("Masks separated by \"|\" such as *.jpg|*.png (\"!\" in front of a mask negates it, "
                            "\"+\" at the start requires all masks to match), or one regular expression"));
  lbMask->setBuddy(cbFilter);

  rgEval = Named(new QGroupBox(svTr("Evaluate multiple expressions by"), gbMask), "rgEval");
  auto* rbOr = Named(new QRadioButton(svTr("&OR operation"), rgEval), "rbOr");
  auto* rbAnd = Named(new QRadioButton(svTr("A&ND operation"), rgEval), "rbAnd");
  FEvalGroup = new QButtonGroup(this);
  FEvalGroup->addButton(rbOr, evOr);
  FEvalGroup->addButton(rbAnd, evAnd);
  rbOr->setChecked(true);
  auto* evalRow = new QHBoxLayout(rgEval);
  evalRow->addWidget(rbOr);
  evalRow->addWidget(rbAnd);
  evalRow->addStretch();
  // Showing and hiding the group must not make the dialog jump.
  QSizePolicy keep = rgEval->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  rgEval->setSizePolicy(keep);

  btnEditMask = Named(new QPushButton(svTr("&Edit expressions"), gbMask), "btnEditMask");
  btnEditMask->setToolTip(svTr("Edit the masks one per line"));

  auto* grid = new QGridLayout(gbMask);
  grid->addWidget(NoMaskBtn, 0, 0, 1, 2);
  grid->addWidget(IncMaskBtn, 1, 0, 1, 2);
  grid->addWidget(ExcMaskBtn, 2, 0, 1, 2);
  grid->addWidget(lbMask, 3, 0, 1, 2);
  grid->addWidget(cbFilter, 4, 0, 1, 2);
  grid->addWidget(rgEval, 5, 0);
  grid->addWidget(btnEditMask, 5, 1, Qt::AlignRight | Qt::AlignBottom);
  grid->setColumnStretch(0, 1);

  RegExpCB = Named(new QCheckBox(svTr("Use &regular expressions"), this), "RegExpCB");
  RegExpCB->setToolTip(svTr("The text is one regular expression, searched anywhere in the name"));
  auto* buttons = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "buttons");
  buttons->button(QDialogButtonBox::Ok)->setText(svTr("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(svTr("Cancel"));
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(RegExpCB);
  bottom->addStretch();
  bottom->addWidget(buttons);

  auto* main = new QVBoxLayout(this);
  main->addWidget(gbMask);
  main->addLayout(bottom);
  main->setSizeConstraint(QLayout::SetMinimumSize);

  // toggled fires for the button losing the check as well as the one gaining it; reacting only to
  // the gaining one runs MaskBtnClick once per change.
  for (QRadioButton* b : {NoMaskBtn, IncMaskBtn, ExcMaskBtn})
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        MaskBtnClick();
    });
  connect(RegExpCB, &QCheckBox::toggled, this, &TFilterDialog::RegExpCBToggled);
  // idClicked comes only from a user click, not from setChecked, so SetEval's programmatic checks
  // do not rewrite the text through rgEvalClick.
  connect(FEvalGroup, &QButtonGroup::idClicked, this, &TFilterDialog::rgEvalClick);
  // activated fires when the user picks a history entry, so the AND/OR buttons follow the '+' of
  // the picked text.
  connect(cbFilter, &QComboBox::activated, this, &TFilterDialog::cbFilterSelect);
  connect(btnEditMask, &QPushButton::clicked, this, &TFilterDialog::btnEditMaskClick);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TFilterDialog::LoadFromIni(const QString& IniName, const QString& IniSection)
{
  FIniName = IniName;
  FIniSection = IniSection;
  // Without both names nothing is loaded, and SaveHistory then writes nothing either.
  if (FIniName.isEmpty() || FIniSection.isEmpty())
    return;
  const auto ini = TUnicodeIniFile::CreateForRead(FIniName);
  FHistory.Load(*ini, FIniSection, kHistoryCount);
  // The loaded state is remembered so that SaveHistory can skip writing when nothing changed.
  FSavedHistory = FHistory.Items();
}

bool TFilterDialog::Execute(const QPoint& APos, const QString& Titel, const QString& Desc, bool ShowRegular,
                            bool ShowListBtn, TTextFilter& AFilter)
{
  FFilter = &AFilter;
  // While FLoading is set, RegExpCBToggled leaves the text alone, so the stored filter text is
  // shown as it is and not with '*' and '.' swapped.
  FLoading = true;
  setWindowTitle(Titel);
  gbMask->setTitle(Desc);
  RegExpCB->setHidden(!ShowRegular);
  btnEditMask->setHidden(!ShowListBtn);
  const QString text = AFilter.Filter();
  SetEval(text.startsWith(QLatin1Char('+')));
  // The current text goes into the history before ShowHistory fills the combo box from it.
  FHistory.Add(text);
  ShowHistory(cbFilter, FHistory, 1);
  RegExpCB->setChecked(AFilter.Regular());
  // Called directly because setChecked emits toggled only when the state changes, and the edit
  // button and the AND/OR group must match the flag either way.
  RegExpCBToggled(RegExpCB->isChecked());
  (AFilter.Mode() == fmInclude ? IncMaskBtn : AFilter.Mode() == fmExclude ? ExcMaskBtn : NoMaskBtn)->setChecked(true);
  // Same reason: the mode button may already be checked, and then no toggled signal runs
  // MaskBtnClick.
  MaskBtnClick();
  FLoading = false;
  PlaceWindowAt(this, APos);
  const bool ok = exec() == QDialog::Accepted;
  // Cleared after exec so that a later done call outside Execute does not run CloseQuery on a
  // filter the caller may no longer hold.
  FFilter = nullptr;
  return ok;
}

void TFilterDialog::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  // MaskBtnClick sets focus only while the dialog is visible, so it runs again once the dialog is
  // shown to put the focus into the filter box.
  MaskBtnClick();
}

void TFilterDialog::MaskBtnClick()
{
  const bool all = NoMaskBtn->isChecked();
  RegExpCB->setEnabled(!all);
  if (all)
    RegExpCB->setChecked(false);
  // The list editor splits the text into masks, which has no meaning for a single regular
  // expression.
  btnEditMask->setEnabled(!RegExpCB->isChecked());
  cbFilter->setEnabled(!all);
  if (all)
    cbFilter->setEditText(QStringLiteral("*"));
  lbMask->setEnabled(RegExpCB->isEnabled());
  if (isVisible() && !all)
    cbFilter->setFocus();
}

void TFilterDialog::RegExpCBToggled(bool on)
{
  btnEditMask->setEnabled(!on);
  // AND and OR combine masks; a regular expression is one pattern.
  rgEval->setHidden(on);
  if (FLoading)
    return;
  const QString text = cbFilter->currentText();
  // Swaps the match-everything forms: '*' becomes '.' when regular expressions are switched on,
  // and '.' becomes '*' when they are switched off; any other text is kept.
  if (on && text == QLatin1String("*"))
    cbFilter->setEditText(QStringLiteral("."));
  else if (!on && text == QLatin1String("."))
    cbFilter->setEditText(QStringLiteral("*"));
}

void TFilterDialog::SetEval(bool andEval)
{
  FEvalGroup->button(andEval ? evAnd : evOr)->setChecked(true);
}

void TFilterDialog::rgEvalClick(int id)
{
  const QString text = cbFilter->currentText();
  const bool plus = text.startsWith(QLatin1Char('+'));
  // Example with AND chosen: "*.jpg|*.png" becomes "+*.jpg|*.png", and choosing OR strips the '+'
  // again. A text already in the right form is left alone.
  if (id == evAnd && !plus)
    cbFilter->setEditText(QLatin1Char('+') + text);
  else if (id == evOr && plus)
    cbFilter->setEditText(text.mid(1));
}

void TFilterDialog::cbFilterSelect(int index)
{
  SetEval(cbFilter->itemText(index).startsWith(QLatin1Char('+')));
}

void TFilterDialog::btnEditMaskClick()
{
  QString text = cbFilter->currentText();
  // The AND prefix is not a mask, so it is kept out of the list and added again after editing.
  if (text.startsWith(QLatin1Char('+')))
    text.remove(0, 1);
  // The filter's own separator is used; '|' is used only when no filter is being edited.
  const QChar sep = FFilter ? FFilter->Separator() : QLatin1Char('|');
  // SkipEmptyParts drops the empty piece in a text like "*.jpg||*.png".
  QStringList list = text.split(sep, Qt::SkipEmptyParts);
  if (!EditStringList(this, PlainCaption(lbMask->text()), windowTitle() + QLatin1Char(':'), list))
    return;
  QString joined = list.join(sep);
  // The prefix follows the AND/OR buttons, not the text as it was before editing.
  if (FEvalGroup->checkedId() == evAnd)
    joined.prepend(QLatin1Char('+'));
  cbFilter->setEditText(joined);
}

bool TFilterDialog::CloseQuery()
{
  // Everything is tried on a copy, so that a text that cannot be set leaves the caller's
  // filter as it was, also when the dialog is then cancelled.
  TTextFilter f = *FFilter;
  QString text = cbFilter->currentText();
  // An empty text means match everything: the filter's MatchAll text in non-regular form.
  if (text.isEmpty()) {
    f.SetRegular(false);
    text = f.MatchAll();
  } else {
    // A hidden checkbox counts as unchecked, so a dialog opened without the regular option never
    // yields a regular expression.
    f.SetRegular(!RegExpCB->isHidden() && RegExpCB->isChecked());
  }
  f.SetMode(IncMaskBtn->isChecked() ? fmInclude : ExcMaskBtn->isChecked() ? fmExclude : fmOff);
  // With "All" the text is not set, so the filter keeps its previous text with the mode off; only
  // a text that is tried can fail.
  if (!NoMaskBtn->isChecked()) {
    try {
      f.SetFilter(text);
    } catch (const EFilterError&) {
      const bool re = f.Regular();
      // The example syntax follows the kind of text that failed, regular expression or mask.
      ErrorDialog(BelowControl(cbFilter), SvFormat("Invalid filter mask!\nShould resemble %s or %s",
                                         {re ? "\\D" : "*", re ? "A+[bc]." : "[ab]*"}));
      cbFilter->setFocus();
      return false;
    }
    // The text as the filter stores it goes into the history, and only once it has been accepted.
    FHistory.Add(f.Filter());
  }
  FFilter->Assign(f);
  return true;
}

void TFilterDialog::done(int r)
{
  // A failed CloseQuery keeps the dialog open; cancelling never checks the text.
  if (r == QDialog::Accepted && FFilter && !CloseQuery())
    return;
  QDialog::done(r);
  // The history is saved after every close, cancel included, because Execute has already added the
  // current filter text to it.
  SaveHistory();
}

void TFilterDialog::SaveHistory()
{
  // Nothing is written without a settings section, or when the history equals what was last loaded
  // or saved.
  if (FIniName.isEmpty() || FIniSection.isEmpty() || FHistory.Items() == FSavedHistory)
    return;
  const auto ini = TUnicodeIniFile::CreateForWrite(FIniName);
  // The section may also hold the filter itself (device backup settings); only the history
  // keys are replaced.
  static const QRegularExpression historyKey(QStringLiteral("^History\\d+$"),
                                             QRegularExpression::CaseInsensitiveOption);
  QList<QPair<QString, QString>> others;
  for (const QString& key : ini->ReadSection(FIniSection))
    if (!historyKey.match(key).hasMatch())
      others.append({key, ini->ReadString(FIniSection, key)});
  FHistory.Save(*ini, FIniSection);
  for (const auto& [key, value] : std::as_const(others))
    ini->WriteString(FIniSection, key, value);
  const QString error = ini->Close();
  // On a write error FSavedHistory keeps its old value, so the next close tries again.
  if (!error.isEmpty()) {
    ErrorDialog(BelowControl(parentWidget()), error);
    return;
  }
  FSavedHistory = FHistory.Items();
}

void TFilterDialog::keyPressEvent(QKeyEvent* event)
{
  // Keys that HandleHintKey does not take get QDialog's own handling, such as Esc and Enter.
  if (!HandleHintKey(this, event))
    QDialog::keyPressEvent(event);
}

void SetFilterDialogIni(const QString& IniName, const QString& IniSection)
{
  gIniName = IniName;
  gIniSection = IniSection;
}

bool ExecuteFilterDialog(const QString& Titel, const QString& Desc, bool ShowRegular, bool ShowListBtn,
                         TTextFilter& AFilter, QWidget* parent)
{
  TFilterDialog dlg(parent);
  dlg.LoadFromIni(gIniName, gIniSection);
  // (-1, -1) makes Execute centre the dialog on the parent; because the dialog is new on each
  // call, the history is reloaded from the settings every time.
  return dlg.Execute(QPoint(-1, -1), Titel, Desc, ShowRegular, ShowListBtn, AFilter);
}
