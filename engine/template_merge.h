// The result text: the location template with its first "*" line replaced
// by the generated lines.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/line_list.h"

namespace i2v {

// Cuts a text into lines at CR LF, lone LF and lone CR. A text ending with a
// line break has no empty line after it; an empty text has no lines.
std::vector<std::string> CutTemplateLines(std::string_view text);

// The merged lines, referring to the template lines and the generated lines
// without copying them; both must outlive this object.
class ResultLines {
 public:
  std::size_t size() const;
  std::string_view operator[](std::size_t index) const;

 private:
  friend ResultLines MergeIntoTemplate(const std::vector<std::string>&, const LineList&);
  friend void WriteResultText(const ResultLines&, const std::function<void(std::string_view)>&);

  ResultLines(const std::vector<std::string>& templateLines, const LineList& generated,
              std::size_t marker)
      : templateLines_(&templateLines), generated_(&generated), marker_(marker) {}

  static constexpr std::size_t kNoMarker = static_cast<std::size_t>(-1);

  const std::vector<std::string>* templateLines_;
  const LineList* generated_;
  std::size_t marker_;  // index of the first "*" line, or kNoMarker
};

ResultLines MergeIntoTemplate(const std::vector<std::string>& templateLines,
                              const LineList& generated);

// Every result line followed by CR LF.
std::string ResultText(const ResultLines& lines);

// The result text around the generated lines, for writing it as the lines
// are made: the template's lines before its first "*" line and those after
// it, each followed by CR LF. A template without that line is all head and
// takes no generated lines.
struct TemplateFrame {
  std::string head;
  std::string tail;
  bool takesLines = false;
};
TemplateFrame FrameOfTemplate(const std::vector<std::string>& templateLines);

// Hands the result text to `sink` piece by piece, in order; the generated
// block goes in one piece.
void WriteResultText(const ResultLines& lines, const std::function<void(std::string_view)>& sink);

}  // namespace i2v
