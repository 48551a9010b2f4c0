#pragma once
// What the app and its reading helper (helper/main.cpp) say over their pipes. Each message
// is a frame: its length (4 bytes, little-endian) and that many bytes. A request is the
// picture: width and height (4 bytes each) and its gray pixels row after row. A reply is a
// status byte and, when read, the lines: each its text, its box and its words with theirs
// (a string is its length and its bytes; a box four signed 4-byte numbers: left, top,
// right, bottom). Both sides refuse a frame that does not hold exactly what it says.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/sight/GrayImage.hpp"
#include "kit/sight/RecognizedText.hpp"

namespace lumo::SightWire {

// The largest picture sent: a window of 16384 × 8192 pixels; a larger one is not read.
constexpr std::size_t kMaxPixels = std::size_t(1) << 27;
// The largest reply taken: far above what the largest picture's text can need.
constexpr std::size_t kMaxReply = std::size_t(64) << 20;

enum class Status : std::uint8_t {
  read = 0,         // the lines follow
  unavailable = 1,  // the engine could not start (its data did not load)
  failed = 2,       // the engine did not read this picture
};

// One recognised line, in the picture's pixels: its text as the engine gave it (the text
// engine's), its box and its words (the rows engine's).
struct Line {
  std::string text;
  RecognizedText::PixelBox box;
  std::vector<RecognizedText::BoxedWord> words;
};

struct Reply {
  Status status = Status::failed;
  std::vector<Line> lines;
};

// The request frame's first bytes (its length and the picture's size), its pixels to follow
// as they are; none when the picture is empty, larger than kMaxPixels or its pixels do not
// fill its size.
std::optional<std::string> requestHead(const GrayImage& image);
// A request frame's body (after its length); none when it is not exactly one picture.
std::optional<GrayImage> parseRequest(std::string_view body);

// The reply's frame, length first.
std::string reply(const Reply& reply);
// A reply frame's body (after its length); none when it is not exactly one reply.
std::optional<Reply> parseReply(std::string_view body);

// The length a frame's first four bytes give.
std::uint32_t frameLength(const unsigned char (&head)[4]);

}  // namespace lumo::SightWire
