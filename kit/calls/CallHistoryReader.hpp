#pragma once
#include <string>
#include <vector>

#include "kit/calls/CallRecord.hpp"

namespace lumo {

// Read access to the stored calls (the workspace's call history), for the cards that show
// or reopen them. The history store implements it; until a call is recorded there is
// nothing to read.
class CallHistoryReader {
 public:
  virtual ~CallHistoryReader() = default;
  // Every decodable stored call, newest first; empty when there are none.
  virtual std::vector<CallRecord> list() const = 0;
  // Whether a call file of that name is on record; false for "" or a name with a "/".
  virtual bool hasRecord(const std::string& fileName) const = 0;
};

// A history with no calls in it.
class NoCallHistory final : public CallHistoryReader {
 public:
  std::vector<CallRecord> list() const override { return {}; }
  bool hasRecord(const std::string&) const override { return false; }
};

}  // namespace lumo
