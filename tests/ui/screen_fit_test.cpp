// The window on screens where its designed place and size do not fit: it
// opens wholly on the screen, and scrolling reaches every control. The same
// test runs on several virtual screens and scale factors (see CMakeLists);
// each run names the outer rectangle it expects in I2V_EXPECT_OUTER.
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <memory>

#include "ui/application.h"
#include "ui/unit1.h"

using i2v::TForm1;

class ScreenFitTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { i2v::SetUpApplication(); }
  void fitIntoArea_data();
  void fitIntoArea();
  void windowOpensWhollyOnTheScreen();
};

// clang-format off
void ScreenFitTest::fitIntoArea_data() {
  QTest::addColumn<QRect>("wanted");
  QTest::addColumn<QRect>("area");
  QTest::addColumn<QRect>("fitted");
  const QRect design(192, 107, 690, 550);
  QTest::newRow("fits: unchanged") << design << QRect(0, 0, 1920, 1080) << design;
  QTest::newRow("too low: moved up") << design << QRect(0, 0, 1024, 600)
                                     << QRect(192, 50, 690, 550);
  QTest::newRow("too far right: moved left") << design << QRect(0, 0, 800, 1080)
                                             << QRect(110, 107, 690, 550);
  QTest::newRow("taller than the area: shrunk to it")
      << design << QRect(0, 0, 910, 512) << QRect(192, 0, 690, 512);
  QTest::newRow("larger both ways: the area")
      << design << QRect(0, 0, 640, 480) << QRect(0, 0, 640, 480);
  // A panel at the top and one at the left take part of the screen.
  QTest::newRow("area not at the origin")
      << design << QRect(60, 130, 1000, 500) << QRect(192, 130, 690, 500);
  QTest::newRow("above and left of the area: moved in")
      << QRect(-50, -20, 100, 100) << QRect(0, 24, 800, 600) << QRect(0, 24, 100, 100);
  QTest::newRow("no area: unchanged") << design << QRect() << design;
}
// clang-format on

void ScreenFitTest::fitIntoArea() {
  QFETCH(QRect, wanted);
  QFETCH(QRect, area);
  QFETCH(QRect, fitted);
  QCOMPARE(i2v::FitIntoArea(wanted, area), fitted);
}

void ScreenFitTest::windowOpensWhollyOnTheScreen() {
  const QStringList expected = qEnvironmentVariable("I2V_EXPECT_OUTER").split(',');
  if (expected.size() != 4) QSKIP("run by CTest with a screen and I2V_EXPECT_OUTER=x,y,w,h");
  const QRect expectedOuter(expected[0].toInt(), expected[1].toInt(), expected[2].toInt(),
                            expected[3].toInt());
  auto form = std::make_unique<TForm1>();
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  const QRect available = form->screen()->availableGeometry();
  QCOMPARE(form->frameGeometry(), expectedOuter);
  QVERIFY2(available.contains(form->frameGeometry()),
           qPrintable(QStringLiteral("screen area %1,%2 %3x%4")
                          .arg(available.x())
                          .arg(available.y())
                          .arg(available.width())
                          .arg(available.height())));
  // "Преобразовать!" and the bottom row are reached by scrolling.
  for (QWidget* control :
       {static_cast<QWidget*>(form->Button1), static_cast<QWidget*>(form->Button3),
        static_cast<QWidget*>(form->CheckBox2)}) {
    form->ScrollArea()->ensureWidgetVisible(control);
    QTRY_VERIFY(control->visibleRegion().boundingRect().size() == control->size());
  }
}

QTEST_MAIN(ScreenFitTest)
#include "screen_fit_test.moc"
