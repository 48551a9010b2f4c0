/*
 * Takes a brief item to typed text: the body comes from the host's draft cache or from a
 * background compose, is checked for specifics its space does not back, and is then typed or held
 * on a review card. The follow-up and the chase both end in typeOrReview, so that choice sits in
 * one place. Background work gets copies of what it needs, and its callbacks touch this object
 * only after the alive token shows it still exists. The in-flight count goes up before a task is
 * queued and down first thing in either callback. Blinding is read at the click and again when a
 * result arrives.
 */
#include "kit/drafting/FollowUpFlow.hpp"

#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/drafting/BriefActions.hpp"
#include "kit/drafting/DraftCache.hpp"
#include "kit/drafting/DraftGrounding.hpp"
#include "kit/drafting/Drafter.hpp"
#include "kit/drafting/DrafterHand.hpp"
#include "kit/drafting/DraftingHost.hpp"
#include "kit/drafting/ReplyInsertion.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"

namespace lumo {

// Worked out afresh on each call from the stored material, today's date and the current
// suppression setting, so text edited on the review card is judged by its own wording and not by
// the draft's flags.
std::vector<SuppressGrounding::Flag> FollowUpFlow::groundingFlags(const std::string& draft,
                                                                  const std::string& space) {
  return DraftGrounding::flags(workspace_, MemoryStoreFactory::makeForReading(workspace_), draft,
                               space, host_.today(), host_.liveSuppressEnabled());
}

void FollowUpFlow::setInFlight(int count) {
  // Clamped at zero, so an extra decrement can never show the host a negative count.
  inFlight_ = std::max(0, count);
  host_.setDraftInFlight(inFlight_);
  host_.refreshEye();
}

// The flags are computed once here and handed on, so the card or the typed reply warns about
// exactly what the gate decided on.
void FollowUpFlow::typeOrReview(const std::string& body, const BriefItem& item,
                                const std::optional<InsertTarget>& clickTarget,
                                const std::string& activityID, bool templated) {
  const auto flags = groundingFlags(body, item.space);
  if (GroundingGate::decide(flags) == GroundingGate::Decision::review) {
    // The activity is closed as succeeded before the card is up, because nothing after this point
    // reports to it: the review path ignores the id and inserts with none.
    host_.activities().succeeded(
        activityID,
        "reply to " + item.company + " ready \u2014 check the flagged bits before it types",
        HandActivityTarget{HandActivityTarget::Kind::space, item.space, item.company}, host_.now());
    presentDraftReview(body, item.space, item.company, clickTarget, flags, activityID, templated);
    return;
  }
  // With suppression off there are no flags to hold the draft, so it always lands here; the
  // negated setting makes the insertion say that the check was off, since an empty flag list alone
  // would look like a passed check.
  insertion_.insertReply(body, item.space, item.company, clickTarget, flags, activityID,
                         !host_.liveSuppressEnabled(), templated);
}

void FollowUpFlow::draftFollowUp(const BriefItem& item) {
  if (host_.blinded()) return;
  // Read at the click, before any waiting: by the time a compose finishes, another field may be in
  // front.
  const auto clickTarget = host_.currentInsertTarget();
  const auto people = BriefActions(host_, workspace_).people(item.space);
  const std::string id = draftingActivityId(host_, "draft-", item.space);
  const HandActivityTarget target{HandActivityTarget::Kind::space, item.space, item.company};
  // Begun before the cache lookup, so the cached path also has an activity for typeOrReview to
  // finish.
  host_.activities().began(id, "drafting the reply to " + item.company + " in the background\u2026",
                           target, std::nullopt, host_.now());

  // Needs no provider, so a prepared reply can be typed even offline. It is passed as not
  // templated because templates are kept out of the cache, and the entry stays there after use.
  if (const auto cached = host_.draftCache().find(item.space); cached != host_.draftCache().end()) {
    typeOrReview(cached->second, item, clickTarget, id, false);
    return;
  }
  host_.showNotice("Writing your reply to " + item.company + "\u2026", 60);
  const auto provider = host_.draftProvider();
  if (!provider) {
    // The error badge stays on until a later compose brings back a proposal; typing a cached draft
    // does not clear it.
    host_.setEyeError(true);
    host_.refreshEye();
    host_.activities().failed(id, "couldn't draft the reply to " + item.company,
                              "Lumo's brain is offline \u2014 set the API key in Settings", target,
                              host_.now());
    host_.showNotice("Lumo's brain is offline\nSet the API key in Settings, then try again.", 8);
    return;
  }
  // Raised before the task is queued, so its callback cannot lower the count first. Two
  // overlapping drafts go 0, 1, 2 and back to 0.
  setInFlight(inFlight_ + 1);
  // A weak reference, so a queued task does not keep the token alive: once this object is
  // destroyed the token expires and the callbacks return without using the dangling `this`.
  std::weak_ptr<bool> alive = alive_;
  // The work lambda captures values and not `this`, since it runs off the main thread; it also
  // opens its own memory store there.
  host_.tasks().run(
      [workspace = workspace_, space = item.space, today = host_.today(), provider, people] {
        const Drafter drafter(workspace, MemoryStoreFactory::makeForReading(workspace));
        return drafter.compose(space, today, provider, people);
      },
      [this, alive, item, clickTarget, id, target](std::optional<DraftProposal> proposal) {
        if (alive.expired()) return;
        // Lowered ahead of the early returns below, so a blinded or empty result cannot leave the
        // count raised.
        setInFlight(inFlight_ - 1);
        if (host_.blinded()) {
          // Blinded while the model answered: nothing may be typed or copied now.
          host_.activities().failed(id, "couldn't draft the reply to " + item.company,
                                    "Lumo is blinded", target, host_.now());
          return;
        }
        if (!proposal) {
          host_.activities().failed(id, "nothing to draft for " + item.company,
                                    "No open reply Lumo can write here for " + item.company, target,
                                    host_.now());
          host_.showNotice(
              "Nothing to draft for " + item.company + " yet.\nNo open reply Lumo can write here.",
              6);
          return;
        }
        if (host_.eyeError()) {
          host_.setEyeError(false);
          host_.refreshEye();
        }
        // A template is not a reply Lumo wrote: never offered later as one ready to send.
        if (!proposal->degraded)
          DraftCache::remember(host_.draftCache(), item.space, proposal->body);
        // Comes before typeOrReview so the drafter hand is put to the gate ahead of the inserter
        // hand. The cached path never reaches this.
        if (host_.gateWiringEnabled())
          host_.performHand(DrafterHand().describe(*proposal, item.company), false);
        typeOrReview(proposal->body, item, clickTarget, id, proposal->degraded);
      },
      [this, alive, item, id, target](const std::string& error) {
        if (alive.expired()) return;
        // A failed task has to lower the count too, or the host would go on showing a draft in
        // flight.
        setInFlight(inFlight_ - 1);
        host_.activities().failed(id, "couldn't draft the reply to " + item.company, error, target,
                                  host_.now());
      });
}

// Finds the stored commitment behind the item first, because composeChase works from that record
// and not from the brief item. From there it follows the same steps as draftFollowUp, without the
// cache and the drafter hand.
void FollowUpFlow::chaseWaiting(const BriefItem& item) {
  if (host_.blinded()) return;
  std::optional<StoredCommitment> owed;
  // A space name that is not a plain path component is never used to read the store; like a store
  // that throws, it leaves `owed` empty and ends in the "Nothing to chase" notice.
  if (isSafePathComponent(item.space)) {
    try {
      // The description must match exactly, and the first match wins when two commitments share
      // one.
      for (const auto& c : MemoryStoreFactory::makeForReading(workspace_)->commitments(item.space))
        if (c.direction == "they_owe" && c.description == item.description) {
          owed = c;
          break;
        }
    } catch (const std::exception&) {
    }
  }
  const std::string nothing = "Nothing to chase for " + item.company + " yet.";
  // Returns before an activity is begun, so a chase with no matching commitment leaves only a
  // notice.
  if (!owed) {
    host_.showNotice(nothing, 5);
    return;
  }
  const auto clickTarget = host_.currentInsertTarget();
  const auto people = BriefActions(host_, workspace_).people(item.space);
  const std::string id = draftingActivityId(host_, "chase-", item.space);
  const HandActivityTarget target{HandActivityTarget::Kind::space, item.space, item.company};
  auto& feed = host_.activities();
  feed.began(id, "drafting a chase to " + item.company + " in the background\u2026", target,
             std::nullopt, host_.now());
  host_.showNotice("Writing a chase to " + item.company + "\u2026", 60);
  const auto provider = host_.draftProvider();
  if (!provider) {
    host_.setEyeError(true);
    host_.refreshEye();
    feed.failed(id, "couldn't draft the chase to " + item.company,
                "Lumo's brain is offline \u2014 set the API key in Settings", target, host_.now());
    host_.showNotice("Lumo's brain is offline\nSet the API key in Settings, then try again.", 8);
    return;
  }
  setInFlight(inFlight_ + 1);
  std::weak_ptr<bool> alive = alive_;
  host_.tasks().run(
      [workspace = workspace_, space = item.space, commitment = *owed, today = host_.today(),
       provider, people] {
        const Drafter drafter(workspace, MemoryStoreFactory::makeForReading(workspace));
        // Wrapped so the task yields the optional type its result callback takes.
        return std::optional<DraftProposal>(
            drafter.composeChase(space, commitment, today, provider, people));
      },
      [this, alive, item, clickTarget, id, target, nothing](std::optional<DraftProposal> proposal) {
        if (alive.expired()) return;
        setInFlight(inFlight_ - 1);
        if (host_.blinded()) {
          host_.activities().failed(id, "couldn't draft the chase to " + item.company,
                                    "Lumo is blinded", target, host_.now());
          return;
        }
        if (!proposal) {
          host_.activities().failed(id, "nothing to chase for " + item.company,
                                    "No chase Lumo can write here for " + item.company, target,
                                    host_.now());
          host_.showNotice(nothing, 6);
          return;
        }
        if (host_.eyeError()) {
          host_.setEyeError(false);
          host_.refreshEye();
        }
        // Not remembered in the draft cache: entries are keyed by space alone, so a stored chase
        // would later be typed as the follow-up reply for that space.
        typeOrReview(proposal->body, item, clickTarget, id, proposal->degraded);
      },
      [this, alive, item, id, target](const std::string& error) {
        if (alive.expired()) return;
        setInFlight(inFlight_ - 1);
        host_.activities().failed(id, "couldn't draft the chase to " + item.company, error, target,
                                  host_.now());
      });
}

void FollowUpFlow::presentDraftReview(const std::string& body, const std::string& space,
                                      const std::string& company,
                                      const std::optional<InsertTarget>& clickTarget,
                                      const std::vector<SuppressGrounding::Flag>& flags,
                                      const std::optional<std::string>&, bool templated) {
  // The card can outlive this object, so its callbacks check the same token as the background
  // tasks.
  std::weak_ptr<bool> alive = alive_;
  // One answer per card: a second press, or Return after the button, does nothing.
  auto answered = std::make_shared<bool>(false);
  auto onType = [this, alive, answered, space, company, clickTarget,
                 templated](const std::string& text) {
    if (alive.expired() || *answered) return;
    *answered = true;
    // `answered` is already set here, so if hiding the card were to fire the other callback, that
    // one would return at once.
    host_.hideIsland();
    if (text::trimWhitespace(text).empty()) {
      // An edit that left nothing would type nothing and copy an empty clipboard.
      host_.showNotice(
          "Held " + company + "'s draft \u2014 nothing typed. Summon Lumo to try again.", 5);
      return;
    }
    // Flags are taken from the edited text: removing a link but keeping $9,999 leaves a warning
    // for the amount only. No activity id is passed, as the activity was closed when the card went
    // up.
    insertion_.insertReply(text, space, company, clickTarget, groundingFlags(text, space),
                           std::nullopt, false, templated);
  };
  // Shares `answered` with onType through the shared pointer, so whichever comes first settles the
  // card. The draft cache is not touched, so a prepared draft is still there for the next try.
  auto onCancel = [this, alive, answered, company] {
    if (alive.expired() || *answered) return;
    *answered = true;
    host_.hideIsland();
    host_.showNotice("Held " + company + "'s draft \u2014 nothing typed. Summon Lumo to try again.",
                     5);
  };
  // A false return means the host did not take the card, so neither callback will settle this
  // draft. It is typed now, with its flags passed along so that the warning still goes with it.
  if (!host_.showReviewCard(body, company, flags, reviewSeconds, std::move(onType),
                            std::move(onCancel))) {
    insertion_.insertReply(body, space, company, clickTarget, flags, std::nullopt, false,
                           templated);
  }
}

}  // namespace lumo
