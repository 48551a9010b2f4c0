#include "kit/shell/Ceremony.hpp"

namespace lumo {

std::string_view toString(CeremonyStep step) {
  switch (step) {
    case CeremonyStep::welcome:
      return "welcome";
    case CeremonyStep::blindProof:
      return "blindProof";
    case CeremonyStep::sealedSet:
      return "sealedSet";
    case CeremonyStep::nameSpaces:
      return "nameSpaces";
    case CeremonyStep::axExplain:
      return "axExplain";
    case CeremonyStep::axDeciding:
      return "axDeciding";
    case CeremonyStep::watching:
      return "watching";
    case CeremonyStep::deaf:
      return "deaf";
  }
  return "";
}

std::optional<CeremonyStep> parseCeremonyStep(std::string_view raw) {
  for (CeremonyStep step : CeremonySteps::all) {
    if (toString(step) == raw) return step;
  }
  return std::nullopt;
}

int CeremonySteps::rung(CeremonyStep step) {
  switch (step) {
    case CeremonyStep::welcome:
      return 1;
    case CeremonyStep::blindProof:
      return 2;
    case CeremonyStep::sealedSet:
      return 3;
    case CeremonyStep::nameSpaces:
      return 4;
    default:
      return 5;
  }
}

std::optional<CeremonyStep> Ceremony::next(CeremonyStep from, CeremonyEvent event) {
  using S = CeremonyStep;
  using E = CeremonyEvent;
  struct Transition {
    S from;
    E event;
    S to;
  };
  static constexpr Transition table[] = {
      {S::welcome, E::consent, S::blindProof},        {S::blindProof, E::blindProved, S::sealedSet},
      {S::sealedSet, E::sealedChosen, S::nameSpaces}, {S::nameSpaces, E::spacesNamed, S::axExplain},
      {S::axExplain, E::axRequested, S::axDeciding},  {S::axExplain, E::axGranted, S::watching},
      {S::axDeciding, E::axGranted, S::watching},     {S::axDeciding, E::axDeclined, S::deaf},
      {S::deaf, E::axGranted, S::watching},           {S::deaf, E::reask, S::axExplain},
  };
  for (const Transition& t : table) {
    if (t.from == from && t.event == event) return t.to;
  }
  return std::nullopt;
}

bool Ceremony::send(CeremonyEvent event) {
  const auto to = next(step, event);
  if (!to || *to == step) return false;
  step = *to;
  return true;
}

}  // namespace lumo
