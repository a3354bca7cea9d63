// Long work of a command, run on a second thread while the window repaints.
//
// A command still runs from its start to its end before the window takes any
// input: keys and clicks that arrive meanwhile wait and are handled after it,
// as if the command had held the one thread. Only painting goes on, and a
// progress box appears when the work lasts longer than a second.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

class QObject;
class QWidget;

namespace i2v {

// What the work reports of itself; read by the window's thread.
struct WorkProgress {
  std::atomic<std::int64_t> done{0};
  std::atomic<std::int64_t> total{0};  // 0: unknown, the box shows a busy bar

  void Set(std::int64_t doneNow, std::int64_t totalNow) {
    total.store(totalNow, std::memory_order_relaxed);
    done.store(doneNow, std::memory_order_relaxed);
  }
};

// Runs `work` on another thread and returns when it has ended. An exception
// that escapes the work is thrown again here, on the window's thread. The
// work must not touch widgets; reading data that the window only reads
// meanwhile (it paints, nothing changes) is safe.
void RunBackgroundWork(QWidget* window, const QString& label,
                       const std::function<void(WorkProgress& progress)>& work);

// True while RunBackgroundWork waits for its work.
bool BackgroundWorkRunning();

// Runs `action` from the event loop as soon as no background work runs (a
// timer may fire while a command waits for its work, and must not change
// what that work reads).
void RunWhenIdle(QObject* context, std::function<void()> action);

// How long work runs before the progress box appears.
inline constexpr int kProgressDelayMs = 1000;

}  // namespace i2v
