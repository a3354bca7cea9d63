#include "ui/background_work.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <memory>
#include <thread>

namespace i2v {
namespace {

int& Running() {
  static int running = 0;
  return running;
}

// Counts a wait for work for as long as it lasts.
class RunningScope {
 public:
  RunningScope() { ++Running(); }
  ~RunningScope() { --Running(); }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;
};

}  // namespace

bool BackgroundWorkRunning() { return Running() > 0; }

void RunWhenIdle(QObject* context, std::function<void()> action) {
  constexpr int kRetryMs = 50;
  QTimer::singleShot(BackgroundWorkRunning() ? kRetryMs : 0, context,
                     [context, action = std::move(action)]() mutable {
                       if (BackgroundWorkRunning()) {
                         RunWhenIdle(context, std::move(action));
                         return;
                       }
                       action();
                     });
}

void RunBackgroundWork(QWidget* window, const QString& label,
                       const std::function<void(WorkProgress& progress)>& work) {
  const RunningScope running;
  WorkProgress progress;
  std::atomic<bool> finished{false};
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work(progress);
    } catch (...) {
      failure = std::current_exception();
    }
    finished.store(true, std::memory_order_release);
    // Wakes the loop below at once rather than at its next tick.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
  });

  QApplication::setOverrideCursor(Qt::WaitCursor);
  QElapsedTimer clock;
  clock.start();
  QTimer tick;  // wakes the loop to move the progress bar
  tick.start(100);
  std::unique_ptr<QProgressDialog> box;
  while (!finished.load(std::memory_order_acquire)) {
    // Paint, timers and the window system's own events go on; user input
    // stays queued until the command has ended. (Not a QEventLoop: a quit of
    // the application must not end this wait while the work still runs.)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::WaitForMoreEvents);
    if (finished.load(std::memory_order_acquire)) break;
    if (box == nullptr && clock.elapsed() >= kProgressDelayMs) {
      // Not modal: a modal box would take the input that is meant to wait.
      box = std::make_unique<QProgressDialog>(label, QString(), 0, 0, window);
      box->setObjectName(QStringLiteral("progressBox"));
      box->setWindowModality(Qt::NonModal);
      box->setMinimumDuration(0);
      box->setAutoClose(false);
      box->setAutoReset(false);
      box->show();
    }
    if (box != nullptr) {
      const std::int64_t total = progress.total.load(std::memory_order_relaxed);
      const std::int64_t done = progress.done.load(std::memory_order_relaxed);
      if (total > 0) {
        box->setMaximum(1000);
        box->setValue(static_cast<int>(std::min<std::int64_t>(1000, done * 1000 / total)));
      }
    }
  }
  worker.join();
  box.reset();
  QApplication::restoreOverrideCursor();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace i2v
