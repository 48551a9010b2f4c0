/*
 * Opens libraries with dlopen and looks up their functions with dlsym. A failed open leaves a null
 * handle and the loader's message, after which lookups treat every name as missing. Copies of an
 * object share one handle, which only a refusal in pinned closes.
 */
#include "kit/base/SharedLibrary.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace lumo {

SharedLibrary::SharedLibrary(std::string file)
    : file_(std::move(file)), handle_(::dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* why = ::dlerror();
    error_ = why ? why : "cannot open " + file_;
  }
}

std::optional<SharedLibrary> SharedLibrary::pinned(std::string file, const Check& check,
                                                   std::string& why) {
  SharedLibrary library(std::move(file));
  if (!library.isOpen()) {
    why = library.error();
    return std::nullopt;
  }
  if (auto refused = check(library)) {
    why = std::move(*refused);
    ::dlclose(library.handle_);
    return std::nullopt;
  }
  why.clear();
  return library;
}

const SharedLibrary& SharedLibrary::kept(const char* file) {
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<SharedLibrary>> opened;
  // Held through the opening too, so threads asking at once get one instance. A failed open is
  // also kept and not retried.
  std::lock_guard guard(lock);
  auto& library = opened[file];
  if (!library) library = std::make_unique<SharedLibrary>(file);
  return *library;
}

void* SharedLibrary::required(const char* name) const {
  void* address = handle_ ? ::dlsym(handle_, name) : nullptr;
  if (address == nullptr) {
    std::fprintf(stderr, "lumo ⟫ libraries: %s unavailable (%s %s)\n", name,
                 handle_ ? "not in" : "did not load:", file_.c_str());
    std::abort();
  }
  return address;
}

bool SharedLibrary::resolve(std::initializer_list<Symbol> symbols, std::string* missing) const {
  for (const auto& symbol : symbols) {
    void* address = handle_ ? ::dlsym(handle_, symbol.name_) : nullptr;
    // Stored before the test, so a missing function leaves null and not an old address.
    symbol.set_(symbol.function_, address);
    if (address == nullptr) {
      if (missing != nullptr) *missing = symbol.name_;
      return false;
    }
  }
  return true;
}

}  // namespace lumo
