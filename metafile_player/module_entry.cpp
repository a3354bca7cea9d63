// The player as a module the batch converter loads only when it meets a
// metafile: linking Qt's GUI library into the converter itself would add
// its start-up to every bitmap and PNG run. Plain C functions, so that no
// C++ object crosses between the two.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "metafile_player/metafile_player.h"

extern "C" {

// Sets up text drawing; to be called on the program's main thread before
// workers draw.
I2V_MODULE_EXPORT void i2v_prepare_metafile_drawing_v1() { i2v::PrepareTextDrawing(); }

// Draws the metafile into `pixels`, width x height packed colours (0xBBGGRR),
// rows top first. Returns 0, or 1 when memory ran out.
I2V_MODULE_EXPORT int i2v_draw_metafile_v1(const char* bytes, std::size_t size,
                                           std::int32_t* pixels, std::int32_t width,
                                           std::int32_t height) {
  try {
    i2v::Raster raster(width, height);
    i2v::DrawMetafile(std::string_view(bytes, size), raster);
    for (std::int32_t y = 0; y < height; ++y) {
      std::memcpy(pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                  raster.Row(y), static_cast<std::size_t>(width) * sizeof(std::int32_t));
    }
    return 0;
  } catch (...) {
    return 1;
  }
}

}  // extern "C"
