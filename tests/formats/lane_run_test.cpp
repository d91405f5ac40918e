// A writer works for the run its lane names: the settings it reads, the
// state it keeps across calls and the warnings it gives all belong to that
// run, whatever run the thread has current.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "support/run_program.h"
#include "support/test_run.h"

namespace {

struct lane_run_case {
  const char* name;
  int format;
  int romwidth;
  int olength;
  uint32_t addr;
  std::vector<uint8_t> bytes;  // one data call per ROM word from addr on
  std::string file;            // the whole file written
  const char* messages;        // what the lane's run has on its standard error
};

void PrintTo(const lane_run_case& c, std::ostream* os) { *os << c.name; }

const std::vector<lane_run_case> LANE_RUN_CASES = {
    // The lane's row is S1; the current run's format S3 (no truncation).
    {"motorola_form_and_warning",
     FMT_MOTOROLA_S1,
     1,
     20,
     0x10000,
     {0x11, 0x22},
     "S00600004844521B\nS10500001122C7\nS9030000FC\n",
     ">> WARNING: address 0x00010000 exceeds 4 digits - truncated (use -m or -m2)\n"},
    {"tagged_warning",
     FMT_TAGGED,
     2,
     20,
     0x12345,
     {0xAB, 0xCD},
     "K0000COFFTOQZ92345BABCD7F9FFF" + std::string(43, ' ') + "COFFTOQZ\n:\n",
     ">> WARNING: address 0x00012345 exceeds 4 digits - truncated\n"},
    // Two words a line from the lane's run; the current run allows 20.
    {"generic_olength",
     FMT_GENERIC,
     1,
     2,
     0,
     {0x01, 0x02, 0x03},
     "ADDRESS\tDATA\n-------\t----\n0000\t01 02 \n0002\t03 \n",
     ""},
};

std::string contents_of(std::FILE* file) {
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

// A lane on a file of its own in a run of its own, set up as the engine
// opens a lane for the format's row; the run's messages go to a file.
struct own_lane {
  conversion_run owner;
  conversion& cv = owner.run();
  std::FILE* err = std::tmpfile();
  temp_dir dir;
  std::string path = (dir / "out.txt").string();
  output_lane lane{};
  const record_writer& writer;

  own_lane(int format, int romwidth, int olength) : writer(format_table[format].writer) {
    cv.settings.format = format;
    cv.settings.olength = olength;
    cv.io.err = err;
    lane.cur = lane.line;
    lane.rom_width = romwidth;
    lane.variant = writer.variant;
    lane.cv = &cv;
  }
  ~own_lane() {
    if (err != nullptr) std::fclose(err);
  }
  bool open() {
    return err != nullptr && lane.stream.open(path.c_str(), cv.formats->first_open_stream);
  }
};

class LaneRun : public testing::TestWithParam<lane_run_case> {};

TEST_P(LaneRun, WriterTakesSettingsStateAndMessagesFromTheLanesRun) {
  const lane_run_case& c = GetParam();
  start_test_run();
  conversion& current = current_run();
  current.settings.format = FMT_MOTOROLA_S3;
  current.settings.olength = 20;

  own_lane own(c.format, c.romwidth, c.olength);
  conversion& cv = own.cv;
  output_lane& lane = own.lane;
  const record_writer& writer = own.writer;
  ASSERT_TRUE(own.open());
  EXPECT_EQ(cv.formats->first_open_stream, &lane.stream);
  EXPECT_EQ(current.formats->first_open_stream, nullptr);

  testing::internal::CaptureStderr();
  writer.rec_open(lane);
  writer.rec_start(lane, c.addr);
  uint32_t rom_addr = c.addr;
  for (size_t i = 0; i < c.bytes.size(); i += c.romwidth, ++rom_addr)
    writer.rec_data(lane, c.bytes.data() + i, c.romwidth, rom_addr);
  writer.rec_close(lane);
  EXPECT_TRUE(lane.stream.close());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  EXPECT_EQ(read_file(own.path), c.file);
  EXPECT_EQ(contents_of(own.err), c.messages);
  EXPECT_EQ(cv.max_severity, *c.messages != '\0' ? SEV_WARNING : 0);
  EXPECT_EQ(current.max_severity, 0);
  EXPECT_EQ(cv.formats->first_open_stream, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Formats, LaneRun, testing::ValuesIn(LANE_RUN_CASES),
                         [](const testing::TestParamInfo<lane_run_case>& info) {
                           return std::string(info.param.name);
                         });

// A writer tells the engine whether it took the words: a ROM word too wide
// for any record of the format is refused (the conversion ends with the
// message) and the call says so, word by word and as a run alike; the
// formats that split words between fields take any width.
TEST(RowWriter, SaysWhetherItTookTheWords) {
  struct refusal_case {
    int format;
    bool refuses_wide_words;
  };
  const refusal_case cases[] = {
      {FMT_DEBUG, true},   {FMT_INTEL, true},   {FMT_MOTOROLA_S3, true}, {FMT_TEKTRONIX, true},
      {FMT_GENERIC, true}, {FMT_TAGGED, false}, {FMT_ASCII_HEX, false},  {FMT_BINARY, false}};
  std::vector<uint8_t> wide(2 * 64);
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<uint8_t>(0x12 + 3 * i);
  for (const refusal_case& c : cases) {
    for (bool as_run : {false, true}) {
      SCOPED_TRACE(std::string(format_table[c.format].name) + (as_run ? " run" : " word"));
      own_lane own(c.format, 64, 20);
      output_lane& lane = own.lane;
      const record_writer& writer = own.writer;
      ASSERT_TRUE(own.open());
      writer.rec_open(lane);
      // A word of the width every format takes, then two of 64 bytes.
      EXPECT_TRUE(writer.rec_data(lane, wide.data(), 2, 0x100));
      const lane_run run{wide.data(), 64, 64, 2, 0x101, 1};
      const bool took =
          as_run ? writer.rec_run(lane, run) : writer.rec_data(lane, wide.data(), 64, 0x101);
      EXPECT_EQ(took, !c.refuses_wide_words);
      EXPECT_EQ(run_stopped(own.cv), c.refuses_wide_words);
      (void)lane.stream.close();
    }
  }
}

}  // namespace
