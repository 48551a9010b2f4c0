#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "kit/base/Error.hpp"
#include "kit/guards/SuppressPrivateWindow.hpp"
#include "kit/hands/FieldCaret.hpp"

namespace lumo {

// The field a reply is aimed at, captured before typing.
struct InsertTarget {
  std::string appBundleID;  // desktop-entry id, "unknown" when the application has none
  std::string appName;
  std::optional<std::string> windowTitle;
  std::optional<std::string> focusedSubrole;  // "AXSecureTextField" for a password field
  std::optional<std::int32_t> pid;
  // The front window's id on this desktop (opaque to the kit), compared when both are known.
  std::optional<std::string> window = std::nullopt;
  // The field the operator pointed at (its accessible identity, see FocusedElement), read
  // with the rest at the click: the only element a key, write, read-back or undo may touch.
  std::optional<std::string> element = std::nullopt;
  // Whether the window is private, judged at the click the way perception judges it (its
  // desktop title and the accessible names of its frames: Chromium says incognito only in
  // the latter); none where nothing was read beyond the title.
  std::optional<SuppressPrivateWindow::Privacy> privacy = std::nullopt;
  // No element was captured because the application did not say in time which one had the
  // focus, not because none had: the refusal says which.
  bool elementUnanswered = false;
  // The field's caret and selection at the click; none where it did not say. A selection
  // then is the person's to replace; one the field makes afterwards (a GTK entry or a web
  // input selecting all it holds as it takes the focus back) is not.
  std::optional<FieldCaret> caret = std::nullopt;
  // The same field of the same window: a verdict about the window is no part of what the
  // target is (a target rebuilt from an action script carries none).
  bool operator==(const InsertTarget& o) const {
    return std::tie(appBundleID, appName, windowTitle, focusedSubrole, pid, window, element) ==
           std::tie(o.appBundleID, o.appName, o.windowTitle, o.focusedSubrole, o.pid, o.window,
                    o.element);
  }
};

// What one typing attempt reports when it did not throw.
struct InsertOutcome {
  struct Inserted {
    std::int64_t charCount = 0;
    bool operator==(const Inserted&) const = default;
  };
  struct Blocked {  // chose not to write ("focus moved", "secure field")
    std::string reason;
    bool operator==(const Blocked&) const = default;
  };
  struct NoField {  // nothing usable to type into
    std::string reason;
    bool operator==(const NoField&) const = default;
  };
  std::variant<Inserted, Blocked, NoField> value;

  static InsertOutcome inserted(std::int64_t chars) { return {Inserted{chars}}; }
  static InsertOutcome blocked(std::string reason) { return {Blocked{std::move(reason)}}; }
  static InsertOutcome noField(std::string reason) { return {NoField{std::move(reason)}}; }
  template <class Case>
  const Case* as() const {
    return std::get_if<Case>(&value);
  }
  bool operator==(const InsertOutcome&) const = default;
};

// A failed write. Its text names the case: "noFocusedElement", "notEditable",
// "axSetFailed(code: -3)", "fallbackFailed(reason: \"no event source\")".
class InsertError : public Error {
 public:
  enum class Kind { axSetFailed, fallbackFailed, noFocusedElement, notEditable };

  static InsertError axSetFailed(std::int32_t code);
  static InsertError fallbackFailed(const std::string& reason);
  static InsertError noFocusedElement();
  static InsertError notEditable();

  Kind kind() const { return kind_; }
  std::int32_t code() const { return code_; }
  const std::string& reason() const { return reason_; }
  bool operator==(const InsertError& other) const {
    return kind_ == other.kind_ && code_ == other.code_ && reason_ == other.reason_;
  }

 private:
  InsertError(Kind kind, std::int32_t code, std::string reason, const std::string& text)
      : Error(text), kind_(kind), code_(code), reason_(std::move(reason)) {}
  Kind kind_;
  std::int32_t code_ = 0;
  std::string reason_;
};

// The typing seam: puts text into the target field. Throws (as a rule InsertError) when
// a write failed; reports blocked or noField when it chose not to write.
class Inserter {
 public:
  virtual ~Inserter() = default;
  virtual InsertOutcome insert(const std::string& text, const InsertTarget& target) = 0;
};

// The read-back seam: the current text of the focused field; none when there is none or
// it is a secure field (never read).
class FieldReadback {
 public:
  virtual ~FieldReadback() = default;
  virtual std::optional<std::string> read(const InsertTarget& target) = 0;
  // After a write: the field the write went into, which the target's window may have
  // moved its focus away from since.
  virtual std::optional<std::string> readWritten(const InsertTarget& target) {
    return read(target);
  }
};

}  // namespace lumo
