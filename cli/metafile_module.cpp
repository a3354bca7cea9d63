#include "cli/metafile_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "engine/errors.h"
#include "pictures/errors.h"
#include "pictures/formats.h"
#include "pictures/picture.h"

#ifndef I2V_PRIVATE_LIBDIR
#define I2V_PRIVATE_LIBDIR "lib/image2varnok"
#endif

namespace i2v::cli {

namespace {

constexpr char kModuleName[] = "libi2v-metafile-player.so";

using Prepare = void (*)();
using Draw = int (*)(const char*, std::size_t, std::int32_t*, std::int32_t, std::int32_t);

struct Module {
  Prepare prepare = nullptr;
  Draw draw = nullptr;
  std::string failure;  // why it could not be loaded
};

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  const std::string program(path, static_cast<std::size_t>(length));
  const std::size_t slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

// Loaded once, by whichever thread asks first; every path is fixed by the
// program's own location, never by the environment or the pictures.
const Module& LoadedModule() {
  static const Module module = [] {
    Module m;
    for (const std::string& path : MetafileModulePaths()) {
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr) {
        if (m.failure.empty()) m.failure = dlerror();
        continue;
      }
      m.prepare = reinterpret_cast<Prepare>(dlsym(handle, "i2v_prepare_metafile_drawing_v1"));
      m.draw = reinterpret_cast<Draw>(dlsym(handle, "i2v_draw_metafile_v1"));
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

std::vector<std::string> MetafileModulePaths() {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  return {folder + "/" + kModuleName, folder + "/../" I2V_PRIVATE_LIBDIR "/" + kModuleName};
}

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
