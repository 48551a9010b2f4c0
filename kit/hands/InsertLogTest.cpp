/*
 * Pins down which lines of an insert log become rows and which are dropped, with one malformed
 * line for each way of failing, and what counts as the end of a line.
 */
#include "kit/hands/InsertLog.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(InsertLog, ReadsWellFormedRowsAndSkipsEachMalformedLine) {
  const std::string text =
      "2026-07-06T09:00:00Z\tacme\tcom.apple.mail\tlocal\t42\n"
      "\n"
      "2026-07-06T09:01:00Z\tacme\tmail\tcloud\n"                       // four fields
      "2026-07-06T09:02:00Z\tacme\tmail\tcloud\t1\textra\n"             // six fields
      "2026-07-06T09:03:00Z\tacme\tmail\tcloud\t\n"                     // empty length
      "2026-07-06T09:04:00Z\tacme\tmail\tcloud\t7 \n"                   // trailing blank
      "2026-07-06T09:05:00Z\tacme\tmail\tcloud\t7.0\n"                  // decimal point
      "2026-07-06T09:06:00Z\tacme\tmail\tcloud\tNaN\n"                  // not a number
      "2026-07-06T09:07:00Z\tacme\tmail\tcloud\t+\n"                    // sign alone
      "2026-07-06T09:08:00Z\tacme\tmail\tcloud\t9223372036854775808\n"  // beyond 64 bits
      "2026-07-06T09:09:00Z\tacme\tmail\tcloud\t\u0664\u0662\n"         // non-ASCII digits
      " 2026-07-06T09:10:00Z\t be ta\t\tLocal\t+9223372036854775807\n"
      "2026-07-06T09:11:00Z\tgamma\tx\t\t-3\r\n"  // "\r" ends the number
      "2026-07-06T09:12:00Z\tdelta\tx\tlocal\t-9223372036854775808";
  // Three of the fourteen lines survive. The second of them shows that blanks around fields are
  // kept, that an empty application id is allowed, and that "Local" with a capital is not "local",
  // so degraded is false.
  const std::vector<InsertLogRow> expected = {
      {"2026-07-06T09:00:00Z", "acme", "com.apple.mail", true, 42},
      {" 2026-07-06T09:10:00Z", " be ta", "", false, INT64_MAX},
      {"2026-07-06T09:12:00Z", "delta", "x", true, INT64_MIN},
  };
  EXPECT_EQ(InsertLog::parse(text), expected);
}

TEST(InsertLog, LineEndsAndEmptyText) {
  EXPECT_TRUE(InsertLog::parse("").empty());
  EXPECT_TRUE(InsertLog::parse("\n\n").empty());
  EXPECT_EQ(InsertLog::parse("a\tb\tc\tcloud\t1").size(), 1u);
  EXPECT_EQ(InsertLog::parse("a\tb\tc\tcloud\t1\n").size(), 1u);
  // A lone "\r" does not end a line, so this is one line of nine fields, the fifth being "1\ra",
  // and it is dropped whole.
  EXPECT_EQ(InsertLog::parse("a\tb\tc\tcloud\t1\ra\tb\tc\tcloud\t2\n").size(), 0u);
}

}  // namespace
}  // namespace lumo
