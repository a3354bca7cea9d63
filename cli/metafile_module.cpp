#include "cli/metafile_module.h"

#include <cstdint>
#include <mutex>
#include <string_view>

#include "cli/module_loading.h"
#include "engine/errors.h"
#include "pictures/errors.h"
#include "pictures/formats.h"
#include "pictures/picture.h"

namespace i2v::cli {

namespace {

using Prepare = void (*)();
using Draw = int (*)(const char*, std::size_t, std::int32_t*, std::int32_t, std::int32_t);

struct Module {
  Prepare prepare = nullptr;
  Draw draw = nullptr;
  std::string failure;  // why it could not be loaded
};

// Loaded once, by whichever thread asks first; every path is fixed by the
// program's own location, never by the environment or the pictures.
const Module& LoadedModule() {
  static const Module module = [] {
    Module m;
    for (const std::string& path : MetafileModulePaths()) {
      std::string failure;
      void* handle = LoadModule(path, failure);
      if (handle == nullptr) {
        if (m.failure.empty()) m.failure = failure;
        continue;
      }
      m.prepare =
          reinterpret_cast<Prepare>(ModuleFunction(handle, "i2v_prepare_metafile_drawing_v1"));
      m.draw = reinterpret_cast<Draw>(ModuleFunction(handle, "i2v_draw_metafile_v1"));
      if (m.prepare != nullptr && m.draw != nullptr) {
        m.failure.clear();
        return m;
      }
      m.failure = path + ": not a metafile player";
      m.prepare = nullptr;
      m.draw = nullptr;
    }
    return m;
  }();
  return module;
}

void DrawWithModule(std::string_view bytes, Raster& into) {
  const Module& module = LoadedModule();
  if (module.draw == nullptr) {
    throw PictureError("Metafiles cannot be drawn: " + module.failure);
  }
  module.prepare();
  if (module.draw(bytes.data(), bytes.size(), into.Pixels(), into.Width(), into.Height()) != 0) {
    throw OutOfMemoryError();
  }
}

bool ReadsMetafile(const PictureJob& job) {
  if (job.inputFormat) return *job.inputFormat == PictureKind::Metafile;
  const PictureFormat* format = FindFormat(ExtensionOf(job.picture));
  return format != nullptr && format->kind == PictureKind::Metafile;
}

}  // namespace

void UseMetafileModule(std::vector<PictureJob>& jobs) {
  for (PictureJob& job : jobs) job.read.drawMetafile = DrawWithModule;
  for (const PictureJob& job : jobs) {
    if (!ReadsMetafile(job)) continue;
    const Module& module = LoadedModule();
    if (module.prepare != nullptr) module.prepare();
    return;
  }
}

}  // namespace i2v::cli
