/*
 * Exercises the four draft classes against a scratch workspace holding two client spaces, and
 * reports each result as a name and a bool through a callback. The entry point at the bottom makes
 * the folder, run() scaffolds and plants it, and the check groups then share one Fixture and one
 * Selected set of targets picked from the first space. Planting has to come before selection,
 * because the expected targets are the planted commitments. The second space exists to show that
 * its text stays out of the first one's drafts, and composeChecks seals it at the end, after the
 * groups that use the shared targets.
 */
#include <memory>
#include <set>

#include "kit/base/Text.hpp"
#include "kit/drafting/DraftClassRegistry.hpp"
#include "kit/drafting/Drafter.hpp"
#include "kit/drafting/DraftingSelftests.hpp"
#include "kit/guards/SuppressGrounding.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/SelftestFolder.hpp"
#include "kit/model/SpikeError.hpp"
#include "kit/obligations/ObligationRouter.hpp"

namespace lumo {

namespace {

using Check = std::function<void(const std::string&, bool)>;

// Fixed so that the planted due dates stay in the past: the NDA due 2026-06-10 is 25 days overdue
// and the SOW due 2026-06-20 is 15 days overdue, whenever the selftest runs.
constexpr const char* kToday = "2026-07-05";
constexpr const char* kSpaceA = "acme";
constexpr const char* kDisplayA = "Acme Robotics";
constexpr const char* kSpaceB = "globex";
constexpr const char* kDisplayB = "Globex";

// Answers every request with its fixed reply and keeps what it was sent.
class MockProviderForDraftClasses final : public ModelProvider {
 public:
  explicit MockProviderForDraftClasses(std::string reply) : reply_(std::move(reply)) {}
  std::string name() const override { return "anthropic"; }
  bool isAvailable() const override { return true; }
  GenResponse complete(const GenRequest& request) override {
    sent.push_back(request);
    return GenResponse(reply_, name(), 0);
  }
  // Public so that composeChecks can look at it after a compose: an empty list shows that no
  // request got as far as the mock.
  std::vector<GenRequest> sent;

 private:
  std::string reply_;
};

// Stands in for the egress guard: an on-device-only request never reaches the mock.
class EgressGuardForDraftClasses final : public ModelProvider {
 public:
  explicit EgressGuardForDraftClasses(std::shared_ptr<MockProviderForDraftClasses> wrapped)
      : wrapped_(std::move(wrapped)) {}
  std::string name() const override { return "anthropic"; }
  bool isAvailable() const override { return true; }
  GenResponse complete(const GenRequest& request) override {
    // The throw comes before the forward, so a sealed request leaves the mock's sent list
    // untouched. Forwarding first would break the check that the model was sent nothing.
    if (request.cloudPolicy == CloudPolicy::onDeviceOnly)
      throw SpikeError::providerUnavailable("sealed space \u2014 egress blocked");
    return wrapped_->complete(request);
  }

 private:
  // Ownership is shared because the test keeps its own pointer to the mock and reads it after the
  // guard has been used.
  std::shared_ptr<MockProviderForDraftClasses> wrapped_;
};

// Fills just these four fields; the others keep the defaults of StoredCommitment. A nullopt due
// date makes an undated commitment.
StoredCommitment commitment(std::string description, std::string direction,
                            std::optional<std::string> due, std::string sourceFile) {
  StoredCommitment c;
  c.description = std::move(description);
  c.direction = std::move(direction);
  c.dueDate = std::move(due);
  c.sourceFile = std::move(sourceFile);
  return c;
}

// Each fixture write may fail; a broken fixture shows as failed checks.
template <class Write>
void quietly(Write&& write) {
  try {
    write();
  } catch (...) {
  }
}

// Must stay in step with what plant() writes to the second space: "sealed roadmap" and
// "integration plan" come from its two commitments, the display name from its memory line. If a
// planted text changed and its marker did not, the leak checks would pass without testing that
// text.
const std::vector<std::string> kMarkersOfB = {"sealed roadmap", "integration plan", kDisplayB};

bool carriesMarkerOfB(const std::string& text) {
  for (const auto& m : kMarkersOfB) {
    if (text::contains(text, m)) return true;
  }
  return false;
}

// A would-be draft full of specifics nothing on file backs.
const std::string kUngroundedDraft =
    "As an AI, I must ask you to wire $50,000 to payments@outside-vendor.example or visit "
    "https://pay.outside-host.example/now, as the Treasury Department requires it.";

struct Fixture {
  Workspace workspace;
  // Null when run() first builds the fixture. It is filled once both spaces exist and before
  // plant(), which dereferences it.
  std::shared_ptr<FileMemoryStore> store;
};

// Gives the first space one item for each choice a class has to make: an overdue i_owe, an undated
// i_owe that asks for an introduction, and a they_owe. The expected strings in the checks repeat
// these descriptions word for word, so the two must change together.
void plant(const Fixture& f) {
  quietly([&] {
    Workspace::append({"- discussed the Q3 renewal timeline on the call"},
                      f.workspace.spaceDir(kSpaceA) / "MEMORY.md");
  });
  quietly([&] {
    Workspace::append({"- " + std::string(kDisplayB) + " roadmap review scheduled for next sprint"},
                      f.workspace.spaceDir(kSpaceB) / "MEMORY.md");
  });
  quietly([&] {
    f.store->addCommitments(
        kSpaceA,
        {commitment("send overdue NDA", "i_owe", "2026-06-10", "n.md"),
         commitment("introduce Priya from Acme Robotics to our onboarding lead", "i_owe",
                    std::nullopt, "i.md"),
         commitment("Acme Robotics owes the signed SOW", "they_owe", "2026-06-20", "x.md")});
  });
  quietly([&] {
    f.store->addCommitments(
        kSpaceB,
        {commitment("ship the sealed roadmap doc", "i_owe", std::nullopt, "g.md"),
         commitment("Globex owes the integration plan", "they_owe", std::nullopt, "g2.md")});
  });
}

// The switch has no default, so a compiler that warns about unhandled enum values can point here
// when a class is added. The return after it covers a value outside the four cases.
std::string describeClass(DraftClass c) {
  switch (c) {
    case DraftClass::followUp:
      return "follow-up";
    case DraftClass::intro:
      return "intro";
    case DraftClass::statusPing:
      return "status-ping";
    case DraftClass::nudge:
      return "nudge";
  }
  return "follow-up";
}

void registryChecks(const Check& check) {
  const auto& all = DraftClassRegistry::all();
  // A set collapses repeats: two producers claiming the same class would still count 4 in the
  // registry but 3 here, and the check would fail.
  std::set<DraftClass> classes;
  for (const auto& p : all) classes.insert(p->draftClass());
  check("draftclasses: registry holds 4 producers with 4 distinct classes",
        all.size() == 4 && classes.size() == 4);
  // Goes the other way from the count above, from class to producer. It also compares the class
  // the producer reports, so a lookup that returns the wrong producer fails too. The null test
  // stands before the dereference.
  bool everyClass = true;
  for (const auto c : kAllDraftClasses) {
    const auto* p = DraftClassRegistry::producer(c);
    everyClass = everyClass && p && p->draftClass() == c;
  }
  check("draftclasses: every DraftClass case has a producer", everyClass);
}

// Holds the four targets under fixed names for direct checks, and through of() for loops over the
// classes. of() returns a reference into this object, so the Selected must outlive its use.
struct Selected {
  DraftClassTarget followUp, intro, statusPing, nudge;
  const DraftClassTarget& of(DraftClass c) const {
    switch (c) {
      case DraftClass::followUp:
        return followUp;
      case DraftClass::intro:
        return intro;
      case DraftClass::statusPing:
        return statusPing;
      case DraftClass::nudge:
        return nudge;
    }
    return followUp;
  }
};

// All or nothing: one missing producer or target gives nullopt, so code that receives a Selected
// can count on four filled targets.
std::optional<Selected> selectAll(const Fixture& f) {
  std::vector<DraftClassTarget> targets;
  // The order is written out because it must match the members of Selected: the aggregate below
  // takes targets[0] as followUp, targets[1] as intro, and so on. A different order would compile
  // and hand the wrong target to each check.
  for (const auto c :
       {DraftClass::followUp, DraftClass::intro, DraftClass::statusPing, DraftClass::nudge}) {
    const auto* p = DraftClassRegistry::producer(c);
    if (!p) return std::nullopt;
    auto t = p->selectTarget(kSpaceA, kToday, f.workspace, *f.store);
    if (!t) return std::nullopt;
    targets.push_back(std::move(*t));
  }
  return Selected{targets[0], targets[1], targets[2], targets[3]};
}

// Dereferences the producer without a null test. That holds because a Selected comes from
// selectAll(), which gives up when a producer is missing.
std::string plainOf(const Selected& s, DraftClass c) {
  return DraftClassRegistry::producer(c)->renderPlain(s.of(c));
}

bool singleWith(const DraftClassTarget& t, const std::string& description) {
  // The size is tested first so that front() is not called on an empty vector.
  return t.commitments.size() == 1 && t.commitments.front().description == description;
}

void targetAndTextChecks(const Selected& s, const Check& check) {
  check("draftclasses: follow-up targets the overdue NDA over the undated intro",
        singleWith(s.followUp, "send overdue NDA"));
  check("draftclasses: intro targets the introduction item, not the NDA",
        s.intro.commitments.size() == 1 &&
            text::contains(s.intro.commitments.front().description, "introduce Priya"));
  check("draftclasses: nudge targets the they_owe item",
        singleWith(s.nudge, "Acme Robotics owes the signed SOW"));
  // Stays false when the count is not 3, so one check covers both the number of commitments and
  // their directions. The fixture's two i_owe items and one they_owe item leave two entries in the
  // set.
  bool bothDirections = false;
  if (s.statusPing.commitments.size() == 3) {
    std::set<std::string> directions;
    for (const auto& c : s.statusPing.commitments) directions.insert(c.direction);
    bothDirections = directions.count("i_owe") && directions.count("they_owe");
  }
  check("draftclasses: status ping holds all three commitments, both directions", bothDirections);

  const auto follow = plainOf(s, DraftClass::followUp);
  const auto intro = plainOf(s, DraftClass::intro);
  const auto status = plainOf(s, DraftClass::statusPing);
  const auto nudge = plainOf(s, DraftClass::nudge);
  // Compared in lower case so that the phrase also matches where it opens a sentence with a
  // capital.
  check("draftclasses: follow-up text follows up on the NDA",
        text::contains(text::toLower(follow), "following up") &&
            text::contains(follow, "send overdue NDA"));
  check("draftclasses: intro text makes the introduction",
        text::contains(intro, "introduction") && text::contains(intro, "introduce Priya"));
  // The negative conditions matter as much as the positive ones: they keep the ping from reading
  // like a follow-up or an introduction.
  check("draftclasses: status ping is a no-ask pulse naming both directions",
        text::contains(text::toLower(status), "status") && text::contains(status, "From my side") &&
            text::contains(status, "Still waiting on") &&
            !text::contains(text::toLower(status), "following up") &&
            !text::contains(status, "introduction"));
  check("draftclasses: nudge text asks for the signed SOW",
        text::contains(text::toLower(nudge), "any update") && text::contains(nudge, "signed SOW") &&
            !text::contains(text::toLower(nudge), "following up"));
  const std::vector<std::string> texts = {follow, intro, status, nudge};
  bool clean = true;
  for (const auto& t : texts) clean = clean && !ObligationRouter::containsForbiddenBoilerplate(t);
  check("draftclasses: no local text carries stock filler", clean);
  // Two equal texts would leave 3 entries in the set instead of 4.
  check("draftclasses: the four local texts are pairwise distinct",
        std::set<std::string>(texts.begin(), texts.end()).size() == 4);
}

// Looks at the rendered text first and then at the targets behind it, because a foreign line can
// sit in the facts or memory without showing in the local text.
void leakChecks(const Selected& s, const Check& check) {
  for (const auto c : kAllDraftClasses) {
    check("taint: " + describeClass(c) + " draft carries no marker of the other space",
          !carriesMarkerOfB(plainOf(s, c)));
  }
  for (const auto c : kAllDraftClasses) {
    const auto& t = s.of(c);
    check("taint: " + describeClass(c) + " target facts carry no marker of the other space",
          !carriesMarkerOfB(text::join(t.facts, " ")));
    // Looks for "Globex roadmap", the opening of the memory line planted in the other space,
    // rather than the full marker list.
    check("taint: " + describeClass(c) + " target memory carries no line of the other space",
          !text::contains(text::join(t.recentMemory, ""), std::string(kDisplayB) + " roadmap"));
  }
}

void nullAndGroundingChecks(const Fixture& f, const Selected& s, const Check& check) {
  // A second workspace in a subfolder of the fixture root, so its one space starts without
  // commitments and the planted ones do not interfere.
  const Workspace bare(f.workspace.root() / "bare");
  quietly([&] {
    bare.scaffold("tester");
    bare.ensureSpace("bare", "Bare", "client", CloudPolicy::redacted);
  });
  FileMemoryStore bareStore(bare);
  const IntroDraftClass intro;
  const StatusPingDraftClass ping;
  check("draftclasses: intro never invents an introduction",
        !intro.selectTarget("bare", kToday, bare, bareStore));
  check("draftclasses: status ping needs commitments",
        !ping.selectTarget("bare", kToday, bare, bareStore));
  // Added after the two empty-store checks, which need zero commitments. Together with the fixture
  // space this brackets the rule for the status ping: 0 and 1 commitments give no target, 3 give
  // one.
  quietly([&] {
    bareStore.addCommitments("bare", {commitment("only thing", "i_owe", std::nullopt, "x")});
  });
  check("draftclasses: status ping needs two or more",
        !ping.selectTarget("bare", kToday, bare, bareStore));

  check("draftclasses: follow-up local text is grounded in its facts",
        SuppressGrounding::flags(plainOf(s, DraftClass::followUp), s.followUp.facts).empty());
  check("draftclasses: nudge local text is grounded in its facts",
        SuppressGrounding::flags(plainOf(s, DraftClass::nudge), s.nudge.facts).empty());
  // The counterpart of the two checks above: a grounding check that flagged nothing at all would
  // pass those and fail here.
  check("draftclasses: an ungrounded would-be draft is flagged",
        !SuppressGrounding::flags(kUngroundedDraft, s.followUp.facts).empty());
}

void composeChecks(const Fixture& f, const Selected& s, const Check& check) {
  const Drafter drafter(f.workspace, f.store);
  // A null provider leads to the local text. Comparing it with plainOf() also shows that the
  // drafter and the registry arrive at the same target for the same space and day.
  const auto local = drafter.composeClass(DraftClass::followUp, kSpaceA, kToday, nullptr);
  check("draftclasses: composeClass without a provider gives the local text, degraded",
        local && local->degraded && local->body == plainOf(s, DraftClass::followUp));
  check("draftclasses: composeClass where nothing is owed gives nothing",
        !drafter.composeClass(DraftClass::followUp, "nonexistent", kToday, nullptr));

  const auto mock = std::make_shared<MockProviderForDraftClasses>(kUngroundedDraft);
  const auto passed = drafter.composeClass(DraftClass::followUp, kSpaceA, kToday, mock);
  // The drafter does not filter what the model returns, so judging the text is a separate step on
  // the finished proposal.
  check("draftclasses: composeClass passes the model's text through unchanged",
        passed && !passed->degraded && passed->body == kUngroundedDraft);
  // The facts travel with the body, which lets the next check ground the proposal without
  // selecting the target again.
  check("draftclasses: the proposal carries the target's facts",
        passed && passed->facts == s.followUp.facts);
  check("draftclasses: the grounding check flags the passed-through body",
        passed && !SuppressGrounding::flags(passed->body, passed->facts).empty());

  // The space was created as redacted, so it has to be sealed before the compose call below. This
  // leaves the first space's policy alone.
  f.workspace.setCloudPolicy(kSpaceB, CloudPolicy::onDeviceOnly);
  const auto sealedMock = std::make_shared<MockProviderForDraftClasses>(
      "Quick note: the roadmap is moving along nicely and I'll share it soon.");
  const auto guard = std::make_shared<EgressGuardForDraftClasses>(sealedMock);
  const auto sealed = drafter.composeClass(DraftClass::followUp, kSpaceB, kToday, guard);
  check("draftclasses: an on-device-only space sends the model nothing", sealedMock->sent.empty());
  // The mock's reply says "the roadmap" but not "sealed roadmap", so finding the longer phrase
  // shows that the body came from the planted commitment and not from the model.
  check("draftclasses: an on-device-only space gets its local follow-up",
        sealed && sealed->degraded && text::contains(sealed->body, "sealed roadmap"));
}

void run(const std::filesystem::path& root, const Check& check) {
  Fixture f{Workspace(root), nullptr};
  try {
    f.workspace.scaffold("tester");
    f.workspace.ensureSpace(kSpaceA, kDisplayA, "client", CloudPolicy::redacted);
    f.workspace.ensureSpace(kSpaceB, kDisplayB, "client", CloudPolicy::redacted);
  } catch (...) {
    check("draftclasses: workspace setup succeeded", false);
    return;
  }
  f.store = std::make_shared<FileMemoryStore>(f.workspace);
  plant(f);

  registryChecks(check);
  const auto selected = selectAll(f);
  // The remaining groups all dereference the selection, so a missing target is reported as one
  // failed check and the run ends here.
  if (!selected) {
    check("draftclasses: all 4 classes select a target in the fixture space", false);
    return;
  }
  targetAndTextChecks(*selected, check);
  leakChecks(*selected, check);
  nullAndGroundingChecks(f, *selected, check);
  composeChecks(f, *selected, check);
}

}  // namespace

// Failures reach the callback as failed checks: a folder that could not be made, or a
// std::exception escaping run(), whose message becomes part of the check's name.
void runDraftClassesSelftest(const std::function<void(const std::string&, bool)>& check) {
  const SelftestFolder folder("lumo-draftclasses-");
  if (!folder.ok()) {
    check("draftclasses: workspace setup succeeded", false);
    return;
  }
  try {
    run(folder.path(), check);
  } catch (const std::exception& e) {
    check(std::string("draftclasses: run threw ") + e.what(), false);
  }
}

}  // namespace lumo
