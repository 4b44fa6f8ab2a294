#include "IniFileUtils.h"
#include "ModalSteps.h"
#include "SvMainForm.h"
#include "SvStartup.h"
#include "TestSupport.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {
class TTestForm : public TSvMainForm {
public:
  TTestForm() : TSvMainForm({QStringLiteral("dark")}, false)
  {
    setWindowTitle("Test");
    BuildProgramPanel("text");
    FormCreate();
  }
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
  void startWarningsComeOneAfterAnother();
  void programNamesForTheDesktop();

private:
  QTemporaryDir FHome;
  QString IniName() const { return FHome.filePath("config/Savorix6/SvTest.ini"); }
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
  QTest::addColumn<QRect>("saved"); // left, top, width, height
  QTest::addColumn<int>("savedPpi");
  QTest::addColumn<QRect>("expected");
  const QRect none(-1, -1, 0, 0);
  QTest::newRow("first start is centred") << none << 0 << QRect(560, 300, 800, 600);
  QTest::newRow("saved at the same density") << QRect(100, 50, 900, 700) << 96 << QRect(100, 50, 900, 700);
  QTest::newRow("other density keeps the default size") << QRect(100, 50, 900, 700) << 192 << QRect(100, 50, 800, 600);
  QTest::newRow("second screen") << QRect(2100, 100, 900, 700) << 96 << QRect(2100, 100, 900, 700);
  QTest::newRow("gone screen moves to the first") << QRect(5000, 100, 900, 700) << 96 << QRect(1020, 100, 900, 700);
  QTest::newRow("too big for the screen") << QRect(0, 0, 3000, 2000) << 96 << QRect(0, 0, 1920, 1200);
  QTest::newRow("above the top") << QRect(10, -300, 400, 300) << 96 << QRect(10, 0, 400, 300);
}

void TestMainForm::placement()
{
  QFETCH(QRect, saved);
  QFETCH(int, savedPpi);
  QFETCH(QRect, expected);
  TWindowPlacement p;
  p.Left = saved.x();
  p.Top = saved.y();
  p.Width = saved.width();
  p.Height = saved.height();
  p.PixelsPerInch = savedPpi;
  const QList<QRect> screens{QRect(0, 0, 1920, 1200), QRect(1920, 0, 2020, 1000)};
  QCOMPARE(PlaceWindow(p, 96, QSize(800, 600), screens), expected);
}

void TestMainForm::closeWritesSettingsAndNextStartRestoresThem()
{
  QFile::remove(IniName());
  {
    TTestForm form;
    form.show();
    form.setGeometry(40, 30, 500, 400);
    QVERIFY(form.close());
  }
  auto ini = TUnicodeIniFile::CreateForRead(IniName());
  QCOMPARE(ini->ReadSections().first(), QString("Unicode"));
  QCOMPARE(ini->ReadSectionValues("Unicode"), QStringList({"Encoding=UTF-16LE", "Program=SvTest", "Version=6.0.1.7"}));
  QCOMPARE(ini->ReadInteger("Config", "Width", 0), 500);
  QCOMPARE(ini->ReadInteger("Config", "PixelsPerInch", 0), Ppi());
  TTestForm again;
  QCOMPARE(again.geometry(), QRect(40, 30, 500, 400));
}

void TestMainForm::otherDensityKeepsOnlyThePosition()
{
  QVERIFY(WriteAll(IniName(), QString("[Config]\nTop=20\nLeft=30\nWidth=333\nHeight=222\nPixelsPerInch=%1\n")
                                  .arg(Ppi() * 2).toUtf8()));
  TTestForm form;
  QCOMPARE(form.geometry().topLeft(), QPoint(30, 20));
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
  QCOMPARE(ini->ReadSections(), QStringList({"Shared", "Unicode", "Config"}));
}

void TestMainForm::startWarningsComeOneAfterAnother()
{
  // A stray zero byte: the file is read, a copy is kept at start and the warning names it;
  // what the program does next at start waits until the warning is closed.
  const QByteArray damaged("[Config]\nTop=20\0\nLeft=30\n", 25);
  QVERIFY(WriteAll(IniName(), damaged));
  const QString copy = IniName() + ".damaged-" + QDate::currentDate().toString(Qt::ISODate);
  QFile::remove(copy);
  TTestForm form;
  QCOMPARE(ReadAll(copy), damaged);
  QCOMPARE(form.geometry().topLeft(), QPoint(30, 20));
  bool stepRan = false, stepRanBeforeClose = true;
  QWidget* modalWhenStepRan = nullptr;
  form.AddStep([&] {
    stepRan = true;
    modalWhenStepRan = QApplication::activeModalWidget();
  });
  QString message;
  auto step = OnNextModal([&](QWidget* dlg) {
    message = MessageText(dlg);
    stepRanBeforeClose = stepRan;
    dlg->close();
  });
  form.show();
  QTRY_VERIFY(stepRan);
  QVERIFY(step->Ran);
  QVERIFY(!stepRanBeforeClose);
  QCOMPARE(modalWhenStepRan, nullptr);
  QVERIFY2(message.contains(IniName()) && message.contains(copy), qPrintable(message));
  QVERIFY(form.close());
  QVERIFY(TUnicodeIniFile::CreateForRead(IniName())->Damage().isEmpty());
  QCOMPARE(ReadAll(copy), damaged);
}

void TestMainForm::programNamesForTheDesktop()
{
  // Task bars group and label windows by these names; the display name is the description.
  SetProgramNames({"SvTest", "Restore Savora files", {}, {}});
  QCOMPARE(QGuiApplication::applicationDisplayName(), QString("Restore Savora files"));
  QCOMPARE(QGuiApplication::desktopFileName(), QString("SvTest"));
  QCOMPARE(QCoreApplication::applicationName(), QString("SvTest"));
  QCOMPARE(QCoreApplication::applicationVersion(), QString("6.0.1.7"));
}

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
