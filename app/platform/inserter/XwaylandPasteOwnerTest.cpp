// Lumo's own X clipboard on the test display: who gets what, asked by this process's own
// X connection and by xclip, another process.
#include "app/platform/inserter/XwaylandPasteOwner.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QProcess>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumo {
namespace {

struct XcbDisconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A client of the test display that reads the clipboard as a toolkit does: converts it into
// a property of its own window, then reads that property.
struct Requestor {
  Requestor() : connection(xcb_connect(nullptr, nullptr)) {
    xcb_connection_t* c = connection.get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    xcb_flush(c);
  }

  xcb_atom_t atom(const std::string& name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection.get(),
            xcb_intern_atom(connection.get(), 0, static_cast<std::uint16_t>(name.size()),
                            name.c_str()),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  std::string name(xcb_atom_t atom) {
    Reply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection.get(), xcb_get_atom_name(connection.get(), atom),
                                nullptr),
        &std::free);
    return reply ? std::string(xcb_get_atom_name_name(reply.get()),
                               static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())))
                 : "";
  }

  // Asks the clipboard's owner to convert it to `target` into `property` of our window.
  void convert(const std::string& target, xcb_atom_t property) {
    xcb_convert_selection(connection.get(), window, atom("CLIPBOARD"), atom(target), property,
                          XCB_CURRENT_TIME);
    xcb_flush(connection.get());
  }

  // Makes this client the clipboard's owner, as another program copying does.
  void takeClipboard() {
    xcb_set_selection_owner(connection.get(), window, atom("CLIPBOARD"), XCB_CURRENT_TIME);
    xcb_flush(connection.get());
  }

  struct Answer {
    std::string type;
    std::string bytes;
  };
  // The owner's answer for `target`; none when it refused or did not answer in time.
  std::optional<Answer> ask(const std::string& target) {
    const xcb_atom_t property = atom("LUMO_TEST_PASTE");
    convert(target, property);
    if (!waitFor(XCB_SELECTION_NOTIFY, property, std::chrono::seconds(5))) return std::nullopt;
    const auto value = read(property);
    if (!value) return std::nullopt;
    return Answer{name(value->type), value->bytes};
  }

  // Asks for `target` and reads an answer in pieces as a toolkit does, but stops after
  // `pieces` of them (none: reads to the end). What it read; none when the answer was not
  // in pieces or did not come.
  std::optional<std::string> readPieces(const std::string& target, std::optional<int> pieces) {
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection.get(), window, XCB_CW_EVENT_MASK, &events);
    const xcb_atom_t property = atom("LUMO_TEST_PIECES");
    const xcb_atom_t incr = atom("INCR");
    convert(target, property);
    const auto notify = waitFor(XCB_SELECTION_NOTIFY, property, std::chrono::seconds(5));
    if (!notify) return std::nullopt;
    if (take(property).type != incr) return std::nullopt;
    std::string bytes;
    for (int read = 0; !pieces || read < *pieces; ++read) {
      if (!waitFor(XCB_PROPERTY_NOTIFY, property, std::chrono::seconds(5))) return std::nullopt;
      const auto piece = take(property);
      if (piece.bytes.empty()) break;
      bytes += piece.bytes;
    }
    return bytes;
  }

  // Forgets the events come so far.
  void drain() {
    xcb_connection_t* c = connection.get();
    // A round trip first: every event sent before it is in.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    while (Reply<xcb_generic_event_t>(xcb_poll_for_event(connection.get()), &std::free)) {
    }
  }

  // Whether the owner writes `property` within `within`: it still answers this window.
  bool written(xcb_atom_t property, std::chrono::milliseconds within) {
    return waitFor(XCB_PROPERTY_NOTIFY, property, within).has_value();
  }

  struct Value {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::string bytes;
  };
  // Reads `property` of our window and deletes it, as a reader does; none without a reply.
  std::optional<Value> read(xcb_atom_t property) {
    xcb_connection_t* c = connection.get();
    Reply<xcb_get_property_reply_t> value(
        xcb_get_property_reply(
            c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24),
            nullptr),
        &std::free);
    xcb_flush(c);
    if (!value) return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(value.get()));
    const auto length =
        static_cast<std::size_t>(xcb_get_property_value_length(value.get())) * (value->format / 8);
    return Value{value->type, std::string(bytes, length)};
  }
  // The same as a reader of pieces takes each: nothing read is an empty value.
  Value take(xcb_atom_t property) { return read(property).value_or(Value{}); }

  // The next selection notify, or a new value of `property` on our window.
  std::optional<std::uint8_t> waitFor(std::uint8_t type, xcb_atom_t property,
                                      std::chrono::milliseconds within) {
    xcb_connection_t* c = connection.get();
    const auto by = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < by) {
      Reply<xcb_generic_event_t> event(xcb_poll_for_event(c), &std::free);
      if (!event) {
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&p, 1, 20);
        continue;
      }
      const std::uint8_t got = event->response_type & 0x7f;
      if (got == XCB_SELECTION_NOTIFY && type == got) {
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
        if (notify->property == XCB_NONE) return std::nullopt;
        return got;
      }
      if (got == XCB_PROPERTY_NOTIFY && type == got) {
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
        if (change->atom == property && change->state == XCB_PROPERTY_NEW_VALUE) return got;
      }
    }
    return std::nullopt;
  }

  std::unique_ptr<xcb_connection_t, XcbDisconnect> connection;
  xcb_window_t window = XCB_NONE;
};

// What xclip, another process, reads of the clipboard as `target`; none when it got nothing.
std::optional<std::string> xclip(const std::string& target) {
  QProcess read;
  read.start("xclip", {"-selection", "clipboard", "-o", "-t", QString::fromStdString(target)});
  if (!read.waitForFinished(30000) || read.exitCode() != 0) return std::nullopt;
  return read.readAllStandardOutput().toStdString();
}

// `size` bytes of mixed UTF-8 text in which every stretch differs, so a piece lost, repeated
// or out of place shows.
std::string textOfSize(std::size_t size) {
  std::string text;
  text.reserve(size + 64);
  for (std::size_t line = 0; text.size() < size; ++line)
    text += std::to_string(line) + " caf\u00e9 \u2014 \U0001F44B\n";
  text.resize(size);
  return text;
}

// The most one property change carries on the test display, as the owner reckons it.
std::size_t oneRequest() {
  const std::unique_ptr<xcb_connection_t, XcbDisconnect> c(xcb_connect(nullptr, nullptr));
  return static_cast<std::size_t>(xcb_get_maximum_request_length(c.get())) * 4 - 64;
}

struct XwaylandPasteOwnerTest : ::testing::Test {
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display (scripts/run-tests)";
    ASSERT_TRUE(owner.isAvailable());
  }

  // A text served to this process only, each reader's process noted.
  std::function<bool()> toThisProcess() {
    return [this] {
      const std::lock_guard lock(mutex);
      readers.push_back(XwaylandPasteOwner::reader());
      return XwaylandPasteOwner::reader() == static_cast<int>(::getpid());
    };
  }

  // Whether the owner let the clipboard go within two seconds.
  bool letGo() {
    for (int i = 0; i < 200; ++i, usleep(10000))
      if (!owner.owns()) return true;
    return false;
  }

  XwaylandPasteOwner owner{std::getenv("DISPLAY") ? std::getenv("DISPLAY") : ""};
  Requestor asking;
  std::mutex mutex;
  std::vector<int> readers;
};

TEST_F(XwaylandPasteOwnerTest, HandsTheTextOnlyToTheReadersLetIn) {
  const std::string text = " caf\u00e9 \u2014 \U0001F44B \u6771\u4eac";
  ASSERT_TRUE(owner.own(text, toThisProcess(), 0));
  EXPECT_TRUE(owner.owns());
  struct Case {
    std::string target;
    std::optional<std::string> type;  // none: refused
    std::optional<std::string> bytes;
  };
  const std::vector<Case> cases = {
      {"UTF8_STRING", "UTF8_STRING", text},
      {"text/plain;charset=utf-8", "text/plain;charset=utf-8", text},
      {"text/plain", "text/plain", text},
      {"TEXT", "UTF8_STRING", text},
      {"TIMESTAMP", "INTEGER", std::nullopt},
      {"TARGETS", "ATOM", std::nullopt},
      {"image/png", std::nullopt, std::nullopt},
      {"MULTIPLE", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto answer = asking.ask(c.target);
    EXPECT_EQ(answer.has_value(), c.type.has_value()) << c.target;
    if (!answer || !c.type) continue;
    EXPECT_EQ(answer->type, *c.type) << c.target;
    if (c.bytes) {
      EXPECT_EQ(answer->bytes, *c.bytes) << c.target;
    }
  }
  // Another process: the formats, but no text.
  const auto listed = xclip("TARGETS");
  ASSERT_TRUE(listed);
  EXPECT_NE(listed->find("UTF8_STRING"), std::string::npos) << *listed;
  EXPECT_EQ(xclip("UTF8_STRING").value_or(""), "");
  const std::lock_guard lock(mutex);
  ASSERT_FALSE(readers.empty());
  EXPECT_EQ(readers.front(), static_cast<int>(::getpid()));
  EXPECT_NE(readers.back(), static_cast<int>(::getpid())) << "xclip was not asked about";
  EXPECT_GT(readers.back(), 0);
}

// The bridge (here this very process) gets nothing, not even the formats, and is never
// offered to the text's decision; another client still is.
TEST_F(XwaylandPasteOwnerTest, NeverAnswersTheBridge) {
  std::atomic<int> asked = 0;
  ASSERT_TRUE(owner.own(
      "reply",
      [&] {
        ++asked;
        return true;
      },
      static_cast<int>(::getpid())));
  for (const std::string target : {"TARGETS", "UTF8_STRING", "TIMESTAMP"})
    EXPECT_FALSE(asking.ask(target)) << target;
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(xclip("UTF8_STRING"), "reply");
  EXPECT_EQ(asked, 1);
}

// Another owner taking the clipboard ends ours: nothing more is answered from it, and a
// later paste takes it anew. A large reply goes whole in one answer.
TEST_F(XwaylandPasteOwnerTest, EndsWhenTakenAndOwnsAgainForTheNextPaste) {
  ASSERT_TRUE(owner.own(
      "first", [] { return true; }, 0));
  Requestor other;
  other.takeClipboard();
  EXPECT_TRUE(letGo());
  const std::string large(3 << 20, 'x');
  ASSERT_TRUE(owner.own(
      large, [] { return true; }, 0));
  const auto answer = asking.ask("UTF8_STRING");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->bytes.size(), large.size());
  EXPECT_EQ(answer->bytes, large);
}

// A reply of any size reaches a reader let in whole, in one answer or in pieces; a reader
// not let in gets none of it, however large.
TEST_F(XwaylandPasteOwnerTest, AReplyOfAnySizeReachesOnlyAReaderLetInWhole) {
  const std::size_t limit = oneRequest();
  struct Case {
    std::string name;
    std::size_t size;
  };
  const std::vector<Case> cases = {
      {"small", 37},          {"just under one request", limit - 1},
      {"one request", limit}, {"just over one request", limit + 1},
      {"20 MB", 20u << 20},
  };
  for (const auto& c : cases) {
    const std::string reply = textOfSize(c.size);
    std::atomic<bool> letIn = true;
    ASSERT_TRUE(owner.own(
        reply, [&] { return letIn.load(); }, 0))
        << c.name;
    const auto read = xclip("UTF8_STRING");
    ASSERT_TRUE(read) << c.name;
    EXPECT_EQ(read->size(), reply.size()) << c.name;
    EXPECT_TRUE(*read == reply) << c.name << ": the bytes differ";
    letIn = false;
    EXPECT_EQ(xclip("UTF8_STRING").value_or(""), "") << c.name;
  }
}

// A reader that stops mid-way, or whose window goes, holds nothing up: the owner answers
// others meanwhile, lets the stopped one go within its bound (no piece after it), and the
// next paste is read whole.
TEST_F(XwaylandPasteOwnerTest, AReaderThatStopsMidwayIsLetGoAndTheNextPasteIsWhole) {
  const std::string reply = textOfSize(oneRequest() * 2 + 100);
  for (const bool goesAway : {false, true}) {
    const std::string row = goesAway ? "a reader whose window goes" : "a reader that stops";
    ASSERT_TRUE(owner.own(
        reply, [] { return true; }, 0))
        << row;
    auto stopping = std::make_unique<Requestor>();
    const auto first = stopping->readPieces("UTF8_STRING", 1);
    ASSERT_TRUE(first) << row;
    EXPECT_EQ(*first, reply.substr(0, first->size())) << row;
    EXPECT_LT(first->size(), reply.size()) << row;
    if (goesAway) {
      xcb_destroy_window(stopping->connection.get(), stopping->window);
      xcb_flush(stopping->connection.get());
    }
    // Another reader is answered whole while the first holds its piece.
    EXPECT_TRUE(xclip("UTF8_STRING") == reply) << row;
    if (!goesAway) {
      // Past the bound, a delete brings no more.
      std::this_thread::sleep_for(std::chrono::milliseconds(6000));
      const xcb_atom_t property = stopping->atom("LUMO_TEST_PIECES");
      stopping->drain();
      stopping->take(property);
      EXPECT_FALSE(stopping->written(property, std::chrono::milliseconds(1000)))
          << row << ": still answered past the bound";
    }
    stopping.reset();
    const std::string next = textOfSize(oneRequest() + 4096) + row;
    ASSERT_TRUE(owner.own(
        next, [] { return true; }, 0))
        << row;
    const auto whole = asking.readPieces("UTF8_STRING", std::nullopt);
    ASSERT_TRUE(whole) << row;
    EXPECT_TRUE(*whole == next) << row << ": the next paste differs";
  }
}

// Once the paste is over, the person's copy is what the X clipboard holds: every format byte
// for byte, to any client (the bridge, here this process, too), the reply never again; until
// the person's copy is no longer theirs, or another owner takes the X clipboard, which is
// never taken back.
TEST_F(XwaylandPasteOwnerTest, AfterThePasteServesThePersonsCopyToAnyoneUntilTaken) {
  std::string picture = textOfSize(oneRequest() + 4096);
  for (std::size_t i = 0; i < picture.size(); i += 997) picture[i] = '\0';
  const std::string text = "person's copy \u2014 caf\u00e9";
  struct Row {
    const char* name;
    ClipboardContents copy;
    // What a reader asks for and what it gets; none: refused.
    std::vector<std::pair<std::string, std::optional<std::string>>> reads;
  };
  const std::vector<Row> rows = {
      {"text as a Wayland program copies it",
       {{"text/plain;charset=utf-8", text}, {"text/plain", text}, {"UTF8_STRING", text}},
       {{"UTF8_STRING", text}, {"TEXT", text}, {"text/plain", text}, {"image/png", std::nullopt}}},
      {"text with its HTML",
       {{"text/html", "<b>caf\u00e9</b>"}, {"text/plain;charset=utf-8", text}},
       {{"UTF8_STRING", text}, {"text/html", "<b>caf\u00e9</b>"}}},
      {"an image larger than one request, alone",
       {{"image/png", picture}},
       {{"image/png", picture}, {"UTF8_STRING", std::nullopt}}},
      {"an empty clipboard", {}, {{"UTF8_STRING", std::nullopt}}},
  };
  for (const auto& row : rows) {
    {
      const std::lock_guard lock(mutex);
      readers.clear();
    }
    ASSERT_TRUE(owner.own("the reply", toThisProcess(), static_cast<int>(::getpid()))) << row.name;
    owner.servePersonsCopy(row.copy);
    const auto listed = xclip("TARGETS");
    ASSERT_TRUE(listed) << row.name;
    for (const auto& [target, bytes] : row.reads) {
      EXPECT_EQ(listed->find(target + "\n") != std::string::npos, bytes.has_value())
          << row.name << ": " << target << " in " << *listed;
      const auto read = xclip(target);
      EXPECT_EQ(read.value_or("").size(), bytes.value_or("").size()) << row.name << ": " << target;
      EXPECT_TRUE(read.value_or("") == bytes.value_or("")) << row.name << ": " << target;
      // The bridge asks for itself, and is served alike.
      if (!bytes || bytes->size() > 4096) continue;
      const auto asked = asking.ask(target);
      EXPECT_TRUE(asked && asked->bytes == *bytes) << row.name << ": the bridge, " << target;
    }
    const std::lock_guard lock(mutex);
    EXPECT_TRUE(readers.empty()) << row.name << ": the reply's gate was asked after the paste";
  }

  // The person copies elsewhere: what was theirs is served no more, and the X clipboard is
  // let go for the bridge to offer the new copy.
  owner.servePersonsCopy({{"text/plain;charset=utf-8", text}});
  ASSERT_EQ(xclip("UTF8_STRING"), text);
  owner.dropPersonsCopy();
  EXPECT_EQ(xclip("UTF8_STRING").value_or(""), "");
  EXPECT_FALSE(owner.owns());
  ASSERT_TRUE(owner.own("the reply", toThisProcess(), static_cast<int>(::getpid())));

  // Another X client takes it: ours ends, and a later copy put back does not take it again.
  owner.servePersonsCopy({{"text/plain;charset=utf-8", text}});
  Requestor other;
  other.takeClipboard();
  ASSERT_TRUE(letGo());
  owner.servePersonsCopy({{"text/plain;charset=utf-8", text}});
  usleep(100000);
  EXPECT_FALSE(owner.owns());
  Reply<xcb_get_selection_owner_reply_t> now(
      xcb_get_selection_owner_reply(
          other.connection.get(),
          xcb_get_selection_owner(other.connection.get(), other.atom("CLIPBOARD")), nullptr),
      &std::free);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->owner, other.window);
}

}  // namespace
}  // namespace lumo
