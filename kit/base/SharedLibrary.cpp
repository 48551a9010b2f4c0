#include "kit/base/SharedLibrary.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace lumo {

SharedLibrary::SharedLibrary(const char* file)
    : file_(file), handle_(::dlopen(file, RTLD_NOW | RTLD_LOCAL)) {}

const SharedLibrary& SharedLibrary::kept(const char* file) {
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<SharedLibrary>> opened;
  std::lock_guard guard(lock);
  auto& library = opened[file];
  if (!library) library = std::make_unique<SharedLibrary>(file);
  return *library;
}

void* SharedLibrary::required(const char* name) const {
  void* address = handle_ ? ::dlsym(handle_, name) : nullptr;
  if (address == nullptr) {
    std::fprintf(stderr, "lumo ⟫ libraries: %s unavailable (%s %s)\n", name,
                 handle_ ? "not in" : "did not load:", file_);
    std::abort();
  }
  return address;
}

bool SharedLibrary::resolve(std::initializer_list<Symbol> symbols) const {
  for (const auto& symbol : symbols) {
    void* address = handle_ ? ::dlsym(handle_, symbol.name_) : nullptr;
    symbol.set_(symbol.function_, address);
    if (address == nullptr) return false;
  }
  return true;
}

}  // namespace lumo
