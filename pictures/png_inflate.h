// A PNG's image data as a stream of filtered rows, inflated by zlib or by
// ISA-L. zlib is the reference: every fault it finds has its own message.
// ISA-L is faster, and the reader's ISA-L road uses it only where it reads a
// stream as zlib does; where it would differ, or fails, it gives up
// (IsalGaveUp) and the reader inflates the stream again with zlib from its
// start.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace i2v {

enum class Inflater { kZlib, kIsal };

// Thrown by the ISA-L road for anything zlib must judge: an error, a stream
// it would read differently, or one that does not end where it should.
struct IsalGaveUp {};

class InflateStream;
class DeflateCheck;

class FilteredRows {
 public:
  // With a `check`, every inflated byte is handed to its Follow, and a
  // verdict of no throws IsalGaveUp; Finish then wants its yes.
  FilteredRows(const std::vector<std::string_view>& imageData, std::size_t longestRow,
               Inflater inflater, DeflateCheck* check = nullptr);
  FilteredRows(const FilteredRows&) = delete;
  FilteredRows& operator=(const FilteredRows&) = delete;
  ~FilteredRows();

  // The next `length` bytes of inflated data; valid until the next call.
  // Throws PngError(kImageDataEndsEarly) when the data ends first.
  const unsigned char* Next(std::size_t length);

  // The next `length` bytes inflated straight into `to`, for callers that
  // keep many rows.
  void Read(unsigned char* to, std::size_t length);

  // After the last row: inflate what is left so that the stream's Adler-32
  // is checked. Data beyond the image is ignored, and only one buffer of it
  // is inflated, so trailing data cannot make the reader spin. On the ISA-L
  // road the stream must end within that buffer.
  void Finish();

 private:
  // Inflates into [to, to + room) until it is full, the stream ends or the
  // image data runs out; returns the bytes written.
  std::size_t Inflate(unsigned char* to, std::size_t room);
  void Refill();

  const std::vector<std::string_view>& imageData_;
  std::size_t next_ = 0;
  std::unique_ptr<InflateStream> stream_;
  Inflater inflater_;
  DeflateCheck* check_;
  std::size_t capacity_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace i2v
