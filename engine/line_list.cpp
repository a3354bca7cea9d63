#include "engine/line_list.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/errors.h"

namespace i2v {
namespace {

constexpr std::size_t kSmallestBuffer = 4096;

// A buffer of at least `required` bytes, aiming at `wanted`, within the budget.
std::size_t ChooseCapacity(std::uint64_t required, double wanted) {
  const std::size_t budget = MemoryBudget();
  CheckAllocation(required);
  std::size_t target =
      wanted >= static_cast<double>(budget) ? budget : static_cast<std::size_t>(wanted);
  target = std::max<std::size_t>({target, required, kSmallestBuffer});
  // Asking for all the memory the buffer will take anyway makes the capacity
  // the list reports the memory it really holds.
  const std::size_t footprint = LargeBuffer::Footprint(target);
  return footprint <= budget ? footprint : target;
}

}  // namespace

std::uint64_t LineList::End(std::size_t index) const {
  std::uint32_t low;
  std::memcpy(&low, ends_.data() + index * sizeof(std::uint32_t), sizeof low);
  std::uint64_t high = 0;
  if (!highParts_.empty()) {
    auto after =
        std::upper_bound(highParts_.begin(), highParts_.end(), index,
                         [](std::size_t i, const std::pair<std::size_t, std::uint32_t>& part) {
                           return i < part.first;
                         });
    if (after != highParts_.begin()) high = std::prev(after)->second;
  }
  return high << 32 | low;
}

std::string_view LineList::operator[](std::size_t index) const {
  const std::uint64_t begin = index == 0 ? 0 : End(index - 1) + 2;
  const std::uint64_t end = End(index);
  return {reinterpret_cast<const char*>(text_.data()) + begin,
          static_cast<std::size_t>(end - begin)};
}

void LineList::Append(std::string_view line) {
  char* out = AppendUninitialized(line.size());
  if (!line.empty()) std::memcpy(out, line.data(), line.size());
}

void LineList::Clear() {
  used_ = 0;
  count_ = 0;
  expected_ = 0;
  highParts_.clear();
}

char* LineList::AppendUninitialized(std::uint64_t length) {
  if (length > std::numeric_limits<std::size_t>::max() - used_ - 2) throw OutOfMemoryError();
  const std::uint64_t required = used_ + length + 2;
  if (required > text_.size()) GrowText(required);
  if (count_ * sizeof(std::uint32_t) >= ends_.size()) GrowEnds();

  const std::uint64_t end = used_ + length;
  const auto high = static_cast<std::uint32_t>(end >> 32);
  const std::uint32_t currentHigh = highParts_.empty() ? 0 : highParts_.back().second;
  if (high != currentHigh) highParts_.emplace_back(count_, high);
  const auto low = static_cast<std::uint32_t>(end);
  std::memcpy(ends_.data() + count_ * sizeof(std::uint32_t), &low, sizeof low);

  char* line = reinterpret_cast<char*>(text_.data()) + used_;
  line[length] = '\r';
  line[length + 1] = '\n';
  ++count_;
  used_ = required;
  return line;
}

void LineList::ExpectLines(std::size_t lines) {
  expected_ = lines;
  const auto bytes = CheckedMultiply(lines, sizeof(std::uint32_t));
  // A count that could never be held is left to fail when the lines come.
  if (!bytes || *bytes <= ends_.size() || *bytes > MemoryBudget()) return;
  ends_.Resize(ChooseCapacity(*bytes, static_cast<double>(*bytes)));
}

void LineList::GrowText(std::uint64_t required) {
  double wanted;
  if (expected_ > count_) {
    // The bytes per line so far, new line included, times the lines to come,
    // with a sixteenth to spare; at least a sixteenth more than needed now so
    // that lines longer than the first ones cost few regrowths.
    const double perLine = static_cast<double>(required) / static_cast<double>(count_ + 1);
    wanted = std::max(perLine * static_cast<double>(expected_) * 1.0625,
                      static_cast<double>(required) * 1.0625);
  } else {
    wanted = std::max(static_cast<double>(required), static_cast<double>(text_.size()) * 1.5);
  }
  text_.Resize(ChooseCapacity(required, wanted));
}

void LineList::GrowEnds() {
  const std::size_t lines =
      expected_ > count_ ? expected_ : std::max<std::size_t>(count_ + count_ / 2, 1024);
  const auto bytes = CheckedMultiply(lines, sizeof(std::uint32_t));
  if (!bytes) throw OutOfMemoryError();
  ends_.Resize(ChooseCapacity(*bytes, static_cast<double>(*bytes)));
}

std::size_t LineList::MemoryBytes() const {
  return text_.size() + ends_.size() +
         highParts_.capacity() * sizeof(std::pair<std::size_t, std::uint32_t>);
}

}  // namespace i2v
