#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace lumo {

// A kind of outgoing message the assistant writes in the operator's voice.
enum class DraftClass { followUp, intro, statusPing, nudge };

inline constexpr std::array<DraftClass, 4> kAllDraftClasses = {
    DraftClass::followUp, DraftClass::intro, DraftClass::statusPing, DraftClass::nudge};

// "followUp", "intro", "statusPing" or "nudge".
std::string toString(DraftClass draftClass);
// The raw value exactly (case-sensitive); nullopt for any other text.
std::optional<DraftClass> parseDraftClass(std::string_view text);

void to_json(nlohmann::json& j, DraftClass draftClass);
// Throws nlohmann::json::exception for anything but a raw value.
void from_json(const nlohmann::json& j, DraftClass& draftClass);

}  // namespace lumo
