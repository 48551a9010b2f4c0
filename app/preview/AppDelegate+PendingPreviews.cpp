// Preview entries whose surfaces are drawn by features still being built. Each feature
// that lands moves its entry into a file of its own and deletes it here.
#include "app/AppDelegate.hpp"
#include "kit/base/Log.hpp"

namespace lumo {

namespace {
void notYet(const std::string& name) {
  log("preview", "\"" + name + "\" has no preview in this build — nothing shown");
}
}  // namespace

void AppDelegate::presentHealthPreview() { notYet("health"); }
void AppDelegate::presentExecutorPreview(const std::string& name) { notYet(name); }

}  // namespace lumo
