// Why an offset line is no number, in the words that tarnwick-check shows.

#include "companions/check/number_reasons.h"

#include <gtest/gtest.h>

#include <string>

#include "patchlist/int64_field.h"
#include "tests/support/row_names.h"

namespace tarnwick::companions {
namespace {

// An offset line and the words expected for it; an empty reason is expected where the words name
// no cause.
struct ReasonRow {
  const char* name;
  std::string text;
  std::string reason;
};

using tarnwick::test_support::PrintTo;

class ReasonRows : public testing::TestWithParam<ReasonRow> {};

// Each text is first confirmed as refused by NumberOrNone, so the reasons are checked only for
// lines that the parse rejects.
TEST_P(ReasonRows, NameWhatTheRunRefuses) {
  const ReasonRow& row = GetParam();
  EXPECT_FALSE(NumberOrNone(row.text).has_value());
  EXPECT_EQ(WhyNotANumber(row.text), row.reason);
}

// A tab before the number is named even among spaces, while spaces alone before it are not ("  42
// " gives only the blank after). The two range rows are one past each end of int64. Letters, a
// name, or a blank after the sign get an empty reason.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReasonRows,
    testing::Values(ReasonRow{"Empty", "", "the line is empty"},
                    ReasonRow{"OnlyBlanks", " \t ", "the line holds only blanks"},
                    ReasonRow{"SpaceAfter", "42 ", "a blank after the number"},
                    ReasonRow{"TabAfter", "0x2A\t", "a blank after the number"},
                    ReasonRow{"SpacesBeforeAndAfter", "  42 ", "a blank after the number"},
                    ReasonRow{"TabBefore", "\t42", "a tab before the number"},
                    ReasonRow{"TabAmongSpacesBefore", "  \t 42", "a tab before the number"},
                    ReasonRow{"TabBeforeAndBlankAfter", "\t42 ",
                              "a tab before the number and a blank after it"},
                    ReasonRow{"TooLarge", "9223372036854775808", "outside the signed 64-bit range"},
                    ReasonRow{"TooSmall", "-9223372036854775809",
                              "outside the signed 64-bit range"},
                    ReasonRow{"AName", "fix.bin", ""}, ReasonRow{"TrailingLetters", "12a", ""},
                    ReasonRow{"BlankAfterTheSign", "- 12", ""}),
    tarnwick::test_support::RowName());

}  // namespace
}  // namespace tarnwick::companions
