// The update check's wiring: the settings, the two downloads on a worker, the egress
// ledger through the guard's sink, and the menu item that opens the download page.
#include <QCoreApplication>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "app/AppDelegate.hpp"
#include "app/drafting/SystemOpener.hpp"
#include "kit/base/Log.hpp"
#include "kit/model/EgressGuard.hpp"
#include "kit/model/HttpClient.hpp"
#include "kit/shell/LumoUpdateManifestKey.hpp"

namespace lumo {

namespace {

constexpr int kDayMs = 86'400'000;

// A manifest and its signature are a few hundred bytes; anything near this is not one.
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

// Two plain GETs, redirects followed (http and https only, at most five), no headers that
// say anything of the operator or the machine. The status is not examined: the signature
// decides. Throws on any transport failure.
UpdateChecker::Fetched fetchManifest(const std::string& url) {
  HttpLimits limits;
  limits.maxResponseBytes = kMaxBodyBytes;
  CurlHttpClient client(limits);
  HttpRequest get;
  get.method = "GET";
  get.followRedirects = true;
  get.url = url;
  UpdateChecker::Fetched fetched;
  fetched.manifest = client.send(get).body;
  get.url = url + ".sig";
  fetched.signature = client.send(get).body;
  return fetched;
}

bool isWebAddress(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

}  // namespace

std::optional<std::string> AppDelegate::updateManifestEndpoint() {
  const std::string built = LUMO_UPDATE_ENDPOINT;
  if (built.empty()) return std::nullopt;
  return built;
}

void AppDelegate::runUpdateCheck() {
  performUpdateCheck();
  if (updateCheckTimer_.isActive()) return;
  updateCheckTimer_.setInterval(kDayMs);
  updateCheckTimer_.setTimerType(Qt::VeryCoarseTimer);
  connect(&updateCheckTimer_, &QTimer::timeout, this, &AppDelegate::performUpdateCheck,
          Qt::UniqueConnection);
  updateCheckTimer_.start();
}

void AppDelegate::performUpdateCheck() {
  std::map<std::string, Json> snapshot;
  for (const char* key :
       {UpdateCheckConfig::defaultsEnabledKey, UpdateCheckConfig::defaultsEndpointKey}) {
    if (auto value = services_.defaults->value(key)) snapshot[key] = *value;
  }
  const std::string key = services_.updateManifestKey.empty()
                              ? std::string(LumoUpdateManifestKey::pinnedPublicKeyBase64)
                              : services_.updateManifestKey;
  const auto config = UpdateCheckConfig::fromDefaults(snapshot, updateManifestEndpoint(), key);
  const std::string version = QCoreApplication::applicationVersion().toStdString();
  QPointer<AppDelegate> self(this);
  (void)QtConcurrent::run([self, config, version] {
    const auto result = UpdateChecker::check(
        version, config, [](const EgressAttempt& attempt) { EgressGuard::report(attempt); },
        fetchManifest);
    QMetaObject::invokeMethod(
        qApp,
        [self, result] {
          if (!self) return;
          if (const auto* found = std::get_if<UpdateAvailable>(&result)) {
            self->updateAvailable = found->manifest;
            log("update", "version " + found->manifest.version + " is available");
            self->refreshEye();
          }
          emit self->updateCheckFinished();
        },
        Qt::QueuedConnection);
  });
}

void AppDelegate::openUpdateURL() {
  // The manifest is signed, but only a web page is ever handed to the desktop to open.
  if (!updateAvailable || !isWebAddress(updateAvailable->url)) return;
  if (services_.openURL) {
    services_.openURL(updateAvailable->url);
  } else {
    SystemOpener::openUri(updateAvailable->url);
  }
}

}  // namespace lumo
