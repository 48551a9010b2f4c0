/*
 * Encodes and decodes the frames that carry a gray picture one way and its recognised lines the
 * other. Writers append little-endian fields to a string, and the parsers take them back in the
 * same order through one reader that shrinks its view as it goes. The two sides must change
 * together, since no field carries a name or tag. The parsers expect the body alone, so the caller
 * reads the four length bytes first.
 */
#include "app/platform/sight/SightWire.hpp"

namespace lumo::SightWire {
namespace {

// Shifts give the low byte first whatever the host's own order: 0x01020304 is written 04 03 02 01.
void putU32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(char((value >> shift) & 0xff));
}

// A negative number travels as its two's complement: -3 is written FD FF FF FF, and the reader's
// i32 turns it back.
void putI32(std::string& out, int value) { putU32(out, static_cast<std::uint32_t>(value)); }

void putString(std::string& out, const std::string& text) {
  putU32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

void putBox(std::string& out, const RecognizedText::PixelBox& box) {
  putI32(out, box.left);
  putI32(out, box.top);
  putI32(out, box.right);
  putI32(out, box.bottom);
}

// The frame: the body's length, then the body (written after a 4-byte hole).
std::string framed(std::string body) {
  std::string length;
  // The body must already start with its four spare bytes; they are not counted in the length.
  putU32(length, static_cast<std::uint32_t>(body.size() - 4));
  body.replace(0, 4, length);
  return body;
}

// Reads a body front to back; any read past its end fails the whole parse.
class Reader {
 public:
  // Only a view is kept, so the body must outlive the reader.
  explicit Reader(std::string_view body) : rest_(body) {}

  bool u32(std::uint32_t& value) {
    if (rest_.size() < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
      value |= std::uint32_t(static_cast<unsigned char>(rest_[i])) << (8 * i);
    rest_.remove_prefix(4);
    return true;
  }
  bool i32(int& value) {
    std::uint32_t raw = 0;
    if (!u32(raw)) return false;
    value = static_cast<int>(static_cast<std::int32_t>(raw));
    return true;
  }
  bool byte(std::uint8_t& value) {
    if (rest_.empty()) return false;
    value = static_cast<std::uint8_t>(rest_[0]);
    rest_.remove_prefix(1);
    return true;
  }
  bool string(std::string& text) {
    std::uint32_t size = 0;
    // The size is compared with what remains after its own four bytes. On failure those bytes stay
    // consumed, so a parse cannot go on from there.
    if (!u32(size) || size > rest_.size()) return false;
    text.assign(rest_.substr(0, size));
    rest_.remove_prefix(size);
    return true;
  }
  bool box(RecognizedText::PixelBox& box) {
    return i32(box.left) && i32(box.top) && i32(box.right) && i32(box.bottom);
  }
  // A count of items each at least `smallest` bytes long: one that the rest cannot hold is
  // refused before anything is reserved for it.
  bool count(std::uint32_t& n, std::size_t smallest) {
    // Dividing avoids a product that could overflow: with 100 bytes left and 24 a line, at most 4
    // lines are accepted.
    return u32(n) && n <= rest_.size() / smallest;
  }
  std::string_view rest() const { return rest_; }
  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

constexpr std::size_t kBoxBytes = 16;
constexpr std::size_t kWordBytes = 4 + kBoxBytes;
// The least a line can take: an empty text's length, its box and a word count of zero, 24 bytes in
// all.
constexpr std::size_t kLineBytes = 4 + kBoxBytes + 4;

}  // namespace

std::uint32_t frameLength(const unsigned char (&head)[4]) {
  return std::uint32_t(head[0]) | std::uint32_t(head[1]) << 8 | std::uint32_t(head[2]) << 16 |
         std::uint32_t(head[3]) << 24;
}

std::optional<std::string> requestHead(const GrayImage& image) {
  if (image.width < 1 || image.height < 1) return std::nullopt;
  const std::size_t pixels = std::size_t(image.width) * std::size_t(image.height);
  if (pixels > kMaxPixels || image.pixels.size() < pixels) return std::nullopt;
  std::string out;
  // The length covers the two sizes and the pixels, though the pixels are not in this string: a 3
  // × 2 picture gives 14.
  putU32(out, static_cast<std::uint32_t>(8 + pixels));
  putU32(out, static_cast<std::uint32_t>(image.width));
  putU32(out, static_cast<std::uint32_t>(image.height));
  return out;
}

std::optional<GrayImage> parseRequest(std::string_view body) {
  Reader in(body);
  std::uint32_t width = 0, height = 0;
  if (!in.u32(width) || !in.u32(height) || width < 1 || height < 1) return std::nullopt;
  // The product is taken in 64 bits, as 2^30 × 2^30 would wrap to 0 in 32. Passing the limit also
  // means that each side fits an int.
  if (std::uint64_t(width) * height > kMaxPixels || in.rest().size() != std::size_t(width) * height)
    return std::nullopt;
  GrayImage image{int(width), int(height), {}};
  image.pixels.assign(in.rest().begin(), in.rest().end());
  return image;
}

std::string reply(const Reply& reply) {
  std::string out(4, '\0');
  out.push_back(char(reply.status));
  // Lines held by a reply of another status are not written; the parser accepts nothing after such
  // a status.
  if (reply.status == Status::read) {
    putU32(out, static_cast<std::uint32_t>(reply.lines.size()));
    for (const auto& line : reply.lines) {
      putString(out, line.text);
      putBox(out, line.box);
      putU32(out, static_cast<std::uint32_t>(line.words.size()));
      for (const auto& word : line.words) {
        putString(out, word.text);
        putBox(out, word.box);
      }
    }
  }
  return framed(std::move(out));
}

std::optional<Reply> parseReply(std::string_view body) {
  Reader in(body);
  std::uint8_t status = 0;
  // Checked before the cast, so no value outside the enum gets into a Reply.
  if (!in.byte(status) || status > std::uint8_t(Status::failed)) return std::nullopt;
  Reply out;
  out.status = Status(status);
  if (out.status != Status::read) return in.done() ? std::optional(out) : std::nullopt;
  std::uint32_t lines = 0;
  if (!in.count(lines, kLineBytes)) return std::nullopt;
  out.lines.resize(lines);
  for (auto& line : out.lines) {
    std::uint32_t words = 0;
    if (!in.string(line.text) || !in.box(line.box) || !in.count(words, kWordBytes))
      return std::nullopt;
    line.words.resize(words);
    for (auto& word : line.words)
      if (!in.string(word.text) || !in.box(word.box)) return std::nullopt;
  }
  // Bytes left after the last line refuse the whole reply, even though every field was read.
  if (!in.done()) return std::nullopt;
  return out;
}

}  // namespace lumo::SightWire
