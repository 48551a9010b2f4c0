#pragma once
#include <functional>
#include <string>

namespace lumo {

// The router's self-check for a command-line host: the routing cases, then the open-
// context plan and last-context stamping through a real file store in a temporary
// workspace ("lumo-obligation-selftest-<UUID>" in the temp folder, removed afterwards),
// and the distiller's blocks with their source observation. Calls `check` once per case,
// in a fixed order, with its description and whether it passed; never throws.
void runObligationRouterSelftest(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
