#pragma once
// The first-run ceremony as pure logic: its eight steps, the events the cards and the
// permission poll produce, and the fixed table of which event moves which step. It shows
// nothing and stores nothing; the app's onboarding controller owns one and renders its step.
#include <array>
#include <optional>
#include <string_view>

namespace lumo {

enum class CeremonyStep {
  welcome,
  blindProof,
  sealedSet,
  nameSpaces,
  axExplain,
  axDeciding,
  watching,
  deaf,
};

// Raw values are the case names; any other text (another capitalisation included) is none.
std::string_view toString(CeremonyStep step);
std::optional<CeremonyStep> parseCeremonyStep(std::string_view raw);

struct CeremonySteps {
  static constexpr std::array<CeremonyStep, 8> all = {
      CeremonyStep::welcome,    CeremonyStep::blindProof, CeremonyStep::sealedSet,
      CeremonyStep::nameSpaces, CeremonyStep::axExplain,  CeremonyStep::axDeciding,
      CeremonyStep::watching,   CeremonyStep::deaf};
  // Five progress dots: one for each of the first four steps, the fifth for every
  // accessibility step and both endings.
  static constexpr int rungCount = 5;
  static int rung(CeremonyStep step);
};

enum class CeremonyEvent {
  consent,
  blindProved,
  sealedChosen,
  spacesNamed,
  axRequested,
  axGranted,
  axDeclined,
  reask,
};

struct CeremonyEvents {
  static constexpr std::array<CeremonyEvent, 8> all = {
      CeremonyEvent::consent,     CeremonyEvent::blindProved, CeremonyEvent::sealedChosen,
      CeremonyEvent::spacesNamed, CeremonyEvent::axRequested, CeremonyEvent::axGranted,
      CeremonyEvent::axDeclined,  CeremonyEvent::reask};
};

struct Ceremony {
  CeremonyStep step = CeremonyStep::welcome;

  // The step an event leads to, or none when the event does not apply there.
  static std::optional<CeremonyStep> next(CeremonyStep from, CeremonyEvent event);
  // Moves on when the table allows it; true only when the step changed.
  bool send(CeremonyEvent event);

  bool capturePermitted() const { return step == CeremonyStep::watching; }
  // `deaf` is complete but not final: the operator may still turn accessibility on.
  bool isComplete() const { return step == CeremonyStep::watching || step == CeremonyStep::deaf; }
  bool isSuccess() const { return capturePermitted(); }

  bool operator==(const Ceremony&) const = default;
};

}  // namespace lumo
