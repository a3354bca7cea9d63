// Finding and loading the metafile player module, a shared library that
// lives beside the program. One file per system implements it
// (module_loading_linux.cpp, module_loading_windows.cpp).
#pragma once

#include <string>
#include <vector>

namespace i2v::cli {

// Where the module is looked for, in order; every path is fixed by the
// program's own location, never by the environment or the pictures.
std::vector<std::string> MetafileModulePaths();

// Loads the module at `path`: its handle, or nullptr with the system's
// reason in `failure`.
void* LoadModule(const std::string& path, std::string& failure);

// The address of the module's function `name`, or nullptr.
void* ModuleFunction(void* module, const char* name);

}  // namespace i2v::cli
