#pragma once
// A system library opened at run time rather than linked, its functions resolved by name:
// the large ones (and all they pull in) are mapped only once a call needs them. It is
// never closed: the functions resolved from it stay valid for the life of the process.
#include <initializer_list>

namespace lumo {

class SharedLibrary {
 public:
  // One function by its name, and the pointer its address goes to.
  class Symbol {
   public:
    template <class F>
    Symbol(const char* name, F& function)
        : name_(name), function_(&function), set_([](void* function, void* address) {
            *static_cast<F*>(function) = reinterpret_cast<F>(address);
          }) {}

   private:
    friend class SharedLibrary;
    const char* name_;
    void* function_;
    void (*set_)(void* function, void* address);
  };

  // Opens the library by its file name (every symbol bound now, none shared with others).
  explicit SharedLibrary(const char* file);

  bool isOpen() const { return handle_ != nullptr; }
  // Resolves each symbol in turn until one is missing (its pointer null); true when all
  // were found.
  bool resolve(std::initializer_list<Symbol> symbols) const;

 private:
  void* handle_;
};

}  // namespace lumo
