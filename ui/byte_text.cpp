#include "ui/byte_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

namespace i2v {
namespace {

// Small enough that moving a chunk's references on an inserted line is a few
// microseconds, large enough that the chunk table of 16 million lines stays a
// few thousand entries.
constexpr std::size_t kChunkLines = 4096;

constexpr int kKindShift = 62;
constexpr std::uint64_t kLengthMask = (std::uint64_t{1} << kKindShift) - 1;

}  // namespace

ByteText::ByteText() { Assign({}); }

ByteText::LineRef ByteText::MakeRef(Store store, std::uint64_t where, std::uint64_t length) {
  return {where, (static_cast<std::uint64_t>(store) << kKindShift) | length};
}

ByteText::Store ByteText::StoreOf(const LineRef& ref) {
  return static_cast<Store>(ref.lengthKind >> kKindShift);
}

std::uint64_t ByteText::StoredLength(const LineRef& ref) { return ref.lengthKind & kLengthMask; }

std::string_view ByteText::Buffer(Store store) const {
  return store == Store::kLoaded ? loaded_ : std::string_view(added_);
}

std::string_view ByteText::View(const LineRef& ref) const {
  const Store store = StoreOf(ref);
  // An own string's length is its size: editing it in place needs no
  // change of the reference.
  if (store == Store::kOwn) return own_[ref.where];
  return std::string_view(Buffer(store)).substr(ref.where, StoredLength(ref));
}

ByteText::Slot ByteText::Locate(std::size_t line) const {
  const auto after = std::upper_bound(chunkFirst_.begin(), chunkFirst_.end(), line);
  const auto chunk = static_cast<std::size_t>(after - chunkFirst_.begin()) - 1;
  return {chunk, line - chunkFirst_[chunk]};
}

ByteText::LineRef ByteText::Chunk::At(std::size_t index) const {
  if (!Compact()) return refs[index];
  return MakeRef(Store::kLoaded, base + starts[index], starts[index + 1] - starts[index] - 2);
}

void ByteText::Expand(Chunk& chunk) {
  if (!chunk.Compact()) return;
  chunk.refs.reserve(chunk.Lines());
  for (std::size_t i = 0; i < chunk.Lines(); ++i) chunk.refs.push_back(chunk.At(i));
  chunk.starts = {};
}

ByteText::LineRef ByteText::Ref(std::size_t line) const {
  const Slot slot = Locate(line);
  return chunks_[slot.chunk].At(slot.index);
}

void ByteText::SetRef(std::size_t line, const LineRef& ref) {
  const Slot slot = Locate(line);
  Expand(chunks_[slot.chunk]);
  chunks_[slot.chunk].refs[slot.index] = ref;
}

ByteText::LineRef ByteText::NewOwn(std::string bytes) {
  std::uint64_t index;
  if (freeOwn_.empty()) {
    index = own_.size();
    own_.push_back(std::move(bytes));
  } else {
    index = freeOwn_.back();
    freeOwn_.pop_back();
    own_[index] = std::move(bytes);
  }
  return MakeRef(Store::kOwn, index, 0);
}

void ByteText::FreeOwn(const LineRef& ref) {
  if (StoreOf(ref) != Store::kOwn) return;
  own_[ref.where] = std::string();  // gives the memory back, not just the length
  freeOwn_.push_back(ref.where);
}

void ByteText::RenumberChunks(std::size_t from) {
  chunkFirst_.resize(chunks_.size());
  for (std::size_t k = from; k < chunks_.size(); ++k) {
    chunkFirst_[k] = k == 0 ? 0 : chunkFirst_[k - 1] + chunks_[k - 1].Lines();
  }
  lineCount_ = chunkFirst_.back() + chunks_.back().Lines();
}

void ByteText::Assign(std::string bytes) {
  loadedBuffer_ = LargeBuffer();
  loadedString_ = std::move(bytes);
  loaded_ = loadedString_;
  Load();
}

void ByteText::Assign(LargeBuffer bytes, std::size_t size) {
  loadedString_ = std::string();
  loadedBuffer_ = std::move(bytes);
  loaded_ = std::string_view(reinterpret_cast<const char*>(loadedBuffer_.data()),
                             std::min(size, loadedBuffer_.size()));
  Load();
}

void ByteText::Load() {
  added_ = std::string();
  own_.clear();
  own_.shrink_to_fit();
  freeOwn_ = {};
  chunks_.clear();
  chunks_.shrink_to_fit();
  size_ = loaded_.size();

  constexpr std::uint64_t kMaxSpan = UINT32_MAX;
  Chunk chunk;
  std::uint64_t lastEnd = 0;
  const auto finish = [&] {
    chunk.starts.push_back(static_cast<std::uint32_t>(lastEnd + 2 - chunk.base));
    chunks_.push_back(std::move(chunk));
    chunk = {};
  };
  const auto push = [&](std::uint64_t start, std::uint64_t end) {
    if (chunk.Compact() &&
        (chunk.starts.size() == kChunkLines || end + 2 - chunk.base > kMaxSpan)) {
      finish();
    }
    if (!chunk.Compact()) {
      if (end + 2 - start > kMaxSpan) {
        // A line of 4 GB does not fit the 32-bit offsets: a chunk of its own.
        Chunk single;
        single.refs.push_back(MakeRef(Store::kLoaded, start, end - start));
        chunks_.push_back(std::move(single));
        return;
      }
      chunk.base = start;
      chunk.starts.reserve(kChunkLines + 1);
    }
    chunk.starts.push_back(static_cast<std::uint32_t>(start - chunk.base));
    lastEnd = end;
  };
  // Every LF is a candidate; it ends a line when a CR stands right before it.
  const char* const data = loaded_.data();
  const std::size_t size = loaded_.size();
  std::size_t lineStart = 0;
  std::size_t from = 0;
  while (from < size) {
    const void* hit = std::memchr(data + from, '\n', size - from);
    if (hit == nullptr) break;
    const auto lf = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    if (lf > lineStart && data[lf - 1] == '\r') {
      push(lineStart, lf - 1);
      lineStart = lf + 1;
    }
    from = lf + 1;
  }
  push(lineStart, size);
  if (chunk.Compact()) finish();
  chunkFirst_.clear();
  RenumberChunks(0);
}

std::string_view ByteText::Line(std::size_t line) const { return View(Ref(line)); }

TextPos ByteText::End() const { return {lineCount_ - 1, Line(lineCount_ - 1).size()}; }

TextPos ByteText::Clamp(TextPos pos) const {
  if (pos.line >= lineCount_) return End();
  pos.column = std::min(pos.column, Line(pos.line).size());
  return pos;
}

std::uint64_t ByteText::LengthOfLines(std::size_t first, std::size_t last) const {
  // Chunk by chunk: an unedited chunk knows the length of a run of its lines
  // from two offsets, without looking at each line.
  const Slot slot = Locate(first);
  std::uint64_t total = 0;
  std::size_t remaining = last - first + 1;
  for (std::size_t k = slot.chunk; remaining > 0; ++k) {
    const Chunk& chunk = chunks_[k];
    const std::size_t begin = k == slot.chunk ? slot.index : 0;
    const std::size_t end = std::min(chunk.Lines(), begin + remaining);
    if (chunk.Compact()) {
      total += chunk.starts[end] - chunk.starts[begin] - 2 * (end - begin);
    } else {
      for (std::size_t i = begin; i < end; ++i) total += View(chunk.refs[i]).size();
    }
    remaining -= end - begin;
  }
  return total;
}

void ByteText::ReleaseLines(std::size_t first, std::size_t last) {
  const Slot slot = Locate(first);
  std::size_t remaining = last - first + 1;
  for (std::size_t k = slot.chunk; remaining > 0; ++k) {
    const Chunk& chunk = chunks_[k];
    const std::size_t begin = k == slot.chunk ? slot.index : 0;
    const std::size_t end = std::min(chunk.Lines(), begin + remaining);
    if (!chunk.Compact()) {
      for (std::size_t i = begin; i < end; ++i) FreeOwn(chunk.refs[i]);
    }
    remaining -= end - begin;
  }
}

std::uint64_t ByteText::Distance(TextPos from, TextPos to) const {
  from = Clamp(from);
  to = Clamp(to);
  if (to < from) std::swap(from, to);
  if (from.line == to.line) return to.column - from.column;
  const std::uint64_t lines = LengthOfLines(from.line, to.line);
  return lines - from.column - (Line(to.line).size() - to.column) + 2 * (to.line - from.line);
}

std::string ByteText::Bytes(TextPos from, TextPos to) const {
  from = Clamp(from);
  to = Clamp(to);
  if (to < from) std::swap(from, to);
  std::string out;
  out.reserve(Distance(from, to));
  for (std::size_t line = from.line; line <= to.line; ++line) {
    const std::string_view view = Line(line);
    const std::size_t begin = line == from.line ? from.column : 0;
    const std::size_t end = line == to.line ? to.column : view.size();
    out.append(view.substr(begin, end - begin));
    if (line != to.line) out += "\r\n";
  }
  return out;
}

void ByteText::Write(const std::function<void(std::string_view)>& sink) const {
  // A run is a stretch of one store written out as it lies there: lines that
  // follow each other there with CR LF between them go out in one piece.
  bool inRun = false;
  Store runStore = Store::kLoaded;
  std::uint64_t runBegin = 0;
  std::uint64_t runEnd = 0;
  const auto flush = [&] {
    if (inRun && runEnd > runBegin) {
      sink(std::string_view(Buffer(runStore)).substr(runBegin, runEnd - runBegin));
    }
    inRun = false;
  };
  bool first = true;
  // A line, or a whole unedited chunk: bytes [begin, end) of a store, or an
  // own string.
  const auto put = [&](Store store, std::uint64_t begin, std::uint64_t end) {
    if (!first) {
      if (inRun && store == runStore && begin == runEnd + 2) {
        const std::string_view buffer = Buffer(store);
        if (buffer[runEnd] == '\r' && buffer[runEnd + 1] == '\n') {
          runEnd = end;
          return;
        }
      }
      flush();
      sink("\r\n");
    }
    first = false;
    if (store == Store::kOwn) {
      if (!own_[begin].empty()) sink(own_[begin]);
    } else {
      inRun = true;
      runStore = store;
      runBegin = begin;
      runEnd = end;
    }
  };
  for (const Chunk& chunk : chunks_) {
    if (chunk.Compact()) {
      put(Store::kLoaded, chunk.base, chunk.base + chunk.starts.back() - 2);
      continue;
    }
    for (const LineRef& ref : chunk.refs) {
      put(StoreOf(ref), ref.where, ref.where + StoredLength(ref));
    }
  }
  flush();
}

ByteText::Change ByteText::Replace(TextPos from, TextPos to, std::string_view bytes) {
  from = Clamp(from);
  to = Clamp(to);
  if (to < from) std::swap(from, to);

  // All of it: start over with the new bytes, which frees what the old text
  // held (all of a loaded file after Ctrl+A, Delete).
  if (from == TextPos{} && to == End()) {
    Change change;
    change.removedLines = lineCount_;
    Assign(std::string(bytes));
    change.insertedLines = lineCount_;
    change.end = change.to = End();
    return change;
  }

  const LineRef firstRef = Ref(from.line);
  const LineRef lastRef = Ref(to.line);
  std::string_view prefix = View(firstRef).substr(0, from.column);
  std::string_view suffix = View(lastRef).substr(to.column);
  const std::uint64_t p = prefix.size();
  const std::uint64_t b = bytes.size();
  const std::uint64_t s = suffix.size();

  const auto startsWithLf = [](std::string_view v) { return !v.empty() && v.front() == '\n'; };
  const bool crBeforeSeam = !prefix.empty() && prefix.back() == '\r';

  // Typing: one line stays one line. An own line is edited in place, so a
  // keystroke in a long line moves its tail once and allocates nothing.
  if (from.line == to.line && bytes.find_first_of("\r\n") == std::string_view::npos &&
      !(crBeforeSeam && startsWithLf(b != 0 ? bytes : suffix))) {
    const std::uint64_t removed = to.column - from.column;
    if (StoreOf(firstRef) == Store::kOwn) {
      own_[firstRef.where].replace(from.column, removed, bytes);
    } else {
      // Room for more typing, so that the next keys do not move the line
      // to a larger block again.
      std::string line;
      line.reserve(p + b + s + (p + b + s) / 8 + 16);
      line.append(prefix).append(bytes).append(suffix);
      SetRef(from.line, NewOwn(std::move(line)));
    }
    size_ = size_ - removed + b;
    Change change;
    change.firstLine = from.line;
    change.removedLines = change.insertedLines = 1;
    change.from = from;
    change.end = change.to = {from.line, from.column + b};
    return change;
  }

  // The new lines are prefix + bytes + suffix split at CR LF. Neither the
  // prefix nor the suffix holds a pair of its own, so a pair is either inside
  // the bytes or across one of the two seams.
  const auto at = [&](std::uint64_t i) {
    return i < p ? prefix[i] : i < p + b ? bytes[i - p] : suffix[i - p - b];
  };
  std::vector<std::uint64_t> crs;  // offsets of the CR of each pair
  const auto considerLf = [&](std::uint64_t lf) {
    if (lf > 0 && at(lf - 1) == '\r') crs.push_back(lf - 1);
  };
  for (std::size_t i = bytes.find('\n'); i != std::string_view::npos; i = bytes.find('\n', i + 1)) {
    considerLf(p + i);
  }
  if (startsWithLf(suffix)) considerLf(p + b);

  const auto lineStart = [&](std::size_t k) { return k == 0 ? 0 : crs[k - 1] + 2; };
  const auto lineEnd = [&](std::size_t k) { return k < crs.size() ? crs[k] : p + b + s; };
  const std::size_t newCount = crs.size() + 1;

  // Lines lying wholly inside the inserted bytes are kept in the append-only
  // buffer (a paste of a million lines costs no million allocations). The
  // buffer may move as it grows, so prefix and suffix are looked up anew.
  bool needAdded = false;
  for (std::size_t k = 0; k < newCount && !needAdded; ++k) {
    needAdded = lineStart(k) >= p && lineEnd(k) <= p + b && lineEnd(k) > lineStart(k);
  }
  const std::uint64_t addedAt = added_.size();
  if (needAdded) {
    added_.append(bytes);
    prefix = View(firstRef).substr(0, from.column);
    suffix = View(lastRef).substr(to.column);
  }

  // A piece of an edited line: a loaded or added line keeps pointing into
  // its store; an own string is about to be freed, so it is copied.
  const auto part = [&](const LineRef& ref, std::uint64_t offset, std::uint64_t length) {
    if (StoreOf(ref) == Store::kOwn) return NewOwn(std::string(View(ref).substr(offset, length)));
    return MakeRef(StoreOf(ref), ref.where + offset, length);
  };
  std::vector<LineRef> fresh;
  fresh.reserve(newCount);
  std::uint64_t newBytes = 0;
  for (std::size_t k = 0; k < newCount; ++k) {
    const std::uint64_t a = lineStart(k);
    const std::uint64_t e = lineEnd(k);
    newBytes += e - a;
    if (a == e) {
      fresh.push_back(MakeRef(Store::kLoaded, 0, 0));
    } else if (e <= p) {
      fresh.push_back(part(firstRef, a, e - a));
    } else if (a >= p + b) {
      fresh.push_back(part(lastRef, to.column + (a - p - b), e - a));
    } else if (a >= p && e <= p + b) {
      fresh.push_back(MakeRef(Store::kAdded, addedAt + (a - p), e - a));
    } else {
      std::string line;
      line.reserve(e - a);
      if (a < p) line.append(prefix.substr(a, std::min(e, p) - a));
      const std::uint64_t bytesBegin = std::max(a, p);
      const std::uint64_t bytesEnd = std::min(e, p + b);
      if (bytesBegin < bytesEnd) line.append(bytes.substr(bytesBegin - p, bytesEnd - bytesBegin));
      const std::uint64_t suffixBegin = std::max(a, p + b);
      if (suffixBegin < e) line.append(suffix.substr(suffixBegin - p - b, e - suffixBegin));
      fresh.push_back(NewOwn(std::move(line)));
    }
  }

  const std::uint64_t oldBytes = LengthOfLines(from.line, to.line);
  ReleaseLines(from.line, to.line);
  const std::size_t oldCount = to.line - from.line + 1;
  size_ = size_ - oldBytes - 2 * (oldCount - 1) + newBytes + 2 * (newCount - 1);
  SpliceLines(from.line, oldCount, std::move(fresh));

  // Offset in prefix + bytes + suffix to a place among the new lines. An
  // offset between the CR and the LF of a pair goes to the next line's start.
  const auto place = [&](std::uint64_t offset) {
    const auto k =
        static_cast<std::size_t>(std::lower_bound(crs.begin(), crs.end(), offset) - crs.begin());
    if (k > 0 && offset < lineStart(k)) return TextPos{from.line + k, 0};
    return TextPos{from.line + k, offset - lineStart(k)};
  };
  const auto isCr = [&](std::uint64_t offset) {
    return std::binary_search(crs.begin(), crs.end(), offset);
  };
  Change change;
  change.firstLine = from.line;
  change.removedLines = oldCount;
  change.insertedLines = newCount;
  change.end = place(p + b);
  // With no bytes inserted both tests see the same CR: a prefix's lone CR
  // and a suffix's lone LF met, and the span covers the whole new pair.
  change.tookCrBefore = p > 0 && isCr(p - 1);
  change.tookLfAfter = p + b > 0 && isCr(p + b - 1);
  change.from = place(change.tookCrBefore ? p - 1 : p);
  change.to = place(change.tookLfAfter ? p + b + 1 : p + b);
  return change;
}

void ByteText::SpliceLines(std::size_t first, std::size_t count, std::vector<LineRef> fresh) {
  const Slot a = Locate(first);
  const Slot z = Locate(first + count - 1);
  Expand(chunks_[a.chunk]);
  Expand(chunks_[z.chunk]);
  const std::vector<LineRef>& last = chunks_[z.chunk].refs;
  std::vector<LineRef> tail(last.begin() + static_cast<std::ptrdiff_t>(z.index) + 1, last.end());
  std::vector<LineRef>& target = chunks_[a.chunk].refs;
  target.resize(a.index);
  chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(a.chunk) + 1,
                chunks_.begin() + static_cast<std::ptrdiff_t>(z.chunk) + 1);

  const std::size_t total = target.size() + fresh.size() + tail.size();
  if (total <= 2 * kChunkLines) {
    target.insert(target.end(), fresh.begin(), fresh.end());
    target.insert(target.end(), tail.begin(), tail.end());
  } else {
    // Too many for one chunk (a large paste): cut into whole chunks again.
    std::vector<Chunk> cut;
    cut.reserve(total / kChunkLines + 1);
    const auto emit = [&](const LineRef& ref) {
      if (cut.empty() || cut.back().refs.size() == kChunkLines) {
        cut.emplace_back();
        cut.back().refs.reserve(kChunkLines);
      }
      cut.back().refs.push_back(ref);
    };
    for (const LineRef& ref : target) emit(ref);
    for (const LineRef& ref : fresh) emit(ref);
    for (const LineRef& ref : tail) emit(ref);
    chunks_[a.chunk] = std::move(cut.front());
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(a.chunk) + 1,
                   std::make_move_iterator(cut.begin() + 1), std::make_move_iterator(cut.end()));
  }
  RenumberChunks(a.chunk);
}

}  // namespace i2v
