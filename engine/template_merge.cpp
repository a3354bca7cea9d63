#include "engine/template_merge.h"

#include "engine/memory.h"

namespace i2v {
namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kMarker = "*";

}  // namespace

std::vector<std::string> CutTemplateLines(std::string_view text) {
  // CR LF is the editor's own line break; a lone LF (files written on Linux)
  // and a lone CR end a line as well, so the marker is found in any of them.
  std::vector<std::string> lines;
  std::size_t begin = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    lines.emplace_back(text.substr(begin, i - begin));
    i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    begin = i;
  }
  // The piece after the last break is a line only when it holds something.
  if (begin < text.size()) lines.emplace_back(text.substr(begin));
  return lines;
}

std::size_t ResultLines::size() const {
  if (marker_ == kNoMarker) return templateLines_->size();
  return templateLines_->size() - 1 + generated_->size();
}

std::string_view ResultLines::operator[](std::size_t index) const {
  const std::vector<std::string>& lines = *templateLines_;
  if (marker_ == kNoMarker || index < marker_) return lines[index];
  const std::size_t generated = generated_->size();
  if (index - marker_ < generated) return (*generated_)[index - marker_];
  return lines[index - generated + 1];
}

ResultLines MergeIntoTemplate(const std::vector<std::string>& templateLines,
                              const LineList& generated) {
  std::size_t marker = ResultLines::kNoMarker;
  for (std::size_t i = 0; i < templateLines.size(); ++i) {
    if (templateLines[i] == kMarker) {
      marker = i;
      break;
    }
  }
  return ResultLines(templateLines, generated, marker);
}

void WriteResultText(const ResultLines& lines, const std::function<void(std::string_view)>& sink) {
  const std::vector<std::string>& templateLines = *lines.templateLines_;
  std::string piece;
  auto writeTemplateLine = [&](const std::string& line) {
    piece.assign(line);
    piece.append(kLineBreak);
    sink(piece);
  };
  if (lines.marker_ == ResultLines::kNoMarker) {
    for (const std::string& line : templateLines) writeTemplateLine(line);
    return;
  }
  for (std::size_t i = 0; i < lines.marker_; ++i) writeTemplateLine(templateLines[i]);
  // Every generated line already carries its CR LF in the list's buffer.
  const std::string_view block = lines.generated_->TextWithBreaks();
  if (!block.empty()) sink(block);
  for (std::size_t i = lines.marker_ + 1; i < templateLines.size(); ++i) {
    writeTemplateLine(templateLines[i]);
  }
}

TemplateFrame FrameOfTemplate(const std::vector<std::string>& templateLines) {
  TemplateFrame frame;
  for (const std::string& line : templateLines) {
    if (!frame.takesLines && line == kMarker) {
      frame.takesLines = true;
      continue;
    }
    std::string& part = frame.takesLines ? frame.tail : frame.head;
    part.append(line);
    part.append(kLineBreak);
  }
  return frame;
}

std::string ResultText(const ResultLines& lines) {
  std::size_t bytes = 0;
  WriteResultText(lines, [&bytes](std::string_view piece) { bytes += piece.size(); });
  CheckAllocation(bytes);
  std::string text;
  text.reserve(bytes);
  WriteResultText(lines, [&text](std::string_view piece) { text.append(piece); });
  return text;
}

}  // namespace i2v
