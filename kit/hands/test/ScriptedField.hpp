#pragma once
#include <functional>
#include <optional>
#include <string>

#include "kit/hands/Inserter.hpp"

namespace lumo::test {

// A text field in memory behind both hand seams: typing appends (or does what `onInsert`
// says), reading gives the text or nothing when unreadable.
class ScriptedField final : public Inserter, public FieldReadback {
 public:
  std::optional<std::string> text;
  std::function<InsertOutcome(const std::string&, ScriptedField&)> onInsert;
  int inserts = 0;
  int reads = 0;

  InsertOutcome insert(const std::string& body, const InsertTarget&) override {
    ++inserts;
    if (onInsert) return onInsert(body, *this);
    text = text.value_or("") + body;
    return InsertOutcome::inserted(static_cast<std::int64_t>(body.size()));
  }
  std::optional<std::string> read(const InsertTarget&) override {
    ++reads;
    return text;
  }
};

}  // namespace lumo::test
