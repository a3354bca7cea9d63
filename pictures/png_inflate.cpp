#include "pictures/png_inflate.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pictures/deflate_check.h"
#include "pictures/png_fault.h"

namespace i2v {

// One zlib stream, inflated piece by piece.
class InflateStream {
 public:
  virtual ~InflateStream() = default;
  virtual bool NeedsInput() const = 0;
  virtual void Feed(std::string_view input) = 0;
  // Inflates into [to, to + room); `written` is set to the bytes written.
  // Returns true once the stream has ended (its Adler-32 checked).
  virtual bool Inflate(unsigned char* to, std::size_t room, std::size_t& written) = 0;
};

namespace {

[[noreturn]] void FailDecompress(int code) { throw PngError(PngFault::kDecompressFailed, code); }

class ZlibStream final : public InflateStream {
 public:
  ZlibStream() {
    const int ret = inflateInit(&stream_);
    if (ret != Z_OK) FailDecompress(ret);
  }
  ~ZlibStream() override { inflateEnd(&stream_); }

  bool NeedsInput() const override { return stream_.avail_in == 0; }
  void Feed(std::string_view input) override {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream_.avail_in = static_cast<uInt>(input.size());  // a chunk is below 4 GiB
  }
  bool Inflate(unsigned char* to, std::size_t room, std::size_t& written) override {
    stream_.next_out = to;
    stream_.avail_out = static_cast<uInt>(room);
    const int ret = inflate(&stream_, Z_NO_FLUSH);
    written = room - stream_.avail_out;
    if (ret == Z_STREAM_END) return true;
    // No progress with input and room left would loop for ever.
    if (ret == Z_BUF_ERROR && stream_.avail_in != 0) FailDecompress(ret);
    if (ret != Z_OK && ret != Z_BUF_ERROR) FailDecompress(ret);
    return false;
  }

 private:
  z_stream stream_{};
};

class IsalStream final : public InflateStream {
 public:
  IsalStream() : state_(std::make_unique<inflate_state>()) {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_ZLIB;  // reads the zlib header and checks the Adler-32
  }

  // ISA-L takes input ahead into its bit buffer: with none left it may
  // still have output to give, until a call leaves room unfilled.
  bool NeedsInput() const override { return state_->avail_in == 0 && stalled_; }
  void Feed(std::string_view input) override {
    state_->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(input.data()));
    state_->avail_in = static_cast<std::uint32_t>(input.size());
  }
  bool Inflate(unsigned char* to, std::size_t room, std::size_t& written) override {
    const std::uint32_t inBefore = state_->avail_in;
    state_->next_out = to;
    state_->avail_out = static_cast<std::uint32_t>(room);
    const int ret = isal_inflate(state_.get());
    written = room - state_->avail_out;
    stalled_ = written < room;
    // Errors, and a request for a preset dictionary, are zlib's to report.
    if (ret != ISAL_DECOMP_OK && ret != ISAL_END_INPUT && ret != ISAL_OUT_OVERFLOW) {
      throw IsalGaveUp{};
    }
    if (state_->block_state == ISAL_BLOCK_FINISH) return true;
    if (written == 0 && room != 0 && state_->avail_in == inBefore && inBefore != 0) {
      throw IsalGaveUp{};  // no progress: zlib will say why
    }
    return false;
  }

 private:
  std::unique_ptr<inflate_state> state_;  // some 100 KiB: kept off the stack
  bool stalled_ = true;                   // the last call left room: it wants input
};

// Inflating into a buffer of many rows keeps the inflater on its fast path
// and copies less into its 32 KiB window than one call per row would.
constexpr std::size_t kInflateBufferBytes = std::size_t{256} << 10;

}  // namespace

FilteredRows::FilteredRows(const std::vector<std::string_view>& imageData, std::size_t longestRow,
                           Inflater inflater, DeflateCheck* check)
    : imageData_(imageData),
      inflater_(inflater),
      check_(check),
      capacity_(std::max(kInflateBufferBytes, longestRow)),
      buffer_(new unsigned char[capacity_]) {
  if (inflater == Inflater::kIsal) {
    stream_ = std::make_unique<IsalStream>();
  } else {
    stream_ = std::make_unique<ZlibStream>();
  }
}

FilteredRows::~FilteredRows() = default;

const unsigned char* FilteredRows::Next(std::size_t length) {
  if (end_ - begin_ < length) {
    Refill();
    if (end_ - begin_ < length) throw PngError(PngFault::kImageDataEndsEarly);
  }
  const unsigned char* row = buffer_.get() + begin_;
  begin_ += length;
  return row;
}

void FilteredRows::Read(unsigned char* to, std::size_t length) {
  const std::size_t buffered = std::min(length, end_ - begin_);
  std::memcpy(to, buffer_.get() + begin_, buffered);
  begin_ += buffered;
  if (buffered == length) return;
  if (Inflate(to + buffered, length - buffered) != length - buffered) {
    throw PngError(PngFault::kImageDataEndsEarly);
  }
}

void FilteredRows::Finish() {
  if (!ended_) {
    begin_ = end_ = 0;
    Refill();
  }
  if (inflater_ == Inflater::kIsal && !ended_) throw IsalGaveUp{};
  if (check_ != nullptr && check_->Run() != DeflateCheck::Verdict::kZlibAccepts) throw IsalGaveUp{};
}

std::size_t FilteredRows::Inflate(unsigned char* to, std::size_t room) {
  std::size_t done = 0;
  while (done < room && !ended_) {
    if (stream_->NeedsInput()) {
      if (next_ == imageData_.size()) break;
      stream_->Feed(imageData_[next_++]);
      continue;
    }
    std::size_t written = 0;
    ended_ = stream_->Inflate(to + done, room - done, written);
    if (check_ != nullptr &&
        check_->Follow(to + done, written) == DeflateCheck::Verdict::kZlibMightReject) {
      throw IsalGaveUp{};
    }
    done += written;
  }
  return done;
}

void FilteredRows::Refill() {
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  end_ += Inflate(buffer_.get() + end_, capacity_ - end_);
}

}  // namespace i2v
