#include "kit/shell/CommandLine.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(CommandLine, KnownArgumentsRunAndEverythingElseIsRefused) {
  using A = CommandLine::Action;
  struct Case {
    std::vector<std::string> arguments;
    A action;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{}, A::run, ""},
      {{"--summon"}, A::summon, ""},
      {{"--summon", "--summon"}, A::summon, ""},
      {{"--help"}, A::help, ""},
      {{"-h"}, A::help, ""},
      {{"--summon", "--help"}, A::help, ""},
      {{"--version"}, A::version, ""},
      {{"--version", "--help"}, A::help, ""},
      {{"review"}, A::refuse, "unknown command 'review'"},
      {{"week", "--json"}, A::refuse, "unknown command 'week'"},
      {{"--summon", "--quiet"}, A::refuse, "unknown option '--quiet'"},
      {{"--help", "-x"}, A::refuse, "unknown option '-x'"},
      {{""}, A::refuse, "unknown command ''"},
  };
  for (const auto& c : cases) {
    const auto line = CommandLine::parse(c.arguments);
    std::string joined;
    for (const auto& a : c.arguments) joined += a + " ";
    EXPECT_EQ(line.action, c.action) << joined;
    EXPECT_EQ(line.error, c.error) << joined;
  }
}

TEST(CommandLine, TheUsageNamesEveryArgumentItTakes) {
  const std::string usage = CommandLine::usage();
  for (const char* name : {"--summon", "--help", "--version"})
    EXPECT_NE(usage.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace lumo
