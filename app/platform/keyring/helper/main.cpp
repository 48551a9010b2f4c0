// lumo-keyring-helper: makes one Secret Service call for the app and ends, so the app never
// maps libsecret, libgcrypt and their session for as long as it runs (the app asks the
// keyring a few times a launch: its data keys and the hosted model's key).
//
//   lumo-keyring-helper read SERVICE ACCOUNT      prints the outcome (KeyringWire.hpp)
//   lumo-keyring-helper write SERVICE ACCOUNT     stores standard input's bytes
//   lumo-keyring-helper remove SERVICE ACCOUNT
//   lumo-keyring-helper unlock SERVICE            may show the Secret Service's prompt
//
// The answer goes to standard output; anything the libraries print goes elsewhere.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "app/platform/keyring/KeyringWire.hpp"
#include "app/platform/keyring/helper/SecretService.hpp"

namespace {

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Standard input up to its end; false on an error or past the largest secret taken.
bool readInput(std::string& into) {
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    into.append(buffer, static_cast<std::size_t>(n));
    if (into.size() > lumo::KeyringWire::kMaxSecret) return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Answers go out on a descriptor of their own: whatever the libraries print to standard
  // output goes nowhere instead of into an answer.
  const int answers = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (answers < 0 || nowhere < 0 || ::dup2(nowhere, STDOUT_FILENO) < 0) return 2;
  if (argc < 3) return 2;
  const std::string_view call = argv[1];
  const std::string service = argv[2];
  const bool hasAccount = argc == 4;
  std::string answer;
  if (call == "read" && hasAccount) {
    answer = lumo::KeyringWire::readAnswer(lumo::secret::read(service, argv[3]));
  } else if (call == "write" && hasAccount) {
    std::string secret;
    if (!readInput(secret)) return 2;
    answer = lumo::KeyringWire::doneAnswer(lumo::secret::write(service, argv[3], secret));
  } else if (call == "remove" && hasAccount) {
    answer = lumo::KeyringWire::doneAnswer(lumo::secret::remove(service, argv[3]));
  } else if (call == "unlock" && argc == 3) {
    answer = lumo::KeyringWire::doneAnswer(lumo::secret::unlockDefault(service));
  } else {
    return 2;
  }
  return writeAll(answers, answer) ? 0 : 2;
}
