/*
 * Reads a model server's reply in two steps: `parse` turns the raw body into JSON or throws, then
 * a reader for the hosted or the local shape pulls out the text. The readers check each type
 * before use, so an unexpected shape yields "" and not an exception.
 */
#include "kit/model/ReplyEnvelope.hpp"

#include "kit/base/Text.hpp"
#include "kit/model/ModelProvider.hpp"

namespace lumo {

Json ReplyEnvelope::parse(std::string_view body) {
  if (!text::isValidUtf8(body)) throw JsonReadError("reply body is not UTF-8");
  // Has to come before the parse, whose recursion could otherwise exhaust the stack, which no
  // catch can recover from.
  if (nestsTooDeep(body)) {
    throw JsonReadError("reply body nests deeper than " + std::to_string(kMaxJsonDepth) +
                        " levels");
  }
  try {
    return Json::parse(body);
  } catch (const Json::exception& e) {
    throw JsonReadError(e.what());
  }
}

std::string ReplyEnvelope::hostedText(const Json& body) {
  std::string text;
  if (!body.is_object()) return text;
  auto content = body.find("content");
  if (content == body.end() || !content->is_array()) return text;
  for (const auto& block : *content) {
    if (!block.is_object()) continue;
    auto type = block.find("type");
    auto value = block.find("text");
    if (type == block.end() || !type->is_string() || *type != "text") continue;
    if (value == block.end() || !value->is_string()) continue;
    // Joined without a separator: text blocks "a" and "b" with another type between them give
    // "ab".
    text += value->get_ref<const std::string&>();
  }
  return text;
}

std::string ReplyEnvelope::localText(const Json& body) {
  if (!body.is_object()) return {};
  auto message = body.find("message");
  if (message == body.end() || !message->is_object()) return {};
  auto text = message->find("content");
  if (text == message->end() || !text->is_string()) return {};
  return text->get<std::string>();
}

}  // namespace lumo
