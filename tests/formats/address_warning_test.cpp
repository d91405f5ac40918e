// Formats whose address field is narrower than the record address cut the
// address, and say so once for each section whose data are cut.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "formats/record_harness.h"
#include "support/test_run.h"

namespace {

struct warning_case {
  const char* name;
  lane_setup setup;
  uint32_t first_fit;   // lowest address the field cannot hold
  const char* message;  // with %08lx for the address
};

// GoogleTest finds this overload through the namespace of warning_case and prints the name in
// failures instead of the raw bytes of the struct.
void PrintTo(const warning_case& c, std::ostream* os) { *os << c.name; }

// Four hex digits reach 0xFFFF and six reach 0xFFFFFF, so the first address to be cut is 0x10000
// or 0x1000000.
const std::vector<warning_case> WARNING_CASES = {
    {"s1",
     {FMT_MOTOROLA_S1, 1},
     0x10000,
     "address 0x%08lx exceeds 4 digits - truncated (use -m or -m2)"},
    {"s2",
     {FMT_MOTOROLA_S2, 1},
     0x1000000,
     "address 0x%08lx exceeds 6 digits - truncated (use -m3)"},
    {"motorola_row",
     {FMT_MOTOROLA, 1},
     0x1000000,
     "address 0x%08lx exceeds 6 digits - truncated (use -m3)"},
    {"tagged", {FMT_TAGGED, 2}, 0x10000, "address 0x%08lx exceeds 4 digits - truncated"},
};

std::string message_for(const char* format, uint32_t addr) {
  char text[128];
  // %08lx takes an unsigned long, whose size may differ from uint32_t, hence the cast.
  std::snprintf(text, sizeof text, format, static_cast<unsigned long>(addr));
  return text;
}

// A newline at the end adds no empty line and empty text gives no lines, so the size of the result
// is the number of messages.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class AddressWarning : public testing::TestWithParam<warning_case> {};

TEST_P(AddressWarning, OncePerSectionWithTheFullAddress) {
  const warning_case& c = GetParam();
  // The two specs have equal contents; only their addresses tell the sections apart.
  section_spec text{}, data{};
  uint32_t high = c.first_fit;
  std::vector<data_run> runs = {
      {c.first_fit - 2, {0x11, 0x22}, true, &text},  // fits: no word
      {high, {0x33, 0x44}, true, &text},
      {high + 0x100, {0x55, 0x66}, true, &text},  // same section: no second word
      {high + 0x200, {0x77, 0x88}, true, &data},
      {high + 0x300, {0x99, 0xAA}, true, nullptr},  // e.g. fill between sections
      {high + 0x400, {0xBB, 0xCC}, true, nullptr},
  };
  testing::internal::CaptureStderr();
  write_records(c.setup, runs);
  std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStderr());
  // Five runs are cut but three warn: the first of text, the first of data and the first without a
  // section, which counts as a section of its own.
  std::vector<uint32_t> warned = {high, high + 0x200, high + 0x300};
  // Has to be an ASSERT, as the loop below indexes lines by the size of warned.
  ASSERT_EQ(lines.size(), warned.size());
  for (size_t i = 0; i < warned.size(); ++i) {
    EXPECT_EQ(lines[i], ">> WARNING: " + message_for(c.message, warned[i]));
  }
  EXPECT_EQ(current_run().max_severity, SEV_WARNING);
}

INSTANTIATE_TEST_SUITE_P(Formats, AddressWarning, testing::ValuesIn(WARNING_CASES),
                         [](const testing::TestParamInfo<warning_case>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, and they must be unique.
                           return std::string(info.param.name);
                         });

TEST(AddressWarning, NoneWhereTheFieldHoldsEveryAddress) {
  for (int format : {FMT_MOTOROLA_S3, FMT_INTEL, FMT_TEKTRONIX, FMT_ASCII_HEX, FMT_DEBUG}) {
    section_spec text{};
    testing::internal::CaptureStderr();
    // 0xFFFFFFF0 needs all eight hex digits.
    write_records({format, 1}, {{0xFFFFFFF0, {0x12, 0x34}, true, &text}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << format_table[format].name;
  }
}

}  // namespace
