// Whole runs of the program on COFF files: every header and data byte order
// gives the same output, and broken files end with their exact message and
// exit status.
#include <gtest/gtest.h>

#include <functional>

#include "support/coff_writer.h"
#include "support/run_program.h"
#include "support/srec_reader.h"

namespace {

// .text on page 0 and .data on page 1: each lands in its own default range,
// the low bytes of its words in one file and the high bytes in the other.
coff_image two_pages(int version, bool big_headers, bool big_data) {
  coff_image image;
  image.version = version;
  image.big_endian_headers = big_headers;
  image.big_endian_data = big_data;
  image.sections.push_back(
      {.name = ".text", .load_addr = 0x80, .words = {0x1122, 0x3344, 0x5566, 0x7788}});
  image.sections.push_back({.name = ".data", .load_addr = 0x10, .page = 1, .words = {0xA1B2}});
  image.symbols.push_back({.name = "_c_int00", .value = 0x80});
  return image;
}

// The bytes srec_cat, an independent reader, finds in a file of ours.
byte_map read_back_file(const temp_dir& dir, const std::string& name) {
  byte_map bytes;
  std::string output;
  EXPECT_TRUE(read_back((dir / name).string(), "-Tektronix_Extended", bytes, output))
      << name << "\n"
      << output;
  return bytes;
}

TEST(CoffRun, EveryVersionAndByteOrderGivesTheSameBytes) {
  for (int version = 0; version <= 2; ++version) {
    for (bool big_headers : {false, true}) {
      for (bool big_data : {false, true}) {
        SCOPED_TRACE(testing::Message() << "version " << version << " headers " << big_headers
                                        << " data " << big_data);
        temp_dir dir;
        dir.write("prog.out", two_pages(version, big_headers, big_data).build());
        // Both data orders produce the same file contents: the word order is
        // forced, so only the reading of the words can differ.
        run_result result = run_coffhex(dir, {"-q", "-order", "LS", "prog.out"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read_back_file(dir, "prog.x00"),
                  (byte_map{{0x80, 0x22}, {0x81, 0x44}, {0x82, 0x66}, {0x83, 0x88}}));
        EXPECT_EQ(read_back_file(dir, "prog.x01"),
                  (byte_map{{0x80, 0x11}, {0x81, 0x33}, {0x82, 0x55}, {0x83, 0x77}}));
        EXPECT_EQ(read_back_file(dir, "prog.x10"), (byte_map{{0x10, 0xB2}}));
        EXPECT_EQ(read_back_file(dir, "prog.x11"), (byte_map{{0x10, 0xA1}}));
      }
    }
  }
}

struct broken_file_case {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
  int status;
  const char* err;
};

coff_image cut_after(coff_image image, std::function<uint32_t(const coff_layout&)> where) {
  coff_layout layout;
  image.build(&layout);
  image.truncate_to = where(layout);
  return image;
}

const broken_file_case broken_files[] = {
    {"RawDataTruncated",
     [] {
       coff_image image = two_pages(2, false, false);
       image.symbols.clear();  // they would come after the cut
       return cut_after(image, [](const coff_layout& l) { return l.data_offsets[0] + 3; }).build();
     },
     1, ">> error reading COFF file\n"},
    {"SectionHeadersTruncated",
     [] {
       return cut_after(two_pages(1, true, false),
                        [](const coff_layout& l) { return l.section_headers_offset + 50; })
           .build();
     },
     1, ">> error reading COFF file\n"},
    {"WrongTarget",
     [] {
       coff_image image = two_pages(2, false, false);
       image.target_id = 0x0099;
       return image.build();
     },
     1, ">> COFF file has wrong magic number\n"},
    {"StringTableLengthAllOnes",
     [] {
       coff_image image = two_pages(2, false, false);
       image.string_table_length_override = 0xFFFFFFFFu;
       return image.build();
     },
     1, ">> error reading COFF file\n"},
    {"SymbolTableTruncated",
     [] {
       coff_image image = two_pages(2, false, false);
       image.symbols.push_back({.name = "second"});
       image.omit_string_table = true;
       return cut_after(image, [](const coff_layout& l) { return l.symtab_offset + 30; }).build();
     },
     1, ">> symbol read error\n"},
    {"NsectionsMax",
     [] {
       coff_image image = two_pages(2, false, false);
       image.nsections_override = 65535;
       return image.build();
     },
     1, ">> error reading COFF file\n"},
    {"SectionNameWithoutStringTable",
     [] {
       coff_image image = two_pages(2, false, false);
       image.sections[0].name = ".text_in_the_string_table";
       image.symbols.clear();
       return image.build();
     },
     255, "error reading COFF file - corrupted section header"},
};

class broken_file : public testing::TestWithParam<broken_file_case> {};

TEST_P(broken_file, EndsWithItsMessageAndStatus) {
  temp_dir dir;
  dir.write("prog.out", GetParam().make());
  run_result result = run_coffhex(dir, {"-q", "prog.out"});
  EXPECT_EQ(result.status, GetParam().status);
  EXPECT_EQ(result.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(CoffRun, broken_file, testing::ValuesIn(broken_files),
                         [](const testing::TestParamInfo<broken_file_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
