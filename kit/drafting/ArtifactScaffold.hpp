#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/drafting/CallLanguage.hpp"
#include "kit/guards/SuppressGrounding.hpp"

namespace lumo {

// A grounded skeleton of a deliverable the operator owes: only what is on file (the
// obligation's words, the space's name, a known due date), everything else a
// "[fill in: …]" placeholder. It never writes the deliverable itself. Pure.
struct ArtifactScaffold {
  enum class Form { doc, email, deck, generic };
  static constexpr std::array<Form, 4> allForms = {Form::doc, Form::email, Form::deck,
                                                   Form::generic};

  struct Result {
    Form form = Form::generic;
    std::string fileName;  // "lumo-<slug>.md" (".txt" for an email); the date comes later
    std::string body;
    bool operator==(const Result&) const = default;
  };

  static constexpr std::string_view placeholderOpen = "[fill in:";

  // Deck cues, then e-mail cues, then document cues, as plain substrings of the
  // lower-cased text; none gives generic.
  static Form detectForm(std::string_view text);
  // `form` and `language` absent mean detect. The same inputs give the same result.
  static Result build(const std::string& description, const std::string& spaceDisplay,
                      const std::optional<std::string>& dueDate,
                      const std::optional<Form>& form = std::nullopt,
                      const std::optional<CallLanguage>& language = std::nullopt);
  // The body's specifics that the description, the space and a non-empty due date do not
  // back.
  static std::vector<SuppressGrounding::Flag> ungroundedSpans(
      const std::string& body, const std::string& description, const std::string& spaceDisplay,
      const std::optional<std::string>& dueDate);
  static std::size_t placeholderCount(std::string_view text);
  static std::string fileName(Form form, const std::string& description);
};

// "doc", "email", "deck" or "generic".
std::string toString(ArtifactScaffold::Form form);
std::optional<ArtifactScaffold::Form> parseScaffoldForm(std::string_view raw);

// The scaffold's self-check: one callback per check, in a fixed order; never throws.
void runArtifactScaffoldSelftest(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
