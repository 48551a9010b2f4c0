#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include "kit/base/Json.hpp"

namespace lumo {

// The JSON envelope a model server wraps its reply text in, read in pure functions: the
// body is outside bytes, so any size and shape costs one error, never the process.
struct ReplyEnvelope {
  // The largest reply body each provider accepts; a larger one is a TransportError before
  // it is held whole. The hosted model stops at the request's max_tokens, far below this;
  // the local server is sent no token limit, so it gets the same room and no more.
  static constexpr std::size_t hostedMaxBytes = 4u * 1024u * 1024u;
  static constexpr std::size_t localMaxBytes = 4u * 1024u * 1024u;

  // The body as JSON. Throws JsonReadError when it is not JSON, not UTF-8, or nests past
  // kMaxJsonDepth (the parser recurses once per level).
  static Json parse(std::string_view body);

  // A Messages reply's text: every content block of type "text", joined; "" when none.
  static std::string hostedText(const Json& body);
  // A chat reply's text: message.content; "" when absent or not a string.
  static std::string localText(const Json& body);
};

}  // namespace lumo
