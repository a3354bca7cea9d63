// Long command work on a second thread: the window's loop keeps running
// (timers, painting), a progress box appears after a second, and errors come
// back to the caller as they were thrown.
#include <QApplication>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "engine/errors.h"
#include "ui/background_work.h"

namespace {

// Waits on the worker until `flag` is set by the window's thread, at most
// 20 seconds; false when it never was.
bool WaitFor(const std::atomic<bool>& flag) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!flag.load()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

class BackgroundWorkTest : public QObject {
  Q_OBJECT
 private slots:
  void errorsComeBackWithTheirType();
  void theWindowsLoopRunsMeanwhile();
  void progressBoxAppearsForLongWorkAndGoes();
  void idleActionsWaitForTheWork();
};

void BackgroundWorkTest::errorsComeBackWithTheirType() {
  QWidget window;
  bool caught = false;
  try {
    i2v::RunBackgroundWork(&window, QStringLiteral("x"), [](i2v::WorkProgress&) {
      throw i2v::LineFormatError("No argument for format '%s'");
    });
  } catch (const i2v::LineFormatError& error) {
    caught = QByteArray(error.what()) == "No argument for format '%s'";
  }
  QVERIFY(caught);
  // And work that succeeds returns normally, its results in place.
  int result = 0;
  i2v::RunBackgroundWork(&window, QStringLiteral("x"), [&](i2v::WorkProgress&) { result = 42; });
  QCOMPARE(result, 42);
}

void BackgroundWorkTest::theWindowsLoopRunsMeanwhile() {
  QWidget window;
  std::atomic<bool> timerRan{false};
  QTimer::singleShot(50, &window, [&] { timerRan = true; });
  bool sawTimer = false;
  i2v::RunBackgroundWork(&window, QStringLiteral("x"),
                         [&](i2v::WorkProgress&) { sawTimer = WaitFor(timerRan); });
  QVERIFY(sawTimer);
}

void BackgroundWorkTest::progressBoxAppearsForLongWorkAndGoes() {
  QWidget window;
  window.show();
  std::atomic<bool> boxSeen{false};
  int shownValue = -1;
  int shownMaximum = -1;
  QString shownLabel;
  QTimer look;
  connect(&look, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QProgressDialog*>(w);
      if (box == nullptr || !box->isVisible() || box->value() < 0) continue;
      shownValue = box->value();
      shownMaximum = box->maximum();
      shownLabel = box->labelText();
      boxSeen = true;
    }
  });
  look.start(20);
  bool sawBox = false;
  i2v::RunBackgroundWork(&window, QStringLiteral("Working"), [&](i2v::WorkProgress& progress) {
    progress.Set(25, 100);
    sawBox = WaitFor(boxSeen);
  });
  look.stop();
  QVERIFY(sawBox);
  QCOMPARE(shownLabel, QStringLiteral("Working"));
  QCOMPARE(shownMaximum, 1000);
  QCOMPARE(shownValue, 250);
  for (QWidget* w : QApplication::topLevelWidgets())
    QVERIFY(qobject_cast<QProgressDialog*>(w) == nullptr || !w->isVisible());
}

void BackgroundWorkTest::idleActionsWaitForTheWork() {
  QWidget window;
  bool ran = false;
  bool ranDuringWork = false;
  bool working = false;
  // Due at once, so its timer fires while the work below runs.
  i2v::RunWhenIdle(&window, [&] {
    ran = true;
    ranDuringWork = working;
  });
  std::atomic<bool> laterTimerRan{false};
  QTimer::singleShot(100, &window, [&] { laterTimerRan = true; });
  working = true;
  bool sawTimer = false;
  i2v::RunBackgroundWork(&window, QStringLiteral("x"),
                         [&](i2v::WorkProgress&) { sawTimer = WaitFor(laterTimerRan); });
  working = false;
  QVERIFY(sawTimer);  // the loop ran timers while the action waited
  QVERIFY(!ran);
  QTRY_VERIFY(ran);
  QVERIFY(!ranDuringWork);
}

QTEST_MAIN(BackgroundWorkTest)
#include "background_work_test.moc"
