#pragma once
// A workspace for the real `lumo` with one reply owed and the local model server as its only
// model: summoned, the day card's one row is "Draft reply", and the model's draft is `reply`.
#include <QProcessEnvironment>
#include <QString>
#include <filesystem>
#include <map>
#include <string>

#include "app/testing/DayModelServer.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Time.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo::test {

class OwedReply {
 public:
  static constexpr const char* description = "reply to Ana about the renewal quote";

  // The server answers every drafting request with `reply`, every other request empty.
  explicit OwedReply(std::string reply) : model_("", "Acme Labs", "", std::move(reply)) {}

  // An onboarded workspace whose space "acme" owes Ana a reply; the day card opens on the
  // plan (the evening receipt shown today already) and no call is listened to.
  static void prepare(const std::filesystem::path& ws, const std::filesystem::path& configHome) {
    Workspace workspace(ws);
    std::filesystem::create_directories(ws / "agent");
    writeFileAtomically(ws / "agent" / "onboarded.flag", "");
    workspace.scaffold("Ana");
    workspace.ensureSpace("acme", "Acme Labs", "client", CloudPolicy::redacted);
    StoredCommitment owed;
    owed.description = description;
    owed.direction = "i_owe";
    owed.sourceFile = "notes.md";
    FileMemoryStore(workspace).replaceCommitments("acme", {owed});
    SpaceSignals acme;
    acme.spaceID = "acme";
    acme.people = {"Ana"};
    acme.titleSubstrings = {"Acme"};
    acme.weight = 2;
    SignalsStore(workspace).save(acme);
    std::filesystem::create_directories(configHome / "lumo");
    writeFileAtomically(configHome / "lumo" / "defaults.json",
                        R"({"lumo.call.enabled": false, "lumo.receipt.lastShownDay": ")" +
                            localDayKey(std::chrono::system_clock::now()) + "\"}");
  }

  // `env` with the local model server as the only model.
  QProcessEnvironment localModelOnly(QProcessEnvironment env) const {
    env.insert("LUMO_OLLAMA", "1");
    env.insert("LUMO_OLLAMA_HOST", QString::fromStdString(model_.baseURL()));
    env.remove("LUMO_OLLAMA_MODEL");
    env.remove("ANTHROPIC_API_KEY");
    return env;
  }

  const DayModelServer& model() const { return model_; }
  DayModelServer& model() { return model_; }

 private:
  DayModelServer model_;
};

}  // namespace lumo::test
