// The template merge under the fuzzer, against a plain model: the template
// is cut at CR LF, lone LF and lone CR; the first line that is exactly "*"
// is replaced by the generated lines; every result line ends in CR LF.
//
// Input: byte 0 is the number of generated lines (0 to 255), the rest the
// template text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/line_list.h"
#include "engine/template_merge.h"

namespace {

std::vector<std::string> ModelCut(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // a line has begun that no break has ended yet
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace i2v;
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  LineList generated;
  std::vector<std::string> generatedModel;
  for (int i = 0; i < data[0]; ++i) {
    // Generated lines may hold any bytes, line breaks included.
    const std::string line = "g" + std::to_string(i) + (i % 7 == 3 ? "\r\n*" : "");
    generated.Append(line);
    generatedModel.push_back(line);
  }

  const std::vector<std::string> lines = CutTemplateLines(text);
  const std::vector<std::string> model = ModelCut(text);
  if (lines != model) std::abort();

  std::string expected;
  bool replaced = false;
  for (const std::string& line : model) {
    if (!replaced && line == "*") {
      replaced = true;
      for (const std::string& g : generatedModel) expected += g + "\r\n";
    } else {
      expected += line + "\r\n";
    }
  }
  const ResultLines result = MergeIntoTemplate(lines, generated);
  if (ResultText(result) != expected) std::abort();
  std::string pieces;
  WriteResultText(result, [&](std::string_view piece) { pieces.append(piece); });
  if (pieces != expected) std::abort();
  std::size_t count = 0;
  for (std::size_t i = 0; i < result.size(); ++i) count += result[i].size() + 2;
  if (count != expected.size()) std::abort();
  return 0;
}
