#include "cli/module_loading.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#ifndef I2V_PRIVATE_LIBDIR
#define I2V_PRIVATE_LIBDIR "lib/image2varnok"
#endif

namespace i2v::cli {

namespace {

constexpr char kModuleName[] = "libi2v-metafile-player.so";

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  const std::string program(path, static_cast<std::size_t>(length));
  const std::size_t slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

}  // namespace

// Beside the program (the build tree), then in the program's private
// library folder (installed).
std::vector<std::string> MetafileModulePaths() {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  return {folder + "/" + kModuleName, folder + "/../" I2V_PRIVATE_LIBDIR "/" + kModuleName};
}

void* LoadModule(const std::string& path, std::string& failure) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) failure = dlerror();
  return handle;
}

void* ModuleFunction(void* module, const char* name) { return dlsym(module, name); }

}  // namespace i2v::cli
