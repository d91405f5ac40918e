// Output lanes: which file gets which part of a memory word, where records
// start and what address they carry, and how the files end.
#include "engine/engine_fixture.h"
#include "support/stop_capture.h"
#include "support/test_run.h"

namespace {

using calls_t = std::vector<std::string>;

class lanes_test : public engine_test {
 protected:
  void SetUp() override {
    engine_test::SetUp();
    add_section({.load_addr = 0x80, .size = 16});
    seal_sections();
    placing.owner = specs[0];
  }
};

TEST_F(lanes_test, FirstFileHoldsTheLeastSignificantByteInEitherOrder) {
  for (int order : {ORDER_LS, ORDER_MS}) {
    restart();
    current_run().settings.order = order;
    current_run().settings.format = FMT_DEBUG;
    add_range({.name = order == ORDER_LS ? "LS" : "MS", .memwidth = 2, .romwidth = 1});
    place(0x80, "3412");  // the word 0x1234 of a little-endian file
    EXPECT_TRUE(close_lanes(current_run()));
    const std::string name = order == ORDER_LS ? "LS" : "MS";
    EXPECT_EQ(file(name + ".0"),
              "*** FILE HEADER ***\nADDR:00000080: DATA:34 :END:\n"
              "*** FILE FOOTER ***\n")
        << name;
    EXPECT_EQ(file(name + ".1"),
              "*** FILE HEADER ***\nADDR:00000080: DATA:12 :END:\n"
              "*** FILE FOOTER ***\n")
        << name;
  }
}

TEST_F(lanes_test, UnderMsTheLastLaneIsOpenedFirst) {
  current_run().settings.order = ORDER_MS;
  add_range({.memwidth = 4, .romwidth = 1});
  record_writer_calls();
  // The 16-bit data 0x3344 and 0x1122 share one 32-bit memory word; under
  // MS the one at the lower address is its more significant half, so the
  // word is 0x33441122 and the first file (lane 3) takes its low byte 22.
  place(0x80, "44332211");
  EXPECT_EQ(calls, (calls_t{"3 open", "2 open", "1 open", "0 open", "0 start@0080", "1 start@0080",
                            "2 start@0080", "3 start@0080", "0 data@0080:33", "1 data@0080:44",
                            "2 data@0080:11", "3 data@0080:22"}));
}

struct record_case {
  const char* what;
  int32_t memwidth, romwidth;
  bool zero, byte;
  calls_t expected;
};

// Two words at 0x80, then one after a hole at 0x90 (for -zero, which never
// sees a hole, right after them).
TEST_F(lanes_test, RecordsStartAtJumpsWithTheirAddress) {
  const record_case cases[] = {
      {"a jump starts a record in every file",
       2,
       2,
       false,
       false,
       {"0 open", "0 start@0080", "0 data@0080:1111", "0 data@0081:2222", "0 start@0090",
        "0 data@0090:3333"}},
      {"-zero counts from 0 without jumps",
       2,
       2,
       true,
       false,
       {"0 open", "0 data@0000:1111", "0 data@0001:2222", "0 data@0002:3333"}},
      {"-byte with 16-bit ROMs: byte addresses",
       2,
       2,
       false,
       true,
       {"0 open", "0 start@0100", "0 data@0100:1111", "0 data@0102:2222", "0 start@0120",
        "0 data@0120:3333"}},
      // An 8-bit ROM of a 16-bit memory holds one byte of every word: its own
      // byte addresses run one a word, also after a jump.
      {"-byte with 8-bit ROMs of 16-bit memory",
       2,
       1,
       false,
       true,
       {"0 open", "1 open", "0 start@0080", "1 start@0080", "0 data@0080:11", "1 data@0080:11",
        "0 data@0081:22", "1 data@0081:22", "0 start@0090", "1 start@0090", "0 data@0090:33",
        "1 data@0090:33"}},
      {"8-bit ROMs of 16-bit memory",
       2,
       1,
       false,
       false,
       {"0 open", "1 open", "0 start@0080", "1 start@0080", "0 data@0080:11", "1 data@0080:11",
        "0 data@0081:22", "1 data@0081:22", "0 start@0090", "1 start@0090", "0 data@0090:33",
        "1 data@0090:33"}},
  };
  for (const record_case& c : cases) {
    restart();
    record_writer_calls();
    current_run().settings.zero = c.zero;
    current_run().settings.image = c.zero;
    current_run().settings.byte = c.byte;
    add_range({.origin = c.zero ? 0x80u : 0u, .memwidth = c.memwidth, .romwidth = c.romwidth});
    place(0x80, "11112222");
    if (c.zero) {
      place(0x82, "3333");
    } else {
      place(0x90, "3333");
    }
    EXPECT_EQ(calls, c.expected) << c.what;
  }
}

TEST_F(lanes_test, RomWiderThanMemoryPacksConsecutiveBytes) {
  for (bool byte : {false, true}) {
    restart();
    record_writer_calls();
    current_run().settings.order = ORDER_MS;
    current_run().settings.byte = byte;
    add_range({.memwidth = 1, .romwidth = 2});
    specs[0]->datawidth = 1;
    // Six memory bytes at 0x10, then one at 0x20: each ROM word holds two
    // consecutive bytes and takes two addresses, also as byte addresses.
    place(0x10, "112233445566");
    place(0x20, "77");
    EXPECT_EQ(calls, (calls_t{"0 open", "0 start@0010", "0 data@0010:1122", "0 data@0012:3344",
                              "0 data@0014:5566", "0 start@0020", "0 data@0020:77"}))
        << "-byte " << byte;
    EXPECT_EQ(at().next_addr, 0x21u);
  }
}

TEST_F(lanes_test, ClosingEndsPendingRecordsThenClosesEveryFile) {
  add_range({.memwidth = 2, .romwidth = 1});
  record_writer_calls();
  place(0x80, "3412");
  calls.clear();
  EXPECT_TRUE(close_lanes(current_run()));
  EXPECT_EQ(calls, (calls_t{"0 end", "1 end", "0 close", "1 close"}));
  EXPECT_FALSE(at().files_open);
  // Nothing pending: no record is ended.
  calls.clear();
  EXPECT_TRUE(end_records(current_run()));
  EXPECT_TRUE(calls.empty());
}

// A device that refuses the data must not give a finished file: the error
// names the file and the run's status becomes 1.
using lanes_death = lanes_test;

TEST_F(lanes_death, WriteFailureAtCloseEndsTheRun) {
  current_run().settings.format = FMT_DEBUG;
  memory_range& range = add_range({.memwidth = 2, .romwidth = 2});
  range.files->name = const_cast<char*>("/dev/full");
  place(0x80, "3412");
  EXPECT_STOP((void)close_lanes(current_run()), 1,
              "^>> error writing output file /dev/full \\(No space left on device\\)\n$");
}

TEST_F(lanes_death, UnopenableFileEndsTheRun) {
  memory_range& range = add_range({.memwidth = 2, .romwidth = 2});
  range.files->name = const_cast<char*>("/nonexistent/dir/out.x0");
  EXPECT_STOP(
      place(0x80, "3412"), 1,
      "^>> cannot open output file /nonexistent/dir/out.x0 \\(No such file or directory\\)\n$");
}

}  // namespace
