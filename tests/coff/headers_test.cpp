// File header, optional header and section headers of every version and
// byte order, and the broken files the header reader must refuse.
#include <cstring>
#include <functional>

#include "coff/loader_fixture.h"
#include "driver/output_files.h"
#include "support/run_program.h"
#include "support/stop_capture.h"
#include "support/test_run.h"

namespace {

// One section that shows each header field landing in the right place:
// values whose bytes all differ, so a wrong order or offset shows.
coff_image one_section_image(int version, bool big_headers, bool big_data) {
  coff_image image;
  image.version = version;
  image.big_endian_headers = big_headers;
  image.big_endian_data = big_data;
  // The entry needs more than 16 bits, so a reader that keeps only the low half would yield 0x2345
  // and fail.
  image.entry = 0x00012345;
  image.sections.push_back({.name = ".text",
                            .load_addr = 0x00102030,
                            .phys_addr = 0x00405060,
                            .page = 1,
                            .flags = 0x0020,
                            .words = {0xA1B2, 0xC3D4}});
  return image;
}

// Header order and data order are separate flags because the loader must not derive one from the
// other; a file may have big-endian headers and little-endian data, or the reverse.
struct order_case {
  int version;
  bool big_headers;
  bool big_data;
};

class header_orders : public loader_test, public ::testing::WithParamInterface<order_case> {};

TEST_P(header_orders, ReadsEveryFieldInBothIndependentByteOrders) {
  const order_case& c = GetParam();
  coff_image image = one_section_image(c.version, c.big_headers, c.big_data);
  ASSERT_TRUE(load(image)) << "load error " << current_run().coff->load_error;
  EXPECT_EQ(current_run().coff->swapped, c.big_headers);
  EXPECT_EQ(current_run().coff->big_endian, c.big_data);
  // The version ID is 0xC0 plus the version number, so the three versions give 0xC0, 0xC1 and
  // 0xC2.
  EXPECT_EQ(current_run().coff->coff_version, 0xC0 + c.version);
  EXPECT_EQ(current_run().coff->entry_point, 0x00012345u);
  ASSERT_EQ(current_run().coff->nsections, 1);
  const section_header& s = current_run().coff->section_table[0];
  EXPECT_STREQ(s.name, ".text");
  EXPECT_EQ(s.load_addr, 0x00102030u);
  EXPECT_EQ(s.phys_addr, 0x00405060u);
  // The size counts 16-bit words, so two words are expected here although the piece below carries
  // four bytes.
  EXPECT_EQ(s.size, 2u);
  EXPECT_EQ(s.page, 1);
  EXPECT_EQ(s.flags, 0x0020u);
  // The raw bytes go to the engine exactly as stored.
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].address, 0x00102030u);
  EXPECT_EQ(pieces[0].page, 1);
  // Only the data order matters for these bytes: big-endian data gives A1 B2 C3 D4 and
  // little-endian data B2 A1 D4 C3, whatever the order of the headers.
  EXPECT_EQ(pieces[0].bytes, words_to_bytes({0xA1B2, 0xC3D4}, c.big_data));
}

// Builds the full product, 3 versions times 2 header orders times 2 data orders, which makes 12
// cases.
std::vector<order_case> all_orders() {
  std::vector<order_case> cases;
  for (int version = 0; version <= 2; ++version) {
    for (bool big_headers : {false, true}) {
      for (bool big_data : {false, true}) cases.push_back({version, big_headers, big_data});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Version, header_orders, ::testing::ValuesIn(all_orders()),
                         [](const ::testing::TestParamInfo<order_case>& info) {
                           // Test names must be unique and may hold only letters, digits and
                           // underscores; version 1 with big-endian headers and little-endian data
                           // becomes 1_headersBE_dataLE.
                           std::string name = std::to_string(info.param.version);
                           name += info.param.big_headers ? "_headersBE" : "_headersLE";
                           name += info.param.big_data ? "_dataBE" : "_dataLE";
                           return name;
                         });

// One row of the table of good and broken files. The row supplies raw bytes instead of a
// coff_image, so that it can also describe files cut off in the middle, and it builds them only
// when its test runs. The name becomes part of the test name, so it must be unique and free of
// spaces.
struct header_case {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
  int load_error;  // 0: the headers are read
  uint32_t entry;  // entry_point afterwards, when read
  int nsections;   // when read
};

// Sizes other than 28 are used here with an image whose entry is 0x12345, yet the rows expect
// entry 0 and one section: the reader must ignore the contents but still step over exactly the
// stated number of bytes to find the section header.
std::vector<uint8_t> with_opthdr(uint16_t size) {
  coff_image image = one_section_image(2, false, false);
  image.opthdr_size = size;
  return image.build();
}

// Usually cuts the file: 22 + 28 + 47 leaves a version 2 section header of 48 bytes one byte
// short, and 22 + 28 + 39 does the same to the 40-byte header of version 1. If n exceeds the built
// size, resize appends zero bytes instead.
std::vector<uint8_t> first_bytes(coff_image image, size_t n) {
  std::vector<uint8_t> bytes = image.build();
  bytes.resize(n);
  return bytes;
}

const header_case header_cases[] = {
    {"Version0Id0098NoTargetCheck",
     [] {
       coff_image image = one_section_image(0, false, false);
       // 0x0098 stands where the version ID 0x00C0 would be, and the file must still be read with
       // the version 0 layout.
       image.version_id_override = 0x0098;
       return image.build();
     },
     0, 0x12345, 1},
    {"Version0Id0098Swapped",
     [] {
       coff_image image = one_section_image(0, true, false);
       image.version_id_override = 0x0098;
       return image.build();
     },
     0, 0x12345, 1},
    {"Version0IgnoresTargetField",
     [] {
       // The two bytes behind a version 0 header are the optional header's
       // magic, never a target ID.
       coff_image image = one_section_image(0, false, false);
       image.target_id = 0x1234;
       return image.build();
     },
     0, 0x12345, 1},
    {"WrongMagic",
     [] {
       coff_image image = one_section_image(2, false, false);
       // One above 0x00C2, the highest version ID that is accepted.
       image.version_id_override = 0x00C3;
       return image.build();
     },
     LOAD_ERR_MAGIC, 0, 0},
    {"WrongMagicSwapped",
     [] {
       coff_image image = one_section_image(2, true, false);
       // Stored most significant byte first, this gives the bytes C2 00, just how a little-endian
       // version 2 file starts. The target ID behind it is still stored as 00 98, which reads as
       // 0x9800 in little-endian order and so does not match.
       image.version_id_override = 0xC200;  // reads as 0x00C2 unswapped: not this one
       return image.build();
     },
     LOAD_ERR_MAGIC, 0, 0},
    {"Version2WrongTarget",
     [] {
       coff_image image = one_section_image(2, false, false);
       image.target_id = 0x0099;
       return image.build();
     },
     LOAD_ERR_MAGIC, 0, 0},
    {"Version1WrongTargetSwapped",
     [] {
       coff_image image = one_section_image(1, true, false);
       // The bytes 98 00 would pass for the right ID if read without swapping, so the target must
       // be compared in the same byte order as the rest of the header.
       image.target_id = 0x9800;
       return image.build();
     },
     LOAD_ERR_MAGIC, 0, 0},
    {"EmptyFile", [] { return std::vector<uint8_t>{}; }, LOAD_ERR_READ, 0, 0},
    {"Version0Of21Bytes",
     [] {
       coff_image image;
       image.version = 0;
       // A version 0 header alone takes 20 bytes, so first_bytes pads this file by one zero byte.
       // It is still refused, because the reader wants 22 bytes even from a version 0 file.
       image.opthdr_size = 0;
       return first_bytes(image, 21);
     },
     LOAD_ERR_READ, 0, 0},
    {"Version0Of22BytesNoSections",
     [] {
       coff_image image;
       image.version = 0;
       // Two bytes of optional header bring the file to 20 + 2 = 22 bytes, the shortest that is
       // accepted.
       image.opthdr_size = 2;
       return image.build();
     },
     0, 0, 0},
    {"NoOptionalHeader", [] { return with_opthdr(0); }, 0, 0, 1},
    {"OptionalHeaderOf30BytesSkipped", [] { return with_opthdr(30); }, 0, 0, 1},
    {"OptionalHeaderOf27BytesSkipped", [] { return with_opthdr(27); }, 0, 0, 1},
    {"OptionalHeaderTruncated",
     [] { return first_bytes(one_section_image(2, false, false), 22 + 20); }, LOAD_ERR_READ, 0, 0},
    {"ZeroSections",
     [] {
       coff_image image;
       // A nonzero entry shows that the optional header is still read when no section follows it.
       image.entry = 7;
       return image.build();
     },
     0, 7, 0},
    {"SectionHeaderTruncated",
     [] { return first_bytes(one_section_image(2, false, false), 22 + 28 + 47); }, LOAD_ERR_READ,
     0x12345, 0},
    {"Version1SectionHeaderTruncated",
     [] { return first_bytes(one_section_image(1, false, false), 22 + 28 + 39); }, LOAD_ERR_READ,
     0x12345, 0},
    {"NsectionsMaxInShortFile",
     [] {
       coff_image image = one_section_image(2, false, false);
       // The largest count a 16-bit field can hold, while the file has just one section header;
       // the reader must stop with a read error when the file ends.
       image.nsections_override = 65535;
       return image.build();
     },
     LOAD_ERR_READ, 0x12345, 0},
};

class header_cases_test : public loader_test, public ::testing::WithParamInterface<header_case> {};

TEST_P(header_cases_test, ReadsOrRefusesTheHeaders) {
  const header_case& c = GetParam();
  // The rows hold finished bytes, so the file is opened and read_headers called directly, without
  // building a coff_image first.
  current_run().coff->coff_file = open_image(c.make());
  bool ok = read_headers(current_run(), sink);
  EXPECT_EQ(ok, c.load_error == 0);
  EXPECT_EQ(current_run().coff->load_error, c.load_error);
  // A file that breaks off in its section headers has already had its entry point taken, so those
  // rows expect 0x12345, while rows that break off earlier expect 0. After a magic error the entry
  // is not checked.
  if (ok || c.load_error == LOAD_ERR_READ) {
    EXPECT_EQ(current_run().coff->entry_point, c.entry);
  }
  if (ok) {
    EXPECT_EQ(current_run().coff->nsections, c.nsections);
  }
  // The set-up hook runs once when all headers were read, and not at all for a refused file.
  EXPECT_EQ(translation_starts, ok ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Headers, header_cases_test, ::testing::ValuesIn(header_cases),
                         [](const ::testing::TestParamInfo<header_case>& info) {
                           return std::string(info.param.name);
                         });

class headers : public loader_test {};

TEST_F(headers, LongNamesOfEveryVersionComeFromTheStringTable) {
  for (int version = 0; version <= 2; ++version) {
    SCOPED_TRACE(version);
    restart();
    coff_image image;
    image.version = version;
    // Swapping only version 1 covers string table offsets in both byte orders.
    image.big_endian_headers = version == 1;
    // Eight characters fill the name field completely and leave no room for a terminating zero, so
    // the reader has to add the end itself.
    image.sections.push_back({.name = "exactly8", .words = {1}});
    image.sections.push_back({.name = ".text_of_the_boot_rom", .words = {1}});
    // A symbol, so that the file has a string table.
    image.symbols.push_back({.name = "s", .value = 1});
    ASSERT_TRUE(read(image)) << current_run().coff->load_error;
    ASSERT_EQ(current_run().coff->nsections, 2);
    EXPECT_STREQ(current_run().coff->section_table[0].name, "exactly8");
    EXPECT_STREQ(current_run().coff->section_table[1].name, ".text_of_the_boot_rom");
  }
}

TEST_F(headers, EveryNameMayLiveInTheStringTable) {
  coff_image image;
  // Even .text, which would fit into the eight-byte field, is then stored as an offset, and with
  // big-endian headers that offset must be swapped before the lookup.
  image.force_string_table_names = true;
  image.big_endian_headers = true;
  image.sections.push_back({.name = ".text", .words = {1}});
  image.sections.push_back({.name = ".data", .words = {1}});
  image.symbols.push_back({.name = "main", .value = 0x44});
  ASSERT_TRUE(load(image)) << current_run().coff->load_error;
  EXPECT_STREQ(current_run().coff->section_table[0].name, ".text");
  EXPECT_STREQ(current_run().coff->section_table[1].name, ".data");
  uint32_t value = 0;
  EXPECT_TRUE(lookup_symbol(*current_run().coff, "main", &value));
  EXPECT_EQ(value, 0x44u);
}

TEST_F(headers, VerboseSummaryNamesBothOrders) {
  current_run().settings.verbose = 1;
  coff_image image = one_section_image(2, true, true);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(read(image));
  // The whole output is compared, so no other line may be printed at this verbosity; the wording
  // stays "1 sections" for a single section.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "   1 sections, swapped format, big-E data\n   No relocation\n");

  restart();
  current_run().settings.verbose = 1;
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(read(one_section_image(1, false, false)));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "   1 sections, unswapped format, little-E data\n   No relocation\n");
}

// The set-up sees every section header, and no symbol or section data yet.
TEST_F(headers, TranslationStartsBetweenHeadersAndData) {
  // Static, so that the lambda can set them without capturing anything. All start as false, so
  // only headers_known proves that the callback ran at all.
  static bool headers_known, symbols_known, data_written;
  sink.on_headers = [] {
    // Checking the name of the last section shows that the whole table is filled in, not just its
    // count.
    headers_known = current_run().coff->nsections == 2 &&
                    std::strcmp(current_run().coff->section_table[1].name, ".data") == 0;
    symbols_known = lookup_symbol(*current_run().coff, "main", nullptr);
    data_written = !pieces.empty();
    return true;
  };
  coff_image image;
  image.sections.push_back({.name = ".text", .words = {1}});
  image.sections.push_back({.name = ".data", .words = {2}});
  image.symbols.push_back({.name = "main", .value = 3});
  ASSERT_TRUE(load(image));
  EXPECT_TRUE(headers_known);
  EXPECT_FALSE(symbols_known);
  EXPECT_FALSE(data_written);
  // The same lookup now succeeds, so its failure inside the callback was a matter of timing and
  // not of a missing symbol.
  EXPECT_TRUE(lookup_symbol(*current_run().coff, "main", nullptr));
  EXPECT_EQ(pieces.size(), 2u);
}

TEST_F(headers, SwapHelpersReverseBytes) {
  EXPECT_EQ(swap16(0x12AB), 0xAB12);
  EXPECT_EQ(swap32(0x12345678u), 0x78563412u);
  // The top bit is set here, so a shift that spreads the sign would leave extra ones in the
  // result.
  EXPECT_EQ(swap32(0xFF000001u), 0x010000FFu);
}

using headers_death = headers;

// The name's offset must be looked up in a string table; without one, or
// outside it, the file is corrupt and the run ends at once with -1.
TEST_F(headers_death, SectionNameWithoutStringTableEndsTheRun) {
  coff_image image;
  image.sections.push_back({.name = ".a_long_section_name", .words = {1}});
  std::vector<uint8_t> bytes = image.build();  // nsymbols 0: no string table
  // An exit status keeps only the low eight bits, so -1 is seen as 255.
  EXPECT_STOP(
      {
        current_run().coff->coff_file = open_image(bytes);
        read_headers(current_run(), sink);
      },
      255, "^error reading COFF file - corrupted section header$");
}

TEST_F(headers_death, SectionNameOffsetOutsideStringTableEndsTheRun) {
  // Offsets 0 and 3 fall into the table's own four-byte length field, 6 is the first offset past
  // its end (4 + 2 bytes), and 1000 is far beyond it.
  for (uint32_t offset : {0u, 3u, 6u, 1000u}) {
    SCOPED_TRACE(offset);
    coff_image image;
    image.sections.push_back({.name = "x", .words = {1}, .name_offset_override = offset});
    // Without a symbol the file would have no string table, and the run would end with the same
    // message for that reason instead of the bad offset.
    image.symbols.push_back({.name = "sym"});
    image.string_table_tail = {'a', 0};  // names at offsets 4 and 5 only
    std::vector<uint8_t> bytes = image.build();
    EXPECT_STOP(
        {
          current_run().coff->coff_file = open_image(bytes);
          read_headers(current_run(), sink);
        },
        255, "^error reading COFF file - corrupted section header$");
  }
}

// The message's line stays open, unless the note that no output was
// written follows it: the only output open while the section headers are
// read is the map file, and only a map written through a temporary gets
// the note.
TEST_F(headers_death, CorruptedSectionHeaderEndsItsLineOnlyBeforeTheNote) {
  temp_dir dir;
  const std::string regular_map = dir / "out.map";
  for (const char* map_name : {regular_map.c_str(), "/dev/null"}) {
    SCOPED_TRACE(map_name);
    restart();
    current_run().map->map_file = open_output(current_run(), map_name);
    ASSERT_NE(current_run().map->map_file, nullptr);
    const bool note_follows = outputs_pending(current_run());
    EXPECT_EQ(note_follows, map_name == regular_map.c_str());
    coff_image image;
    image.sections.push_back({.name = ".a_long_section_name", .words = {1}});
    std::vector<uint8_t> bytes = image.build();  // nsymbols 0: no string table
    EXPECT_STOP(
        {
          current_run().coff->coff_file = open_image(bytes);
          read_headers(current_run(), sink);
        },
        255,
        note_follows ? "^error reading COFF file - corrupted section header\n$"
                     : "^error reading COFF file - corrupted section header$");
    drop_outputs(current_run(), false);
    std::fclose(current_run().map->map_file);
    current_run().map->map_file = nullptr;
    std::fclose(current_run().coff->coff_file);
    current_run().coff->coff_file = nullptr;
  }
}

TEST_F(headers, SectionNameOffsetInsideStringTableIsRead) {
  coff_image image;
  image.sections.push_back({.name = "x", .words = {1}, .name_offset_override = 5});
  image.symbols.push_back({.name = "sym"});
  // The table's length takes offsets 0 to 3, so 'a' is at 4, 'b' at 5 and the zero at 6; offset 5
  // therefore yields "b".
  image.string_table_tail = {'a', 'b', 0};
  ASSERT_TRUE(read(image));
  EXPECT_STREQ(current_run().coff->section_table[0].name, "b");  // a name may start inside another
}

}  // namespace
