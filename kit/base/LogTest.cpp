/*
 * Checks the text of log lines through a capturing sink, then the real path to standard output
 * with several threads writing at once. The captures restore whatever sink was there before them,
 * which the nested case relies on.
 */
#include "kit/base/Log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace lumo {
namespace {

TEST(Log, FormatsAreaAndPlainLines) {
  std::vector<std::string> lines;
  {
    ScopedLogCapture capture([&](const std::string& line) { lines.push_back(line); });
    log("privacy", "sealed space, nothing captured");
    log("started");
    {
      // Declared before the capture that refers to it, so it outlives that sink. When the block
      // ends the outer sink is back, and "ended" lands in `lines`.
      std::vector<std::string> inner;
      ScopedLogCapture nested([&](const std::string& line) { inner.push_back(line); });
      log("island", "shown");
      EXPECT_EQ(inner, std::vector<std::string>{"lumo \u27EB island: shown"});
    }
    log("call", "ended");
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"lumo \u27EB privacy: sealed space, nothing captured",
                                             "lumo \u27EB started", "lumo \u27EB call: ended"}));
}

TEST(Log, ControlCharactersNeverReachTheTerminal) {
  std::vector<std::string> lines;
  ScopedLogCapture capture([&](const std::string& line) { lines.push_back(line); });
  log("distill", "space \x1B]0;owned\x07 made");
  // The length is given because a plain C string would stop at the NUL; 14 counts it as the last
  // character.
  log(std::string("bell\x07 and nul\0", 14));
  EXPECT_EQ(lines, (std::vector<std::string>{"lumo \u27EB distill: space \uFFFD]0;owned\uFFFD made",
                                             "lumo \u27EB bell\uFFFD and nul\uFFFD"}));
}

TEST(Log, WritesWholeLinesToStandardOutput) {
  // not soaked: standard output, nothing kept.
  testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value, since the loop changes it while the threads run.
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) log("area" + std::to_string(t), std::string(200, 'm'));
    });
  }
  for (auto& th : threads) th.join();
  const std::string out = testing::internal::GetCapturedStdout();
  std::size_t count = 0, start = 0;
  for (std::size_t end = out.find('\n'); end != std::string::npos; end = out.find('\n', start)) {
    const std::string line = out.substr(start, end - start);
    EXPECT_TRUE(line.starts_with("lumo \u27EB area")) << line;
    EXPECT_TRUE(line.ends_with(": " + std::string(200, 'm'))) << line;
    ++count;
    start = end + 1;
  }
  EXPECT_EQ(count, 400u);
  // Nothing may follow the last line feed, which rules out a leftover fragment.
  EXPECT_EQ(start, out.size());
}

}  // namespace
}  // namespace lumo
