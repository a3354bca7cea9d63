// Draws enhanced metafiles (EMF) and placeable Windows metafiles (WMF) with
// a QPainter: the records' pens, brushes, fonts, regions, paths, text and
// bitmaps, through the metafile's own coordinate mapping, onto a raster.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "engine/raster.h"
#include "engine/types.h"

namespace i2v {

struct MetafileDrawOptions {
  // What the records do not paint. Black, like transparency in the other
  // formats, so a drawing converts to the cells its preview shows.
  PackedColor background = 0x000000;
  // A drawing that comes out almost all black over `background` (no more
  // than 1 % of its pixels more than a few levels from black: black line
  // art and tables made for a white page, which vanish on a black one) is
  // drawn again over this page, when the records paint anything at all.
  // None: never.
  std::optional<PackedColor> darkDrawingBackground = 0xFFFFFF;
  // Drawing stops after this long; what the records before drew stays. A
  // file of a few kilobytes can ask for millions of full-picture fills; with
  // the raster's own setting up and copying, a file takes at most a second.
  std::chrono::milliseconds timeBudget{900};
};

// Draws the metafile `bytes` (checked by ReadMetafile first: a file it
// rejects draws nothing) so that its picture fills `into`: an enhanced
// metafile's frame, or the extent a placeable metafile's records draw.
// Records that cannot be drawn are skipped. Throws OutOfMemoryError only.
void DrawMetafile(std::string_view bytes, Raster& into, const MetafileDrawOptions& options = {});

// Sets up what Qt needs to lay out and draw text (a QGuiApplication on the
// offscreen platform) when the process has no Qt application yet. Called by
// DrawMetafile; must first run on the thread that owns the process's start.
void PrepareTextDrawing();

}  // namespace i2v
