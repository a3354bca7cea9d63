#include "cli/module_loading.h"

#include <windows.h>

#include "pictures/file_io.h"
#include "pictures/windows_text.h"

namespace i2v::cli {

namespace {

constexpr char kModuleName[] = "i2v-metafile-player.dll";

std::string ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::string()
                                     : Utf8FromWide(std::wstring_view(path).substr(0, slash));
}

}  // namespace

// Beside the program, in the build tree and when installed alike; Qt's
// libraries and its platform plugin folder are there too.
std::vector<std::string> MetafileModulePaths() {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  return {folder + "\\" + kModuleName};
}

void* LoadModule(const std::string& path, std::string& failure) {
  // The module's own folder is searched for the libraries it needs (Qt),
  // not the working folder.
  HMODULE module =
      LoadLibraryExW(WidePath(path).c_str(), nullptr,
                     LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (module == nullptr)
    failure = path + ": " + SystemErrorText(static_cast<SystemErrorCode>(GetLastError()));
  return reinterpret_cast<void*>(module);
}

void* ModuleFunction(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

}  // namespace i2v::cli
