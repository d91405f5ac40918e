// Whole conversions by the real program, on how memory is laid out in the
// files: default and configured ranges, byte orders, widths, fill, overlaps.
// COFF files built in code, output files compared whole, byte for byte.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/coff_writer.h"
#include "support/run_program.h"
#include "support/srec_reader.h"

namespace {

using file_map = std::map<std::string, std::string>;

struct conversion {
  run_result result;
  file_map files;  // every file in the folder but the inputs
};

// Converts image (as prog.out) with -q and args; returns the run and every
// file it left.
conversion convert(const coff_image& image, std::vector<std::string> args,
                   const file_map& inputs = {}, bool quiet = true) {
  temp_dir dir;
  dir.write("prog.out", image.build());
  for (const auto& [name, text] : inputs) dir.write(name, text);
  if (quiet) args.insert(args.begin(), "-q");
  args.push_back("prog.out");
  conversion done{run_coffhex(dir, args), {}};
  for (const std::string& name : dir.files())
    if (name != "prog.out" && !inputs.count(name)) done.files[name] = dir.read(name);
  return done;
}

// One Extended Tektronix data record (type 6) for the bytes at addr, with
// its line end; the termination record for the entry point.
std::string tek(uint32_t addr, const std::string& data, int type = 6) {
  char head[16];
  std::snprintf(head, sizeof head, "%02X%d008%08X", static_cast<unsigned>(14 + data.size()), type,
                addr);
  std::string record = head + data;
  int sum = 0;
  for (char c : record) sum += c <= '9' ? c - '0' : c - 'A' + 10;
  char checksum[3];
  std::snprintf(checksum, sizeof checksum, "%02X", sum % 256);
  record.replace(3, 2, checksum);
  return "%" + record + "\n";
}
std::string tek_end(uint32_t entry) { return tek(entry, "", 8); }

coff_section section(const char* name, uint32_t addr, std::vector<uint16_t> words,
                     uint16_t page = 0) {
  return {.name = name, .load_addr = addr, .page = page, .words = std::move(words)};
}

// Words counting up from first.
std::vector<uint16_t> counting(size_t n, uint16_t first, uint16_t step = 0x0101) {
  std::vector<uint16_t> words;
  for (size_t i = 0; i < n; ++i) words.push_back(static_cast<uint16_t>(first + i * step));
  return words;
}

TEST(Conversion, DefaultRangesSplitWordsOverFourFiles) {
  coff_image image;
  image.entry = 0x80;
  image.sections = {section(".text", 0x80, {0x1234, 0xABCD, 0x0102}),
                    section(".data", 0x200, {0x5566}, 1)};
  // Uninitialized: never converted.
  image.sections.push_back(
      {.name = ".bss", .load_addr = 0x300, .words = {0, 0}, .no_raw_data = true});
  conversion done = convert(image, {}, {}, false);
  EXPECT_EQ(done.result.status, 0);
  EXPECT_EQ(done.result.err, "");
  const std::string progress =
      "Translating prog.out to Extended Tektronix format...\n"
      "   \"prog.out\"   ==> .text\n"
      "   \"prog.out\"   ==> .data\n";
  ASSERT_GE(done.result.out.size(), progress.size());
  EXPECT_EQ(done.result.out.substr(done.result.out.size() - progress.size()), progress);
  EXPECT_EQ(done.files, (file_map{{"prog.x00", tek(0x80, "34CD02") + tek_end(0x80)},
                                  {"prog.x01", tek(0x80, "12AB01") + tek_end(0x80)},
                                  {"prog.x10", tek(0x200, "66") + tek_end(0x80)},
                                  {"prog.x11", tek(0x200, "55") + tek_end(0x80)}}));
  // -q keeps standard output empty, the files the same.
  conversion quiet = convert(image, {});
  EXPECT_EQ(quiet.result.out, "");
  EXPECT_EQ(quiet.files, done.files);
}

struct order_case {
  const char* what;
  bool big_endian_data;
  std::vector<std::string> args;
  file_map expected;
};

// The words 0x1234 and 0x5678 at 0x80 (8-bit data: the data 0xAA, 0xBB).
TEST(Conversion, ByteOrderAndWidthsDecideWhatEachFileHolds) {
  const order_case cases[] = {
      {"LS, 8-bit ROMs: the first file holds the low bytes",
       false,
       {},
       {{"prog.x00", tek(0x80, "3478") + tek_end(0)},
        {"prog.x01", tek(0x80, "1256") + tek_end(0)}}},
      {"MS, 8-bit ROMs: still the low bytes first",
       false,
       {"-order", "MS"},
       {{"prog.x00", tek(0x80, "3478") + tek_end(0)},
        {"prog.x01", tek(0x80, "1256") + tek_end(0)}}},
      {"big-endian data, default order",
       true,
       {},
       {{"prog.x00", tek(0x80, "3478") + tek_end(0)},
        {"prog.x01", tek(0x80, "1256") + tek_end(0)}}},
      {"16-bit ROMs, LS",
       false,
       {"-romwidth", "16"},
       {{"prog.x00", tek(0x80, "12345678") + tek_end(0)}}},
      {"16-bit ROMs, MS, big-endian data",
       true,
       {"-romwidth", "16", "-order", "MS"},
       {{"prog.x00", tek(0x80, "12345678") + tek_end(0)}}},
  };
  for (const order_case& c : cases) {
    coff_image image;
    image.big_endian_data = c.big_endian_data;
    image.sections = {section(".text", 0x80, {0x1234, 0x5678})};
    conversion done = convert(image, c.args);
    EXPECT_EQ(done.result.status, 0) << c.what;
    EXPECT_EQ(done.result.err, "") << c.what;
    EXPECT_EQ(done.files, c.expected) << c.what;
  }
}

TEST(Conversion, EightBitDataShareMemoryWords) {
  coff_image image;
  // Three 8-bit data at COFF address 0x100: in 16-bit memory they take the
  // words at 0x80 and 0x81, the lower address the more significant byte
  // under MS.
  image.sections = {section(".bytes", 0x100, {0x00AA, 0x00BB, 0x00CC})};
  const struct {
    const char* order;
    std::string expected;
  } cases[] = {{"MS", tek(0x80, "AABBCC00") + tek_end(0)},
               {"LS", tek(0x80, "BBAA00CC") + tek_end(0)}};
  for (const auto& c : cases) {
    conversion done = convert(image, {"-datawidth", "8", "-romwidth", "16", "-order", c.order});
    EXPECT_EQ(done.result.status, 0) << c.order;
    EXPECT_EQ(done.files, (file_map{{"prog.x00", c.expected}})) << c.order;
  }
}

// 40 words at 0x80 (records of 32 bytes, so the data continue in records
// of their own) and, after a hole, one word at 0x100.
TEST(Conversion, FullRecordsAndJumpsStartNewRecords) {
  coff_image image;
  image.sections = {section(".text", 0x80, counting(40, 0x0100)),
                    section(".tail", 0x100, {0xBEEF})};
  std::string digits;
  for (uint16_t word : counting(40, 0x0100)) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", word);
    digits += text;
  }
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {"word addresses",
       {"-romwidth", "16"},
       tek(0x80, digits.substr(0, 64)) + tek(0x90, digits.substr(64, 64)) +
           tek(0xA0, digits.substr(128)) + tek(0x100, "BEEF") + tek_end(0)},
      {"-byte: byte addresses",
       {"-romwidth", "16", "-byte"},
       tek(0x100, digits.substr(0, 64)) + tek(0x120, digits.substr(64, 64)) +
           tek(0x140, digits.substr(128)) + tek(0x200, "BEEF") + tek_end(0)},
  };
  for (const auto& c : cases) {
    conversion done = convert(image, c.args);
    EXPECT_EQ(done.result.status, 0) << c.what;
    EXPECT_EQ(done.files, (file_map{{"prog.x00", c.expected}})) << c.what;
  }
}

TEST(Conversion, RomWiderThanMemoryPacksTwoMemoryBytes) {
  coff_image image;
  // In 8-bit memory the words at 0x80 take the byte addresses from 0x100;
  // each 16-bit ROM word holds two of them and takes two addresses.
  image.sections = {section(".text", 0x80, {0x1234, 0x5678}), section(".more", 0x90, {0x9ABC})};
  conversion done = convert(image, {"--d", "-memwidth", "8", "-romwidth", "16", "-order", "MS"});
  EXPECT_EQ(done.result.status, 0);
  EXPECT_EQ(done.result.err, "");
  EXPECT_EQ(done.files, (file_map{{"prog.d00",
                                   "*** FILE HEADER ***\n"
                                   "ADDR:00000100: DATA:1234 5678 :END:\n"
                                   "ADDR:00000120: DATA:9ABC :END:\n"
                                   "*** FILE FOOTER ***\n"}}));
}

TEST(Conversion, OverlapsAndDataBeyondTheRangesAreReportedOnce) {
  coff_image image;
  image.sections = {section(".a", 0x80, {0x01, 0x02, 0x03, 0x04}),
                    // Starts inside .a: its first two words are dropped.
                    section(".b", 0x82, {0x11, 0x12, 0x13, 0x14}),
                    // Page 2 has no range.
                    section(".far", 0x10, {0x99, 0x98}, 2)};
  conversion done = convert(image, {});
  EXPECT_EQ(done.result.status, 0);
  EXPECT_EQ(done.result.err,
            ">> WARNING: section .b at 082h overlaps .a (.b incomplete or skipped)\n"
            ">> WARNING: section .far at 010h falls in unconfigured memory (skipped)\n");
  EXPECT_EQ(done.files,
            (file_map{{"prog.x00", tek(0x80, "01020304") + tek(0x84, "1314") + tek_end(0)},
                      {"prog.x01", tek(0x80, "00000000") + tek(0x84, "0000") + tek_end(0)}}));
}

TEST(Conversion, RefusedConversionsWriteNoFiles) {
  coff_image uninitialized;
  uninitialized.sections.push_back(
      {.name = ".bss", .load_addr = 0x300, .words = {0, 0}, .no_raw_data = true});
  coff_image text;
  text.sections = {section(".text", 0x80, {0x1234})};
  const struct {
    const char* what;
    const coff_image& image;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"nothing initialized",
       uninitialized,
       {},
       ">> no initialized sections in prog.out (aborting)\n"},
      {"QZ-Tagged with 8-bit ROMs",
       text,
       {"-t", "-romwidth", "8"},
       ">> QZ-Tagged format must have a ROM width of 16 bits\n"},
  };
  for (const auto& c : cases) {
    conversion done = convert(c.image, c.args);
    EXPECT_EQ(done.result.status, 1) << c.what;
    EXPECT_EQ(done.result.err, c.err) << c.what;
    EXPECT_EQ(done.files, file_map{}) << c.what;
  }
  conversion tagged = convert(text, {"-t", "-romwidth", "16"});
  EXPECT_EQ(tagged.result.status, 0);
  EXPECT_EQ(tagged.result.err, "");
}

// A device that takes no data: the file is reported and the run fails,
// while the other file of the range is complete.
// The other lane's file was complete, but it does not replace anything.
TEST(Conversion, WriteFailureEndsTheRunNamingTheFile) {
  coff_image image;
  image.sections = {section(".text", 0x80, {0x1234})};
  conversion done = convert(image, {"-o", "/dev/full"});
  EXPECT_EQ(done.result.status, 1);
  EXPECT_EQ(done.result.err,
            ">> error writing output file /dev/full (No space left on device)\n>> no output files "
            "written\n");
  EXPECT_EQ(done.files, file_map{});
}

struct roms_case {
  const char* what;
  std::string command_file;
  std::vector<std::string> args;  // before the command file
  std::vector<coff_section> sections;
  file_map expected;
  std::string err = "";
};

TEST(Conversion, MemoryRangesFromTheCommandFile) {
  const roms_case cases[] = {
      {"-image fills a 16-bit memory word by word",
       "ROMS { A: origin = 0x80, length = 8, romwidth = 16, fill = 0xFFFF }",
       {"-image"},
       {section(".text", 0x82, {0x1234}), section(".more", 0x85, {0x5678})},
       // One record across both sections and the fill around them.
       {{"prog.x0", tek(0x80, "FFFFFFFF1234FFFFFFFF5678FFFFFFFF") + tek_end(0)}}},
      {"-image in 8-bit memory takes the fill value's bytes in turn, LS",
       "ROMS { B: origin = 0x100, length = 6, memwidth = 8, romwidth = 8, fill = 0x1234 }",
       {"-image", "-memwidth", "8"},
       {section(".text", 0x81, {0xABCD})},
       {{"prog.x0", tek(0x100, "3412CDAB3412") + tek_end(0)}}},
      {"-image in 8-bit memory, MS",
       "ROMS { B: origin = 0x100, length = 6, memwidth = 8, romwidth = 8, fill = 0x1234 }",
       {"-image", "-memwidth", "8", "-order", "MS"},
       {section(".text", 0x81, {0xABCD})},
       {{"prog.x0", tek(0x100, "1234ABCD1234") + tek_end(0)}}},
      {"-image in 8-bit memory of 16-bit ROMs still takes the fill value's bytes in turn",
       "ROMS { R: origin = 0, length = 0x8, memwidth = 8, romwidth = 16, fill = 0x1234 }",
       {"-image", "-memwidth", "8"},
       // Word address 2 is byte 4 of the 8-bit memory.
       {section(".text", 2, {0xABCD})},
       // One memory word of fill per call to the 16-bit lane: each takes
       // its own byte of the pattern, 34 12 34 12 before the data.
       {{"prog.x0", tek(0, "34123412CDAB3412") + tek_end(0)}}},
      {"-image fills a range that no data reach",
       "ROMS { A: origin = 0x80, length = 2, romwidth = 16 B: origin = 0x200, length = 3, "
       "romwidth = 16, fill = 0xA5C3 }",
       {"-image"},
       {section(".text", 0x80, {0x1111, 0x2222})},
       {{"prog.x00", tek(0x80, "11112222") + tek_end(0)},
        {"prog.x10", tek(0x200, "A5C3A5C3A5C3") + tek_end(0)}}},
      {"-zero numbers the records from 0",
       "ROMS { Z: origin = 0x8000, length = 4, romwidth = 16 }",
       {"-image", "-zero"},
       {section(".text", 0x8001, {0x1111})},
       {{"prog.x0", tek(0, "0000111100000000") + tek_end(0)}}},
      {"a section runs from one range into the next",
       "ROMS { A: origin = 0x80, length = 2, romwidth = 16 B: origin = 0x82, length = 4, "
       "romwidth = 16 }",
       {},
       {section(".text", 0x80, {1, 2, 3, 4})},
       {{"prog.x00", tek(0x80, "00010002") + tek_end(0)},
        {"prog.x10", tek(0x82, "00030004") + tek_end(0)}}},
      {"unconfigured memory before and inside the configuration",
       "ROMS { A: origin = 0x100, length = 0x10, romwidth = 16 }",
       {},
       {section(".low", 0x10, {0x0101}), section(".into", 0xFE, {1, 2, 3, 4})},
       {{"prog.x0", tek(0x100, "00030004") + tek_end(0)}},
       ">> WARNING: section .low at 010h falls in unconfigured memory (skipped)\n"
       ">> WARNING: section .into overlaps unconfigured memory at 0feh (.into incomplete)\n"},
      {"32-bit memory of 8-bit ROMs: four files, the first the lowest byte",
       "ROMS { W: origin = 0x100, length = 0x10, memwidth = 32, romwidth = 8 }",
       {"-memwidth", "32", "-order", "MS"},
       // 16-bit data in 32-bit memory: two words to a memory word, the one
       // at the lower address more significant under MS.
       {section(".text", 0x200, {0x1122, 0x3344})},
       {{"prog.x0", tek(0x100, "44") + tek_end(0)},
        {"prog.x1", tek(0x100, "33") + tek_end(0)},
        {"prog.x2", tek(0x100, "22") + tek_end(0)},
        {"prog.x3", tek(0x100, "11") + tek_end(0)}},
       ">> WARNING: memwidth(32) is greater than target width(16)\n"
       "\"prog.cmd\", line 1: WARNING: memwidth(32) is greater than target width(16)\n"},
      {"32-bit memory: a section beginning inside a memory word is skipped, the rest filled",
       "ROMS { W: origin = 0x100, length = 4, memwidth = 32, romwidth = 16, fill = 0xABCD }",
       {"-memwidth", "32", "-image"},
       // 0x203 words of 16-bit data in 32-bit memory: address 0x101, the
       // upper half of the memory word at 0x100.
       {section(".odd", 0x203, {0x1122, 0x3344})},
       // Two memory words of two 16-bit files each, all fill.
       {{"prog.x0", tek(0x100, "ABCDABCD") + tek_end(0)},
        {"prog.x1", tek(0x100, "ABCDABCD") + tek_end(0)}},
       ">> WARNING: memwidth(32) is greater than target width(16)\n"
       "\"prog.cmd\", line 1: WARNING: memwidth(32) is greater than target width(16)\n"
       ">> WARNING: section .odd at 0101h is not aligned to a 32-bit memory word (skipped)\n"},
  };
  for (const roms_case& c : cases) {
    coff_image image;
    image.sections = c.sections;
    std::vector<std::string> args = c.args;
    args.push_back("prog.cmd");
    conversion done = convert(image, args, {{"prog.cmd", c.command_file + "\n"}});
    EXPECT_EQ(done.result.status, 0) << c.what;
    EXPECT_EQ(done.result.err, c.err) << c.what;
    EXPECT_EQ(done.files, c.expected) << c.what;
  }
}

// A boot-loaded section of 8-bit data: the table's own words are 16-bit
// values all the same, most significant byte first as the table's byte
// order wants; the data follow two to a word.
TEST(Conversion, BootTableWordsStayWholeAroundEightBitData) {
  coff_image image;
  image.extra_flags = 0x0020;  // table layout: destination, size, data, 0
  image.sections = {section(".text", 0x80, {0x00D1, 0x00D2, 0x00D3})};
  conversion done = convert(image, {"--d", "-romwidth", "16", "-bootorg", "0x400", "prog.cmd"},
                            {{"prog.cmd", "SECTIONS { .text: paddr = boot, datawidth = 8 }\n"}});
  EXPECT_EQ(done.result.status, 0);
  EXPECT_EQ(done.result.err, "");
  EXPECT_EQ(done.files["prog.d00"],
            "*** FILE HEADER ***\n"
            "ADDR:00000400: DATA:0080 0003 D1D2 D300 0000 :END:\n"
            "*** FILE FOOTER ***\n");
}

// A filled range of the whole 24-bit address space: the image is written
// in passing, the program needs no more memory than for a tiny range.
TEST(Conversion, FullAddressSpaceImageNeedsNoImageInMemory) {
  temp_dir dir;
  coff_image image;
  image.sections = {section(".text", 0x80, {0x1234, 0x5678})};
  dir.write("prog.out", image.build());
  auto peak_kib = [] {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
  };
  dir.write("small.cmd", "ROMS { SMALL: origin = 0, length = 0x100, romwidth = 16 }\n");
  ASSERT_EQ(run_coffhex(dir, {"-q", "-image", "small.cmd", "prog.out"}).status, 0);
  const long small_peak = peak_kib();
  dir.write("prog.cmd",
            "ROMS { BIG: origin = 0, length = 0x1000000, romwidth = 16, fill = 0xA5C3 }\n");
  run_result result = run_coffhex(dir, {"-q", "-image", "prog.cmd", "prog.out"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The image alone would take 32 MiB.
  EXPECT_LT(peak_kib(), small_peak + 8 * 1024) << "kilobytes";
  // 16M words of 2 bytes, 32 bytes to a record of 79 characters and its
  // line end, and the termination record.
  EXPECT_EQ(std::filesystem::file_size(dir / "prog.x0"), 0x1000000 / 16 * 80 + 16);
  std::FILE* file = std::fopen((dir / "prog.x0").c_str(), "r");
  ASSERT_NE(file, nullptr);
  char line[128];
  std::string fill16(32, ' ');
  for (int i = 0; i < 16; ++i) fill16.replace(2 * i, 2, i % 2 ? "C3" : "A5");
  std::string lines[6];
  for (std::string& text : lines)
    if (std::fgets(line, sizeof line, file)) text = line;
  std::fclose(file);
  const std::string a5c3 = "A5C3A5C3A5C3A5C3A5C3A5C3A5C3A5C3";
  EXPECT_EQ(lines[4], tek(0x40, a5c3 + a5c3));
  EXPECT_EQ(lines[5], tek(0x50, a5c3 + a5c3));
  EXPECT_EQ(lines[4].size(), 80u);
}

// srec_cat, an independent reader, finds every byte at its address.
byte_map read_back_text(const std::string& text, const char* format) {
  temp_dir dir;
  dir.write("in", text);
  byte_map bytes;
  std::string output;
  EXPECT_TRUE(read_back((dir / "in").string(), format, bytes, output)) << output;
  return bytes;
}

// Records with a jump between two sections and a long section cut into
// several records (Extended Tektronix) or lines (ASCII-Hex): srec_cat finds
// every byte at its address. Word
// addresses of 16-bit ROMs give two bytes per address, which a byte-wise
// reader cannot take; -byte makes them byte addresses.
TEST(Conversion, OutputReadsBackWithEveryByteInPlace) {
  const std::vector<uint16_t> text = counting(50, 0x1001, 0x0203), data = counting(3, 0xA0B0);
  coff_image image;
  image.sections = {section(".text", 0x80, text), section(".data", 0x1000, data)};
  // part: 0 low byte, 1 high byte, 2 both (most significant first).
  auto bytes_of = [&](int part, uint32_t scale) {
    std::map<uint32_t, uint8_t> bytes;
    auto add = [&](uint32_t addr, const std::vector<uint16_t>& words) {
      for (size_t i = 0; i < words.size(); ++i) {
        uint32_t at = (addr + static_cast<uint32_t>(i)) * scale;
        if (part == 2) {
          bytes[at] = static_cast<uint8_t>(words[i] >> 8);
          bytes[at + 1] = static_cast<uint8_t>(words[i]);
        } else {
          bytes[at] = static_cast<uint8_t>(words[i] >> (8 * part));
        }
      }
    };
    add(0x80, text);
    add(0x1000, data);
    return bytes;
  };
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* file;
    std::map<uint32_t, uint8_t> expected;
    const char* format = "-Tektronix_Extended";
  } cases[] = {
      {"8-bit ROMs, low bytes", {}, "prog.x00", bytes_of(0, 1)},
      {"8-bit ROMs, high bytes", {"-order", "MS"}, "prog.x01", bytes_of(1, 1)},
      {"8-bit ROMs under -byte", {"-byte"}, "prog.x01", bytes_of(1, 1)},
      {"16-bit ROMs under -byte", {"-romwidth", "16", "-byte"}, "prog.x00", bytes_of(2, 2)},
      {"ASCII-Hex, 8-bit ROMs", {"-a"}, "prog.a00", bytes_of(0, 1), "-Ascii_Hex"},
      {"ASCII-Hex, 16-bit ROMs under -byte",
       {"-a", "-romwidth", "16", "-byte"},
       "prog.a00",
       bytes_of(2, 2),
       "-Ascii_Hex"},
  };
  for (const auto& c : cases) {
    conversion done = convert(image, c.args);
    ASSERT_EQ(done.result.status, 0) << c.what;
    EXPECT_EQ(read_back_text(done.files[c.file], c.format), c.expected) << c.what;
  }
}

}  // namespace
