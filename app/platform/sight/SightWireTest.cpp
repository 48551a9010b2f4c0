/*
 * Checks the wire format by round trips and by bodies that must be refused. Good frames are built
 * with the real encoders, stripped of their length by a helper that also checks it, then parsed
 * back or damaged first. Hand-written byte strings cover what the encoders would not produce.
 */
#include "app/platform/sight/SightWire.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// The body of a frame (after its four length bytes), checked against the length.
std::string body(const std::string& frame) {
  EXPECT_GE(frame.size(), 4u);
  unsigned char head[4];
  for (int i = 0; i < 4; ++i) head[i] = static_cast<unsigned char>(frame[i]);
  EXPECT_EQ(SightWire::frameLength(head), frame.size() - 4);
  return frame.substr(4);
}

// Holds the edge cases of the format: a line without words, empty texts, negative coordinates, a
// letter of two bytes in UTF-8 and a line left at its defaults.
SightWire::Reply sample() {
  SightWire::Reply reply{SightWire::Status::read, {}};
  reply.lines.push_back({"Salaries  $8,000.00\n", {10, 20, 300, 44}, {}});
  reply.lines.push_back({"", {-3, 0, 0, 7}, {{"Straße", {1, 2, 3, 4}}, {"", {5, -6, 7, 8}}}});
  reply.lines.push_back({});
  return reply;
}

bool sameReply(const SightWire::Reply& a, const SightWire::Reply& b) {
  // Equal counts are settled first, here and for the words below, so the loops can index both
  // replies with one bound.
  if (a.status != b.status || a.lines.size() != b.lines.size()) return false;
  const auto sameBox = [](const auto& x, const auto& y) {
    return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
  };
  for (std::size_t i = 0; i < a.lines.size(); ++i) {
    const auto &l = a.lines[i], &m = b.lines[i];
    if (l.text != m.text || !sameBox(l.box, m.box) || l.words.size() != m.words.size())
      return false;
    for (std::size_t k = 0; k < l.words.size(); ++k)
      if (l.words[k].text != m.words[k].text || !sameBox(l.words[k].box, m.words[k].box))
        return false;
  }
  return true;
}

// The whole request frame: its head, then the pixels as they are.
std::optional<std::string> request(const GrayImage& picture) {
  auto head = SightWire::requestHead(picture);
  if (!head) return std::nullopt;
  return *head + std::string(picture.pixels.begin(),
                             picture.pixels.begin() + std::size_t(picture.width) * picture.height);
}

TEST(SightWire, PicturesAndRepliesComeBackAsSent) {
  // The values above 127 would come back changed if a pixel were mishandled as a signed number.
  const GrayImage picture{3, 2, {0, 1, 2, 253, 254, 255}};
  const auto sent = request(picture);
  ASSERT_TRUE(sent);
  const auto parsed = SightWire::parseRequest(body(*sent));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->width, 3);
  EXPECT_EQ(parsed->height, 2);
  EXPECT_EQ(parsed->pixels, picture.pixels);

  for (const auto& reply : {sample(), SightWire::Reply{SightWire::Status::read, {}},
                            SightWire::Reply{SightWire::Status::unavailable, {}},
                            SightWire::Reply{SightWire::Status::failed, {}}}) {
    const auto back = SightWire::parseReply(body(SightWire::reply(reply)));
    // Stops before the dereference below; the status tells which reply failed.
    ASSERT_TRUE(back) << int(reply.status);
    EXPECT_TRUE(sameReply(*back, reply)) << int(reply.status);
  }
}

TEST(SightWire, PicturesThatCannotBeSentAreRefused) {
  struct Case {
    const char* what;
    GrayImage image;
  };
  // 15 pixels are one short of 4 × 4. 16384 × 8193 is one row over the limit, which is checked
  // before the pixel count, so the case needs no pixels.
  const std::vector<Case> cases = {
      {"no width", {0, 2, {}}},
      {"negative height", {2, -1, {1, 2}}},
      {"pixels short of the size", {4, 4, std::vector<std::uint8_t>(15)}},
      {"past the largest picture", {1 << 14, (1 << 13) + 1, {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(SightWire::requestHead(c.image), std::nullopt) << c.what;
}

TEST(SightWire, ABodyThatIsNotExactlyOnePictureIsRefused) {
  const std::string good = body(*request({2, 2, {1, 2, 3, 4}}));
  // The untouched body must parse, or the refusals below would prove nothing about the damage done
  // to it.
  ASSERT_TRUE(SightWire::parseRequest(good));
  struct Case {
    const char* what;
    std::string body;
  };
  // The explicit length 8 keeps the NULs that would otherwise end the literal. The last case is
  // 2^30 on each side, whose product is 0 in 32 bits.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"a pixel short", good.substr(0, good.size() - 1)},
      {"a pixel more", good + "x"},
      {"no width", std::string("\0\0\0\0\2\0\0\0", 8)},
      {"past the largest picture", std::string("\0\0\0\x40\0\0\0\x40", 8)},
  };
  for (const auto& c : cases) EXPECT_EQ(SightWire::parseRequest(c.body), std::nullopt) << c.what;
}

TEST(SightWire, AReplyCutPaddedOrMadeUpIsRefused) {
  const std::string good = body(SightWire::reply(sample()));
  // Every cut of a good reply is refused, whichever field it ends in.
  for (std::size_t size = 0; size < good.size(); ++size)
    EXPECT_EQ(SightWire::parseReply(good.substr(0, size)), std::nullopt) << size;
  struct Case {
    const char* what;
    std::string body;
  };
  // Each case aims at one check. In the last, one line is announced and 28 bytes follow, enough
  // for the 24-byte minimum, so the count passes and it is the text's length of 0x7fffffff that is
  // refused.
  const std::vector<Case> cases = {
      {"a byte more", good + '\0'},
      {"a status that does not exist", std::string("\3", 1)},
      {"a failure with lines", std::string("\2\0\0\0\0", 5)},
      {"more lines than the body holds", std::string("\0\xff\xff\xff\xff", 5)},
      {"a text longer than the body",
       std::string("\0\1\0\0\0\xff\xff\xff\x7f", 9) + std::string(24, '\0')},
  };
  for (const auto& c : cases) EXPECT_EQ(SightWire::parseReply(c.body), std::nullopt) << c.what;
}

}  // namespace
}  // namespace lumo
