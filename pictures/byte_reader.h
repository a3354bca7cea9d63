// Integers read out of untrusted file bytes. Every read checks that its bytes
// are there first: a read past the end gives nothing (ByteReader) or the
// format's truncation fault (StrictByteReader), never zeros and never a load
// from outside the bytes. Integers are put together byte by byte in the order
// the format stores them, so neither the host's byte order nor its alignment matters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace i2v {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  std::size_t Size() const { return bytes_.size(); }
  std::string_view Bytes() const { return bytes_; }

  // Whether `count` bytes start at `at`. Written so that no sum can wrap:
  // offsets taken from a file may be anything up to SIZE_MAX.
  bool Has(std::size_t at, std::size_t count) const {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }

  // `count` bytes from `at`, or nothing when they are not all there.
  std::optional<std::string_view> Span(std::size_t at, std::size_t count) const {
    if (!Has(at, count)) return std::nullopt;
    return bytes_.substr(at, count);
  }
  // The bytes from `at` to the end, or nothing when `at` is past the end.
  std::optional<std::string_view> Rest(std::size_t at) const {
    if (at > bytes_.size()) return std::nullopt;
    return bytes_.substr(at);
  }

  std::optional<std::uint8_t> U8(std::size_t at) const {
    if (!Has(at, 1)) return std::nullopt;
    return ByteAt(at);
  }
  std::optional<std::uint16_t> U16le(std::size_t at) const {
    return Read<std::uint16_t, 2, false>(at);
  }
  std::optional<std::uint16_t> U16be(std::size_t at) const {
    return Read<std::uint16_t, 2, true>(at);
  }
  std::optional<std::uint32_t> U32le(std::size_t at) const {
    return Read<std::uint32_t, 4, false>(at);
  }
  std::optional<std::uint32_t> U32be(std::size_t at) const {
    return Read<std::uint32_t, 4, true>(at);
  }
  // Signed fields are two's complement in every format read here; the
  // conversion from the unsigned bit pattern is exact in C++20.
  std::optional<std::int16_t> I16le(std::size_t at) const {
    return Signed<std::int16_t>(U16le(at));
  }
  std::optional<std::int16_t> I16be(std::size_t at) const {
    return Signed<std::int16_t>(U16be(at));
  }
  std::optional<std::int32_t> I32le(std::size_t at) const {
    return Signed<std::int32_t>(U32le(at));
  }
  std::optional<std::int32_t> I32be(std::size_t at) const {
    return Signed<std::int32_t>(U32be(at));
  }

 private:
  std::uint8_t ByteAt(std::size_t at) const { return static_cast<std::uint8_t>(bytes_[at]); }

  template <typename T, std::size_t kSize, bool kBigEndian>
  std::optional<T> Read(std::size_t at) const {
    if (!Has(at, kSize)) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < kSize; ++i) {
      const std::size_t shift = 8 * (kBigEndian ? kSize - 1 - i : i);
      value |= std::uint32_t{ByteAt(at + i)} << shift;
    }
    return static_cast<T>(value);
  }

  template <typename S, typename U>
  static std::optional<S> Signed(std::optional<U> value) {
    if (!value) return std::nullopt;
    return static_cast<S>(*value);
  }

  std::string_view bytes_;
};

// The same reads for code where a short read has one meaning: each gives the
// value or throws Error{truncated}, the format's own truncation fault.
template <typename Error, typename Fault>
class StrictByteReader {
 public:
  StrictByteReader(std::string_view bytes, Fault truncated)
      : reader_(bytes), truncated_(truncated) {}

  const ByteReader& Optional() const { return reader_; }
  std::size_t Size() const { return reader_.Size(); }
  bool Has(std::size_t at, std::size_t count) const { return reader_.Has(at, count); }

  // Throws unless `count` bytes start at `at`.
  void Require(std::size_t at, std::size_t count) const {
    if (!reader_.Has(at, count)) Fail();
  }
  std::string_view Span(std::size_t at, std::size_t count) const {
    return Need(reader_.Span(at, count));
  }
  std::string_view Rest(std::size_t at) const { return Need(reader_.Rest(at)); }

  std::uint8_t U8(std::size_t at) const { return Need(reader_.U8(at)); }
  std::uint16_t U16le(std::size_t at) const { return Need(reader_.U16le(at)); }
  std::uint16_t U16be(std::size_t at) const { return Need(reader_.U16be(at)); }
  std::uint32_t U32le(std::size_t at) const { return Need(reader_.U32le(at)); }
  std::uint32_t U32be(std::size_t at) const { return Need(reader_.U32be(at)); }
  std::int16_t I16le(std::size_t at) const { return Need(reader_.I16le(at)); }
  std::int16_t I16be(std::size_t at) const { return Need(reader_.I16be(at)); }
  std::int32_t I32le(std::size_t at) const { return Need(reader_.I32le(at)); }
  std::int32_t I32be(std::size_t at) const { return Need(reader_.I32be(at)); }

 private:
  [[noreturn]] void Fail() const { throw Error{truncated_}; }

  template <typename T>
  T Need(std::optional<T> value) const {
    if (!value) Fail();
    return *value;
  }

  ByteReader reader_;
  Fault truncated_;
};

}  // namespace i2v
