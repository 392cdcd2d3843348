// The uncaught-failure report: its exact text. What happens to held output around it is in
// tests/app/failure_report_posix_test.cpp.

#include "app/failure_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "tests/support/row_names.h"

namespace tarnwick {
namespace {

// One expected report: kind, module, offset and message are passed to FormatFailureReport, and the
// result must equal report byte for byte; name only labels the row.
struct ReportRow {
  const char* name;
  std::string kind;
  std::string module;
  uint64_t offset;
  std::string message;
  std::string report;
};

// Rows show as their names in test output and in the test list.
using tarnwick::test_support::PrintTo;

class ReportRows : public ::testing::TestWithParam<ReportRow> {};

TEST_P(ReportRows, FormsTheReportByteForByte) {
  const ReportRow& row = GetParam();
  EXPECT_EQ(FormatFailureReport(row.kind, row.module, row.offset, row.message), row.report);
}

// The rows pin down the layout: "Exception <kind> in module <module> at ", then the offset as
// eight upper-case hex digits padded with zeros (0x1A2B gives 00001A2B), then a period and CRLF,
// then the message and CRLF. The message gains a period unless it is empty or its last byte
// already is one, so "end. " becomes "end. .".
INSTANTIATE_TEST_SUITE_P(
    Texts, ReportRows,
    ::testing::Values(
        ReportRow{"MessageGetsAPeriod", "IoFailure", "tarnwick", 0x1A2B, "Disk full",
                  "Exception IoFailure in module tarnwick at 00001A2B.\r\nDisk full.\r\n"},
        ReportRow{"MessageWithAPeriodGetsNoSecond", "IoFailure", "tarnwick", 0x10, "Done.",
                  "Exception IoFailure in module tarnwick at 00000010.\r\nDone.\r\n"},
        ReportRow{"EmptyMessageGetsNoPeriod", "IoFailure", "tarnwick", 0x10, "",
                  "Exception IoFailure in module tarnwick at 00000010.\r\n\r\n"},
        ReportRow{"PeriodInsideTheMessageCountsNot", "IoFailure", "tarnwick", 0x10, "a.b c",
                  "Exception IoFailure in module tarnwick at 00000010.\r\na.b c.\r\n"},
        ReportRow{"PeriodBeforeATrailingBlankCountsNot", "IoFailure", "tarnwick", 0x10, "end. ",
                  "Exception IoFailure in module tarnwick at 00000010.\r\nend. .\r\n"},
        ReportRow{"OffsetZero", "OutOfMemory", "tarnwick", 0, "Out of memory",
                  "Exception OutOfMemory in module tarnwick at 00000000.\r\nOut of memory.\r\n"},
        ReportRow{"UpperCaseDigits", "IoFailure", "Tarnwick.exe", 0xABCDEF, "I/O error 32",
                  "Exception IoFailure in module Tarnwick.exe at 00ABCDEF.\r\nI/O error 32.\r\n"},
        ReportRow{"AllEightDigitsUsed", "IoFailure", "tarnwick", 0xFEDCBA98, "I/O error 105",
                  "Exception IoFailure in module tarnwick at FEDCBA98.\r\nI/O error 105.\r\n"},
        // No code page to convert to here: bytes above 127 go out as they are.
        ReportRow{"HighBytesUnconverted", "IoFailure", "t\xe9st", 0x1, "\xe9t\xe9",
                  "Exception IoFailure in module t\xe9st at 00000001.\r\n\xe9t\xe9.\r\n"}),
    tarnwick::test_support::RowName());

// 0x123456789 needs nine hex digits, yet the report must still give exactly eight, whichever eight
// they are, because the first ".\r\n" has to start eight bytes after the head. Kind and module
// hold no period, so that find cannot stop early.
TEST(FormatFailureReport, OffsetIsAlwaysEightDigits) {
  const std::string report = FormatFailureReport("IoFailure", "m", 0x123456789ULL, "x");
  const std::string head = "Exception IoFailure in module m at ";
  ASSERT_EQ(report.substr(0, head.size()), head);
  EXPECT_EQ(report.find(".\r\n"), head.size() + 8) << report;
}

}  // namespace
}  // namespace tarnwick
