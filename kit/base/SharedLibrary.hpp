#pragma once
// A system library opened at run time rather than linked, its functions resolved by name:
// the large ones (and all they pull in) are mapped only once a call needs them. It is
// never closed: the functions resolved from it stay valid for the life of the process.
// The one way the assistant opens a library late: one set of flags (every symbol bound at
// once, none shared with libraries opened after it), one failure policy for a hard
// dependency (required), one for an optional one (resolve and error: the caller degrades),
// one kept instance per library (kept), which the stand-in functions of SQLite, GIO and
// libpulse resolve through, and one check for a library written against one build (pinned).
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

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

  // Opens the library by its file name or path (every symbol bound now, none shared with
  // others).
  explicit SharedLibrary(std::string file);

  // A library the caller was written against one build of (a pinned version, a parameter
  // layout): opened, then handed to `check`, which says why it is not that build (nullopt
  // when it is). One that is not is closed again, so nothing of it stays mapped; nullopt
  // then, with the reason (or the loader's, when it did not open) in `why`.
  using Check = std::function<std::optional<std::string>(const SharedLibrary&)>;
  static std::optional<SharedLibrary> pinned(std::string file, const Check& check,
                                             std::string& why);

  // The library opened once for the life of the process, whoever asks first.
  static const SharedLibrary& kept(const char* file);

  // The address of a function a hard dependency must have. Without it the process stops,
  // as a failed link at start would, after a line on standard error naming the function and
  // why ("not in libgio-2.0.so.0", "libgio-2.0.so.0 did not load").
  void* required(const char* name) const;

  bool isOpen() const { return handle_ != nullptr; }
  // Why the library did not open, in the loader's words; empty when it is open.
  const std::string& error() const { return error_; }
  // Resolves each symbol in turn until one is missing (its pointer null, its name in
  // `missing` when given); true when all were found.
  bool resolve(std::initializer_list<Symbol> symbols, std::string* missing = nullptr) const;

 private:
  std::string file_;
  void* handle_;
  std::string error_;
};

}  // namespace lumo
