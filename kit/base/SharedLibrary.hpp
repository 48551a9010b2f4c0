#pragma once
// A system library opened at run time rather than linked, its functions resolved by name:
// the large ones (and all they pull in) are mapped only once a call needs them. It is
// never closed: the functions resolved from it stay valid for the life of the process.
// The one way the assistant opens a library late: one set of flags (every symbol bound at
// once, none shared with libraries opened after it), one failure policy for a hard
// dependency (required), and one kept instance per library (kept), which the stand-in
// functions of SQLite, GIO and libpulse resolve through.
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

  // The library opened once for the life of the process, whoever asks first.
  static const SharedLibrary& kept(const char* file);

  // The address of a function a hard dependency must have. Without it the process stops,
  // as a failed link at start would, after a line on standard error naming the function and
  // why ("not in libgio-2.0.so.0", "libgio-2.0.so.0 did not load").
  void* required(const char* name) const;

  bool isOpen() const { return handle_ != nullptr; }
  // Resolves each symbol in turn until one is missing (its pointer null); true when all
  // were found.
  bool resolve(std::initializer_list<Symbol> symbols) const;

 private:
  const char* file_;
  void* handle_;
};

}  // namespace lumo
