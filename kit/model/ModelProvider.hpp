#pragma once
#include <memory>
#include <string>
#include "kit/base/Error.hpp"
#include "kit/model/GenRequest.hpp"

namespace lumo {

// Every model call goes through this.
class ModelProvider {
 public:
  virtual ~ModelProvider() = default;
  // The back-end's fixed identifier: "anthropic", "ollama" or "apple-fm".
  virtual std::string name() const = 0;
  virtual bool isAvailable() const = 0;
  // Blocks until the reply is in. Throws SpikeError, or a transport or JSON-reader error
  // passed through. The app calls it off the main thread; calls may run concurrently.
  virtual GenResponse complete(const GenRequest& request) = 0;
};

// A reply body that is not JSON; the message is the JSON reader's own.
class JsonReadError : public Error {
 public:
  using Error::Error;
};

using ModelProviderPtr = std::shared_ptr<ModelProvider>;

}  // namespace lumo
