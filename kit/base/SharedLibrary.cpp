#include "kit/base/SharedLibrary.hpp"

#include <dlfcn.h>

namespace lumo {

SharedLibrary::SharedLibrary(const char* file) : handle_(::dlopen(file, RTLD_NOW | RTLD_LOCAL)) {}

bool SharedLibrary::resolve(std::initializer_list<Symbol> symbols) const {
  for (const auto& symbol : symbols) {
    void* address = handle_ ? ::dlsym(handle_, symbol.name_) : nullptr;
    symbol.set_(symbol.function_, address);
    if (address == nullptr) return false;
  }
  return true;
}

}  // namespace lumo
