/*
 * Opens a library with dlopen and looks up its functions by name, keeping the reason for a failure
 * as text.
 */
#include "image/shared_library.hpp"

#include <dlfcn.h>

namespace image {

SharedLibrary::SharedLibrary(const char* soname) : soname_(soname) {
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error_ = why != nullptr ? why : soname_ + ": cannot be opened";
  }
}

void* SharedLibrary::find_address(const std::string& name) {
  if (handle_ == nullptr) return nullptr;
  void* address = dlsym(handle_, name.c_str());
  // The first missing name stays the reported one.
  if (address == nullptr && error_.empty()) error_ = soname_ + ": has no " + name;
  return address;
}

}  // namespace image
