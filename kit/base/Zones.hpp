#pragma once
#include <unicode/calendar.h>
#include <unicode/timezone.h>
#include <memory>
#include <string>
#include "kit/base/Time.hpp"

namespace lumo::zones {

// The time zone named by an IANA id; "" is the process's own zone as TZ says now (read
// afresh, not ICU's cached default). An unknown id reads as UTC.
std::unique_ptr<icu::TimeZone> named(const std::string& id);

// A Gregorian calendar in that zone; nullptr only when ICU cannot make one.
std::unique_ptr<icu::Calendar> gregorian(const std::string& zoneId);

UDate toUDate(TimePoint t);
TimePoint fromUDate(UDate d);

}  // namespace lumo::zones
