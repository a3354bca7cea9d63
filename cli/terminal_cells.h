// The preview as coloured cells of a terminal.
#pragma once

#include <functional>
#include <string_view>

#include "engine/preview.h"

namespace i2v::cli {

// Each whole cell of the preview as one blank on its palette colour, in the
// 16 standard background colour escapes (40-47, 100-107), a line of the
// terminal for each row of cells, ended by a reset; the strips that belong
// to no cell are not shown. A colour outside the palette (none is painted)
// shows black.
void WriteTerminalCells(const Preview& preview, const std::function<void(std::string_view)>& write);

}  // namespace i2v::cli
