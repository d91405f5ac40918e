// Small things a user sees on the terminal, each with its exact output:
// the verbose progress lines and the -romwidth values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coff/coff.h"
#include "support/coff_writer.h"
#include "support/run_program.h"

namespace {

coff_image two_sections() {
  coff_image image;
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {0x1234, 0x5678}});
  image.sections.push_back({.name = ".data", .load_addr = 0x200, .words = {0x2345}});
  return image;
}

// A RAM-model autoinitialization table of two records after a section.
coff_image with_ram_cinit() {
  coff_image image;
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {0x1234, 0x5678}});
  image.sections.push_back({.name = ".cinit",
                            .load_addr = 0x40,
                            .flags = STYP_COPY,
                            .words = {2, 0x300, 0x1234, 0x5678, 1, 0x310, 0x9abc, 0}});
  return image;
}

struct verbose_case {
  const char* what;
  coff_image image;
  std::vector<std::string> args;
  std::string out;
};

// Without a symbol table the loader says nothing of symbols.
const std::string HEADER =
    "   2 sections, unswapped format, little-E data\n"
    "   No relocation\n";

TEST(Verbose, EveryProgressLineEndsWithItsDots) {
  const verbose_case cases[] = {
      {"each section on a line",
       two_sections(),
       {"--v"},
       "Translating prog.out to Intel format...\n" + HEADER +
           "   \"prog.out\"   ==> .text.\n"
           "   \"prog.out\"   ==> .data.\n"},
      {"quiet: a line of dots per section", two_sections(), {"-q", "--v"}, HEADER + ".\n.\n"},
      {"the .cinit line on a line of its own",
       with_ram_cinit(),
       {"--v"},
       "Translating prog.out to Intel format...\n" + HEADER +
           "   \"prog.out\"   ==> .text.\n"
           "   Autoinitialization from <.cinit>\n"
           "\tLoading <.cinit>,\taddr=0x300, size=0x0002\n"
           "   \"prog.out\"   ==> .cinit\n"
           "\tLoading <.cinit>,\taddr=0x310, size=0x0001\n"
           ".\n"},
  };
  for (const verbose_case& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    dir.write("prog.out", c.image.build());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-i", "-o", "/dev/null", "-o", "/dev/null", "prog.out"});
    run_result result = run_coffhex(dir, args);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const std::string out = result.out.substr(result.out.find('\n', result.out.find('\n') + 1) + 1);
    EXPECT_EQ(c.args[0] == "-q" ? result.out : out, c.out);
  }
}

// The widths the lanes can carry are taken; any other is 8 bits at once,
// before the run starts, not a failure late in it.
TEST(RomWidth, TakesTheLaneWidthsAndRefusesOthersAtOnce) {
  struct {
    const char* width;
    std::string err;
    int lanes;  // files written for 16-bit memory
  } const cases[] = {
      {"0", "", 2},  // the format's least width: 8 bits for Intel
      {"8", "", 2},
      {"16", "", 1},
      {"32", "", 1},
      {"64", "", 1},
      {"24", ">> WARNING: illegal romwidth of 24, using romwidth=8\n", 2},
      {"48", ">> WARNING: illegal romwidth of 48, using romwidth=8\n", 2},
      {"12", ">> WARNING: illegal romwidth of 12, using romwidth=8\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    temp_dir dir;
    dir.write("prog.out", two_sections().build());
    run_result result = run_coffhex(dir, {"-q", "-i", "-romwidth", c.width, "prog.out"});
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(dir.files().size(), 1u + static_cast<size_t>(c.lanes)) << dir.files()[1];
  }
}

}  // namespace
