#pragma once
#include <memory>
#include <optional>
#include <string>

#include "kit/catch/Ledger.hpp"
#include "kit/catch/LedgerDraft.hpp"
#include "kit/memory/CloudPolicy.hpp"
#include "kit/model/ModelProvider.hpp"

namespace lumo {

// Turns a transcribed sheet section into a ledger the engine can check; or asks a model
// to transcribe screen text first. The model only copies: every sum is ours.
class CatchParser {
 public:
  explicit CatchParser(ModelProviderPtr provider) : provider_(std::move(provider)) {}

  // Blocks on the provider; none on any failure, with one line on standard error
  // ("  catch-parse blocked/failed: <why>").
  std::optional<Ledger> parse(const std::string& screenText,
                              const std::optional<std::string>& spaceID,
                              CloudPolicy cloudPolicy) const;

  // Rows whose amount reads as money become items (labels untouched); none when no row
  // is left. An unreadable declared total is dropped but its cell is kept.
  static std::optional<Ledger> assemble(const LedgerDraft& draft);

  static const std::string& systemText();
  static const std::string& schemaHint();

 private:
  ModelProviderPtr provider_;
};

}  // namespace lumo
