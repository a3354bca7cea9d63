#include "pictures/png_inflate_road.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "engine/memory.h"
#include "pictures/deflate_check.h"
#include "pictures/png_chunks.h"
#include "pictures/png_fault.h"
#include "pictures/png_rows.h"

namespace i2v::png {
namespace {

// A block of rows handed between the threads, and the blocks in the ring.
constexpr std::size_t kRowBlockBytes = std::size_t{128} << 10;
constexpr std::size_t kRingBlocks = 4;

// The rows of a picture without interlacing on their way from the inflating
// thread to the converting one: blocks of whole rows from the top, block b
// in slot b % kRingBlocks of one buffer.
class RowRing {
 public:
  RowRing(std::size_t rowLength, std::uint32_t height)
      : rowLength_(rowLength),
        rowsPerBlock_(std::max<std::size_t>(1, kRowBlockBytes / rowLength)),
        height_(height),
        blocks_((height + rowsPerBlock_ - 1) / rowsPerBlock_),
        // A fault per fresh 4 KiB page of the ring would be a noticeable
        // share of a modest picture's decode; LargeBuffer maps a buffer
        // this size in huge pages where the system gives them.
        buffer_(kRingBlocks * rowsPerBlock_ * rowLength) {}

  std::size_t Blocks() const { return blocks_; }
  std::size_t FirstRow(std::size_t block) const { return block * rowsPerBlock_; }
  std::size_t RowsIn(std::size_t block) const {
    return std::min<std::size_t>(rowsPerBlock_, height_ - block * rowsPerBlock_);
  }
  std::size_t BytesIn(std::size_t block) const { return RowsIn(block) * rowLength_; }
  unsigned char* Slot(std::size_t block) {
    return reinterpret_cast<unsigned char*>(buffer_.data()) +
           block % kRingBlocks * rowsPerBlock_ * rowLength_;
  }

 private:
  std::size_t rowLength_;
  std::size_t rowsPerBlock_;
  std::size_t height_;
  std::size_t blocks_;
  LargeBuffer buffer_;
};

// Everything the two threads share while the blocks pass, behind one mutex.
// A block is inflated into its slot, then converted and, behind ISA-L,
// followed by the check that zlib would have read the stream alike; the
// check goes through the blocks in order, run by whichever thread would
// otherwise wait, and a slot is refilled once its block is both converted
// and followed. Once either side gives up, every wait ends.
class Handover {
 public:
  // Without a check (zlib, which is the judge itself) blocks need no following.
  Handover(RowRing& ring, DeflateCheck* check) : ring_(ring), check_(check) {}

  // Inflating side, before the next block: waits for its slot to be free.
  // Throws what the target's bands threw, or IsalGaveUp, once a side gave up.
  void WaitForFreeSlot() {
    std::unique_lock lock(mutex_);
    WaitOrFollow(lock, [this] { return inflated_ - Done() < kRingBlocks || stop_; });
    if (bandError_) std::rethrow_exception(bandError_);
    if (stop_) throw IsalGaveUp{};
  }

  void Inflated() {
    std::lock_guard lock(mutex_);
    ++inflated_;
    changed_.notify_all();
  }

  // Converting side: waits for block `block` to be inflated. False once a
  // side gave up.
  bool WaitForBlock(std::size_t block) {
    std::unique_lock lock(mutex_);
    WaitOrFollow(lock, [this, block] { return inflated_ > block || stop_; });
    return !stop_;
  }

  // Converting side, after a block: `good` is false when its rows held a
  // fault or the target's bands threw `bandError`.
  void Converted(bool good, const std::exception_ptr& bandError) {
    std::lock_guard lock(mutex_);
    ++converted_;
    if (!good) stop_ = true;
    if (bandError) bandError_ = bandError;
    changed_.notify_all();
  }

  // Inflating side, after the last block: waits until the check has
  // followed every block, or a side gave up.
  void WaitUntilFollowed() {
    std::unique_lock lock(mutex_);
    WaitOrFollow(lock, [this] { return !check_ || followed_ == ring_.Blocks() || stop_; });
  }

  // The inflating side is leaving early: the converting side stops waiting.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
  }

  // Once both sides are done: what the target's bands threw, or IsalGaveUp
  // when a side gave up.
  void ThrowIfStopped() {
    std::lock_guard lock(mutex_);
    if (bandError_) std::rethrow_exception(bandError_);
    if (stop_) throw IsalGaveUp{};
  }

 private:
  // Blocks whose slot may be refilled.
  std::size_t Done() const { return check_ ? std::min(converted_, followed_) : converted_; }

  // Waits until ready() holds, following the next block meanwhile when there
  // is one and the other thread is not following.
  template <class Ready>
  void WaitOrFollow(std::unique_lock<std::mutex>& lock, const Ready& ready) {
    while (!ready()) {
      if (check_ && !following_ && followed_ < inflated_ && !stop_) {
        following_ = true;
        const std::size_t block = followed_;
        lock.unlock();
        const bool bad = check_->Follow(ring_.Slot(block), ring_.BytesIn(block)) ==
                         DeflateCheck::Verdict::kZlibMightReject;
        lock.lock();
        following_ = false;
        ++followed_;
        if (bad) stop_ = true;
        changed_.notify_all();
        continue;
      }
      changed_.wait(lock);
    }
  }

  RowRing& ring_;
  DeflateCheck* check_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t inflated_ = 0;      // blocks filled
  std::size_t converted_ = 0;     // blocks unfiltered and converted
  std::size_t followed_ = 0;      // blocks followed by the check
  bool following_ = false;        // a thread is following a block
  bool stop_ = false;             // a side gave up, or the inflating side left early
  std::exception_ptr bandError_;  // what the target's bands threw
};

}  // namespace

InflateRoad::InflateRoad(const FileLayout& layout, const RowDecoder& decoder, PngInflateRoad road)
    : layout_(layout), decoder_(decoder), road_(road) {}

Inflater InflateRoad::Decode(RowTarget& target) const {
  // ISA-L decodes a stream whose every block zlib would read alike. Any
  // failure on a fast road (ISA-L, or two threads), of the stream or of the
  // rows, is judged again by zlib on one thread from the start.
  const bool twoThreads =
      !layout_.header.interlaced &&
      (road_ == PngInflateRoad::kFastestTwoThreads || road_ == PngInflateRoad::kZlibTwoThreads ||
       (road_ == PngInflateRoad::kFastest && decoder_.Geometry().filteredBytes >= kTwoThreadsFrom));
  const Inflater fastInflater =
      road_ == PngInflateRoad::kZlibTwoThreads ||
              (road_ == PngInflateRoad::kFastest && kProductInflater == Inflater::kZlib)
          ? Inflater::kZlib
          : Inflater::kIsal;
  if (road_ != PngInflateRoad::kZlibOnly && (twoThreads || fastInflater == Inflater::kIsal)) {
    try {
      if (twoThreads) {
        try {
          DecodeOnTwoThreads(target, fastInflater);
          return fastInflater;
        } catch (const std::system_error&) {
          // No second thread to be had: one thread does it all.
        }
      }
      if (fastInflater == Inflater::kIsal) {
        DecodeOnOneThread(target, Inflater::kIsal);
        return Inflater::kIsal;
      }
    } catch (const PngError&) {
    } catch (const IsalGaveUp&) {
    }
  }
  DecodeOnOneThread(target, Inflater::kZlib);
  return Inflater::kZlib;
}

void InflateRoad::DecodeOnOneThread(RowTarget& target, Inflater inflater) const {
  // ISA-L's bytes are kept only where the walk that follows them finds
  // that zlib would have read the stream alike.
  std::optional<DeflateCheck> check;
  if (inflater == Inflater::kIsal) check.emplace(layout_.imageData);
  FilteredRows rows(layout_.imageData, decoder_.Geometry().longestRow, inflater,
                    check ? &*check : nullptr);
  decoder_.DecodePasses(rows, target);
  rows.Finish();
}

void InflateRoad::DecodeOnTwoThreads(RowTarget& target, Inflater inflater) const {
  // One pass: every row is the longest.
  const std::size_t rowLength = decoder_.Geometry().longestRow;
  RowRing ring(rowLength, layout_.header.height);
  std::optional<DeflateCheck> check;
  if (inflater == Inflater::kIsal) check.emplace(layout_.imageData);
  Handover handover(ring, check ? &*check : nullptr);

  std::thread converter([&] {
    BlockDecoder blocks(decoder_);
    for (std::size_t b = 0; b < ring.Blocks(); ++b) {
      if (!handover.WaitForBlock(b)) return;
      bool good = false;
      std::exception_ptr bandError;
      try {
        good = blocks.Decode(ring.Slot(b), ring.FirstRow(b), ring.RowsIn(b), target);
      } catch (...) {
        bandError = std::current_exception();
      }
      handover.Converted(good, bandError);
      if (!good) return;
    }
  });
  // Whatever happens on this side, the other thread is told and joined
  // before the buffers it reads go away. On the way out without an
  // exception it has been joined already.
  struct JoinOnExit {
    std::thread& thread;
    Handover& handover;
    ~JoinOnExit() {
      if (!thread.joinable()) return;
      handover.Stop();
      thread.join();
    }
  } joinOnExit{converter, handover};

  FilteredRows rows(layout_.imageData, rowLength, inflater);
  for (std::size_t b = 0; b < ring.Blocks(); ++b) {
    handover.WaitForFreeSlot();
    rows.Read(ring.Slot(b), ring.BytesIn(b));
    handover.Inflated();
  }
  rows.Finish();
  handover.WaitUntilFollowed();
  converter.join();
  handover.ThrowIfStopped();
  // What the stream holds after the rows was not followed: it is walked.
  if (check && check->Run() != DeflateCheck::Verdict::kZlibAccepts) throw IsalGaveUp{};
}

}  // namespace i2v::png
