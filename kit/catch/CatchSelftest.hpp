#pragma once

namespace lumo {

// The catch's fixed suite of checks over money, the CSV loader, the engine, draft
// assembly, the sheet scanner and grid rebuild, retry delays, the call meter and fix
// safety, for a command-line host. With `verbose`, each failure writes "  ✗ <name>" to
// standard error; nothing else is written. The meter's two files live in a private
// temporary folder that is removed at the end.
struct CatchSelftest {
  struct Result {
    int passed = 0;
    int total = 0;
    bool operator==(const Result&) const = default;
  };
  static Result run(bool verbose);
};

}  // namespace lumo
