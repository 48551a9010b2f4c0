#pragma once
#include <filesystem>
#include <system_error>

#include "kit/perception/DayJournal.hpp"

// A fresh copy of a template workspace for one run of a forget: the run erases what it
// names, so each iteration starts from the same files. The journal's day cache is keyed by
// path and would answer from the run before.
inline std::filesystem::path freshCopy(const std::filesystem::path& from,
                                       const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::remove_all(to, ec);
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
  lumo::DayJournal::clearDayCache();
  return to;
}
