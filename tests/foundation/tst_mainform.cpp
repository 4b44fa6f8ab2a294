/*
 * Exercises the main-window base class through a small subclass. The tests cover saving and
 * restoring window placement in the per-user INI file, the placement arithmetic across screens and
 * pixel densities, icon legibility in the light and dark styles, the dark radio-button indicator,
 * and the order of start-up warnings and start steps. initTestCase points HOME and XDG_CONFIG_HOME
 * into a temporary folder and starts the suite as "SvTest", so forms read and write IniName()
 * there and never touch the real configuration. The tests that create forms share that file, and
 * each one first removes or overwrites it so that an earlier test leaves nothing behind.
 */
#include "ModalSteps.h"
#include "TestSupport.h"
#include "foundation/IniFileUtils.h"
#include "foundation/WindowPlacement.h"
#include "foundation/ui/DarkStyle.h"
#include "foundation/ui/SuiteIcons.h"
#include "foundation/ui/SvMainForm.h"
#include "foundation/ui/SvStartup.h"

#include <QApplication>
#include <QPainter>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
class TTestForm : public TSvMainForm {
public:
  TTestForm() : TSvMainForm({QStringLiteral("dark")}, false)
  {
    setWindowTitle("Test");
    BuildProgramPanel("text");
    // FormCreate runs in the constructor, so the saved placement is already applied before show();
    // otherDensityKeepsOnlyThePosition relies on this.
    FormCreate();
  }
  // Exposes the protected AddStartStep so a test can queue a step that runs during start-up after
  // show().
  void AddStep(std::function<void()> step) { AddStartStep(std::move(step)); }

protected:
  QString HelpTopic() const override { return QString(); }
};
} // namespace

class TestMainForm : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void placement_data();
  void placement();
  void closeWritesSettingsAndNextStartRestoresThem();
  void otherDensityKeepsOnlyThePosition();
  void keepsUnknownSettings();
  void iconReadable_data();
  void iconReadable();
  void suiteIconsShowInBothStyles_data();
  void suiteIconsShowInBothStyles();
  void darkStyleShowsTheChosenRadioButton();
  void startWarningsComeOneAfterAnother();
  void programNamesForTheDesktop();

private:
  QTemporaryDir FHome;
  QPoint FramePos;
  QString IniName() const { return FHome.filePath("config/Savorix6/SvTest.ini"); }
  // The density as stored in the INI file: logical DPI times the device pixel ratio, for example
  // 96 × 2 = 192 on a doubled screen.
  int Ppi() const
  {
    const QScreen* s = QGuiApplication::primaryScreen();
    return qRound(s->logicalDotsPerInch() * s->devicePixelRatio());
  }
};

void TestMainForm::initTestCase()
{
  qputenv("XDG_CONFIG_HOME", FHome.filePath("config").toLocal8Bit());
  qputenv("HOME", FHome.path().toLocal8Bit());
  TFileVersionInfo self;
  self.InternalName = "SvTest";
  self.Version = "6.0.1.7";
  StartSuite(self, FHome.filePath("prog/SvTest"), {}, "SvTest", {});
}

void TestMainForm::placement_data()
{
  // Positions are the frame's corner, sizes the client area's, as the suite stores them.
  QTest::addColumn<QRect>("saved"); // left, top, width, height
  QTest::addColumn<int>("savedPpi");
  QTest::addColumn<QMargins>("frame");
  QTest::addColumn<QRect>("expected");
  const QRect none(-1, -1, 0, 0);
  const QMargins bare;
  const QMargins framed(4, 24, 4, 4); // title bar and borders
  // The 800x600 default on the 1920x1200 first screen is centred at (1920−800)/2 = 560 and
  // (1200−600)/2 = 300.
  QTest::newRow("first start is centred") << none << 0 << bare << QRect(560, 300, 800, 600);
  // With 4/24/4/4 margins the whole frame is 808x628, and it is centred at (1920−808)/2 = 556 and
  // (1200−628)/2 = 286.
  QTest::newRow("first start centres the frame") << none << 0 << framed << QRect(556, 286, 800, 600);
  QTest::newRow("saved at the same density") << QRect(100, 50, 900, 700) << 96 << framed << QRect(100, 50, 900, 700);
  // The saved density of 192 differs from the current 96, so the default 800x600 replaces the
  // saved size while the position is kept.
  QTest::newRow("other density keeps the default size")
    << QRect(100, 50, 900, 700) << 192 << bare << QRect(100, 50, 800, 600);
  QTest::newRow("second screen") << QRect(2100, 100, 900, 700) << 96 << framed << QRect(2100, 100, 900, 700);
  // x = 5000 lies on no screen, so the window moves flush against the first screen's right edge:
  // 1920 − 900 = 1020.
  QTest::newRow("gone screen moves to the first")
    << QRect(5000, 100, 900, 700) << 96 << bare << QRect(1020, 100, 900, 700);
  QTest::newRow("too big for the screen") << QRect(0, 0, 3000, 2000) << 96 << bare << QRect(0, 0, 1920, 1200);
  QTest::newRow("too big: the frame fits, the client shrinks")
    << QRect(0, 0, 3000, 2000) << 96 << framed << QRect(0, 0, 1912, 1172);
  QTest::newRow("above the top") << QRect(10, -300, 400, 300) << 96 << bare << QRect(10, 0, 400, 300);
  QTest::newRow("far above the top: the title bar comes onto the screen")
    << QRect(10, -5000, 400, 300) << 96 << framed << QRect(10, 0, 400, 300);
  QTest::newRow("below the bottom: the lower border stays on the screen")
    << QRect(100, 1100, 400, 300) << 96 << framed << QRect(100, 872, 400, 300);
  QTest::newRow("past the right edge of the last screen")
    << QRect(3900, 100, 400, 300) << 96 << framed << QRect(3532, 100, 400, 300);
}

void TestMainForm::placement()
{
  QFETCH(QRect, saved);
  QFETCH(int, savedPpi);
  QFETCH(QMargins, frame);
  QFETCH(QRect, expected);
  TWindowPlacement p;
  p.Left = saved.x();
  p.Top = saved.y();
  p.Width = saved.width();
  p.Height = saved.height();
  p.PixelsPerInch = savedPpi;
  // The second screen is lower than the first and lies to its right, so any x beyond 3940 is on no
  // screen.
  const QList<QRect> screens{QRect(0, 0, 1920, 1200), QRect(1920, 0, 2020, 1000)};
  QCOMPARE(PlaceWindow(p, 96, QSize(800, 600), screens, frame), expected);
}

void TestMainForm::closeWritesSettingsAndNextStartRestoresThem()
{
  QFile::remove(IniName());
  {
    TTestForm form;
    form.show();
    form.setGeometry(40, 30, 500, 400);
    // Kept for the comparison below: the INI stores the frame's corner, not the client's 40,30.
    FramePos = form.frameGeometry().topLeft();
    // Closing writes the settings, and the scope then destroys the form before the file is read.
    QVERIFY(form.close());
  }
  auto ini = TUnicodeIniFile::CreateForRead(IniName());
  QCOMPARE(ini->ReadSections().first(), QString("Unicode"));
  // The Unicode section comes first and records the encoding plus the program name and version
  // passed to StartSuite.
  QCOMPARE(ini->ReadSectionValues("Unicode"), QStringList({"Encoding=UTF-16LE", "Program=SvTest", "Version=6.0.1.7"}));
  QCOMPARE(ini->ReadInteger("Config", "Width", 0), 500);
  QCOMPARE(ini->ReadInteger("Config", "PixelsPerInch", 0), Ppi());
  // The frame's corner is stored, so the window opens where it was, client area and all.
  QCOMPARE(QPoint(ini->ReadInteger("Config", "Left", 0), ini->ReadInteger("Config", "Top", 0)), FramePos);
  TTestForm again;
  again.show();
  QVERIFY(QTest::qWaitForWindowExposed(&again));
  // geometry() is the client area, so restoring the stored frame corner reproduces the client
  // rectangle that was set before closing.
  QCOMPARE(again.geometry(), QRect(40, 30, 500, 400));
}

void TestMainForm::otherDensityKeepsOnlyThePosition()
{
  // The density is written as twice the current one, so only Left and Top may be used.
  QVERIFY(WriteAll(IniName(), QString("[Config]\nTop=20\nLeft=30\nWidth=333\nHeight=222\nPixelsPerInch=%1\n")
                                  .arg(Ppi() * 2).toUtf8()));
  TTestForm form;
  QCOMPARE(form.geometry().topLeft(), QPoint(30, 20));
  // The saved 333x222 is ignored in favour of the form's own size.
  QCOMPARE(form.geometry().size(), QSize(720, 480));
}

void TestMainForm::keepsUnknownSettings()
{
  QVERIFY(WriteAll(IniName(), "[Shared]\nOther=kept\n"));
  {
    TTestForm form;
    QVERIFY(form.close());
  }
  auto ini = TUnicodeIniFile::CreateForRead(IniName());
  QCOMPARE(ini->ReadString("Shared", "Other"), QString("kept"));
  // The foreign section stays first, and the program's sections are appended after it.
  QCOMPARE(ini->ReadSections(), QStringList({"Shared", "Unicode", "Config"}));
}

namespace {
// A 16-pixel icon: a glyph of `ink` over `share` of its rows, the rest transparent.
QImage Glyph(const QColor& ink, double share = 0.5, const QColor& rest = Qt::transparent)
{
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(rest);
  QPainter p(&img);
  // With share 0.5 the top 8 rows get the ink; the other rows keep the colour `rest`.
  p.fillRect(QRect(0, 0, 16, qRound(16 * share)), ink);
  return img;
}
} // namespace

void TestMainForm::iconReadable_data()
{
  QTest::addColumn<QImage>("icon");
  QTest::addColumn<QColor>("background");
  QTest::addColumn<bool>("readable");
  const QColor darkButton(45, 45, 48), lightButton(239, 239, 239);
  QTest::newRow("black on dark grey") << Glyph(Qt::black) << darkButton << false;
  QTest::newRow("light on dark grey") << Glyph(QColor(230, 230, 230)) << darkButton << true;
  QTest::newRow("black on light grey") << Glyph(Qt::black) << lightButton << true;
  QTest::newRow("white on light grey") << Glyph(Qt::white) << lightButton << false;
  // Ink with alpha 40 barely covers the background, so it must count as no glyph at all.
  QTest::newRow("faint ink is no ink") << Glyph(QColor(255, 255, 255, 40)) << darkButton << false;
  // Only a quarter of the icon is light and the rest is black, which vanishes on dark grey.
  QTest::newRow("mostly dark, a little light") << Glyph(QColor(230, 230, 230), 0.25, Qt::black) << darkButton << false;
  QTest::newRow("nothing drawn") << Glyph(Qt::transparent) << darkButton << false;
}

void TestMainForm::iconReadable()
{
  QFETCH(QImage, icon);
  QFETCH(QColor, background);
  QFETCH(bool, readable);
  QCOMPARE(IconReadable(icon, background), readable);
}

void TestMainForm::suiteIconsShowInBothStyles_data()
{
  QTest::addColumn<bool>("dark");
  QTest::newRow("light") << false;
  QTest::newRow("dark") << true;
}

void TestMainForm::suiteIconsShowInBothStyles()
{
  QFETCH(bool, dark);
  ApplyStyle(dark);
  // The guard restores the light style even when a QVERIFY returns early, so later tests start in
  // the light style.
  const auto light = qScopeGuard([] { ApplyStyle(false); });
  // One icon object across the change, as a button keeps it.
  const QIcon quit = SuiteIcon(siQuit);
  // Every kind from siRestore to siStop must be readable at 16 and 24 pixels against the current
  // style's button colour.
  for (int kind = siRestore; kind <= siStop; ++kind) {
    const QIcon icon = kind == siQuit ? quit : SuiteIcon(TSuiteIcon(kind));
    for (int size : {16, 24})
      QVERIFY2(IconReadable(icon.pixmap(size).toImage(), QApplication::palette().color(QPalette::Button)),
               qPrintable(QString("icon %1 at %2 pixels").arg(kind).arg(size)));
  }
}

void TestMainForm::darkStyleShowsTheChosenRadioButton()
{
  ApplyStyle(true);
  const auto light = qScopeGuard([] { ApplyStyle(false); });
  QRadioButton button("x");
  // Paints only the radio indicator, chosen or not, onto a 20x20 image filled with the window
  // colour.
  const auto indicator = [&](bool on) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.state |= on ? QStyle::State_On : QStyle::State_Off;
    option.rect = QRect(0, 0, 20, 20);
    QImage img(20, 20, QImage::Format_ARGB32);
    img.fill(QApplication::palette().color(QPalette::Window));
    QPainter p(&img);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorRadioButton, &option, &p, &button);
    return img;
  };
  const QImage off = indicator(false), on = indicator(true);
  const QColor window = QApplication::palette().color(QPalette::Window);
  int changed = 0, ring = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      // A pixel counts as changed when its chosen and unchosen colours have a contrast ratio of at
      // least 3; a pixel counts as ring when the unchosen colour does so against the window.
      changed += ContrastRatio(off.pixelColor(x, y), on.pixelColor(x, y)) >= 3.0;
      ring += ContrastRatio(off.pixelColor(x, y), window) >= 3.0;
    }
  // The choice must change a good part of the indicator, clearly, not a few pixels in its middle.
  QVERIFY2(changed >= 20 * 20 / 4, qPrintable(QString::number(changed)));
  // And an unchosen button shows its ring against the window.
  QVERIFY2(ring >= 20, qPrintable(QString::number(ring)));
}

void TestMainForm::startWarningsComeOneAfterAnother()
{
  // A stray zero byte: the file is read, a copy is kept at start and the warning names it;
  // what the program does next at start waits until the warning is closed.
  const QByteArray damaged("[Config]\nTop=20\0\nLeft=30\n", 25);
  QVERIFY(WriteAll(IniName(), damaged));
  // The copy is named after the INI path plus today's ISO date; removing it first makes sure the
  // comparison sees this run's copy.
  const QString copy = IniName() + ".damaged-" + QDate::currentDate().toString(Qt::ISODate);
  QFile::remove(copy);
  TTestForm form;
  // The copy already exists once the form is constructed, before show().
  QCOMPARE(ReadAll(copy), damaged);
  // Left=30 comes after the zero byte, so reading goes on past it.
  QCOMPARE(form.geometry().topLeft(), QPoint(30, 20));
  bool stepRan = false, stepRanBeforeClose = true;
  QWidget* modalWhenStepRan = nullptr;
  form.AddStep([&] {
    stepRan = true;
    modalWhenStepRan = QApplication::activeModalWidget();
  });
  QString message;
  // Handles the next modal dialog: records its text and whether the start step had already run,
  // then closes it.
  auto step = OnNextModal([&](QWidget* dlg) {
    message = MessageText(dlg);
    stepRanBeforeClose = stepRan;
    dlg->close();
  });
  form.show();
  // Start steps run from the event loop after show(), so this waits for them rather than checking
  // at once.
  QTRY_VERIFY(stepRan);
  QVERIFY(step->Ran);
  // The step ran only after the warning was closed, and no modal dialog was open while it ran.
  QVERIFY(!stepRanBeforeClose);
  QCOMPARE(modalWhenStepRan, nullptr);
  QVERIFY2(message.contains(IniName()) && message.contains(copy), qPrintable(message));
  QVERIFY(form.close());
  // The file read back now reports no damage, while the copy still holds the damaged bytes.
  QVERIFY(TUnicodeIniFile::CreateForRead(IniName())->Damage().isEmpty());
  QCOMPARE(ReadAll(copy), damaged);
}

void TestMainForm::programNamesForTheDesktop()
{
  // Task bars group and label windows by these names. A display name of its own would be added
  // to every window title by Qt, so there is none.
  SetProgramNames({"SvTest", "Restore Savora files", {}, {}});
  QCOMPARE(QGuiApplication::applicationDisplayName(), QString("SvTest"));
  QCOMPARE(QGuiApplication::desktopFileName(), QString("SvTest"));
  QCOMPARE(QCoreApplication::applicationName(), QString("SvTest"));
  // The version comes from the one given to StartSuite in initTestCase, not from SetProgramNames.
  QCOMPARE(QCoreApplication::applicationVersion(), QString("6.0.1.7"));
}

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
