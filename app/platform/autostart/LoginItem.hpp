#pragma once
// Launch at login through an XDG autostart entry ($XDG_CONFIG_HOME/autostart).
#include <filesystem>

namespace lumo {

class LoginItem {
 public:
  // The entry for this user's autostart folder, starting `executable`.
  static LoginItem forUser(std::filesystem::path executable);
  LoginItem(std::filesystem::path entry, std::filesystem::path executable);

  // The entry exists and neither hides itself nor is switched off.
  bool isEnabled() const;
  // Writes or removes the entry. A failure is logged as "Lumo login-item toggle failed:
  // <error>" and returns false; nothing throws.
  bool set(bool on) const;

  const std::filesystem::path& entryPath() const { return entry_; }

 private:
  std::filesystem::path entry_;
  std::filesystem::path executable_;
};

}  // namespace lumo
