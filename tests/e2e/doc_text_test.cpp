// The readers of the documentation: a reader that misses an example or an
// option would let the documentation drift without a failing test.
#include "e2e/doc_text.h"

#include <gtest/gtest.h>

namespace {

using lines = std::vector<std::string>;

TEST(DocText, MarkdownMarkersTakeTheNextCodeBlock) {
  const std::string text =
      "Text.\n"
      "<!-- example run -->\n"
      "    $ coffhex -i prog.out\n"
      "    first\n"
      "\n"
      "    after a blank\n"
      "\n"
      "More text.\n"
      "<!-- example run: prog.map -->\n"
      "\n"
      "```\n"
      "map line  \n"
      "```\n"
      "<!-- example sample: w.hex after coffhex -x -o w.hex word.out -->\n"
      "    %0E826800000080\n"
      "<!-- example lost -->\n"
      "No block here.\n"
      "<!-- example bad name! -->\n"
      "    x\n";
  const doc_examples found = markdown_examples(text);
  ASSERT_EQ(found.blocks.size(), 3u);
  EXPECT_EQ(found.blocks[0].example, "run");
  EXPECT_EQ(found.blocks[0].file, "");
  EXPECT_EQ(found.blocks[0].lines, (lines{"$ coffhex -i prog.out", "first", "", "after a blank"}));
  EXPECT_EQ(found.blocks[1].file, "prog.map");
  EXPECT_EQ(found.blocks[1].lines, lines{"map line  "});
  EXPECT_TRUE(found.blocks[2].after_own_run);
  EXPECT_EQ(found.blocks[2].command, "-x -o w.hex word.out");
  EXPECT_EQ(found.blocks[2].line, 14);
  ASSERT_EQ(found.problems.size(), 2u);
  EXPECT_EQ(found.problems[0], "line 16: no code block after the marker");
  EXPECT_EQ(found.problems[1], "line 18: marker not understood: example bad name!");
}

TEST(DocText, UnmarkedCommandBlocksAreFound) {
  const std::string text =
      "<!-- example a -->\n"
      "    $ coffhex x.out\n"
      "\n"
      "    $ coffhex y.out, the same block\n"
      "\n"
      "Then:\n"
      "\n"
      "    $ coffhex z.out\n"
      "\n"
      "Text.\n"
      "\n"
      "    coffhex [options]\n"
      "\n"
      "```\n"
      "$ coffhex fenced.out\n"
      "```\n";
  EXPECT_EQ(unmarked_command_blocks(text), (std::vector<int>{8, 14}));
}

TEST(DocText, RoffExamplesResolveEscapes) {
  const std::string text =
      ".PP\n"
      ".\\\" example boot: boot.cmd\n"
      ".EX\n"
      "\\-bootorg serial \\-bootorg 0x8000\n"
      "\\&.text: boot\n"
      "c:\\ework \\(dqa\\(dq\n"
      "12 34\\ \n"
      ".EE\n"
      ".\\\" example odd\n"
      ".EX\n"
      "\\(xx \\k\n"
      ".B bold\n"
      ".EE\n";
  const doc_examples found = roff_examples(text);
  ASSERT_EQ(found.blocks.size(), 2u);
  EXPECT_EQ(found.blocks[0].file, "boot.cmd");
  EXPECT_EQ(found.blocks[0].lines,
            (lines{"-bootorg serial -bootorg 0x8000", ".text: boot", "c:\\work \"a\"", "12 34 "}));
  ASSERT_EQ(found.problems.size(), 2u);
  EXPECT_EQ(found.problems[0], "line 11: unknown roff escape \\k");
  EXPECT_EQ(found.problems[1], "line 12: a request inside an example: .B bold");
}

TEST(DocText, ShownFilesStandInForControlCharacters) {
  EXPECT_EQ(shown_file_text({"<STX>", "$A0100,", "12 34 ", "<ETX>"}),
            "\x02\n$A0100,\n12 34 \n\x03");
  EXPECT_EQ(shown_file_text({"0100<TAB>1234 "}), "0100\t1234 \n");
  EXPECT_EQ(shell_words(" -map \"my map.txt\"  prog.out"),
            (lines{"-map", "my map.txt", "prog.out"}));
}

TEST(DocText, OptionListsGiveEachWordItsDefault) {
  const std::string readme =
      "## Options\n"
      "\n"
      "| Option | Value | Default | Effect |\n"
      "|---|---|---|---|\n"
      "| `-zero`, `-z` | | off | addresses from 0 |\n"
      "| `-bootstrap=`*name* | inside the word | none | first section |\n"
      "| `-order` | `MS` \\| `LS` | MS with a boot table | byte order |\n"
      "\n";
  EXPECT_EQ(readme_options(readme).defaults, (option_defaults{{"-zero", "off"},
                                                              {"-z", "off"},
                                                              {"-bootstrap=", "none"},
                                                              {"-order", "MS with a boot table"}}));

  const std::string manual =
      ".SH OPTIONS\n"
      ".TP\n"
      ".BR \\-fill \" \\fIn\\fP, \" \\-f \" \\fIn\\fP\"\n"
      "Fill value.\n"
      "Default: 0.\n"
      ".TP\n"
      ".BI \\-bootstrap= name\n"
      "First section.\n"
      ".TP\n"
      ".B \\-a\n"
      "ASCII-Hex.\n"
      ".SH FILES\n"
      ".TP\n"
      ".B prog.out\n";
  EXPECT_EQ(manual_options(manual).defaults,
            (option_defaults{{"-fill", "0"}, {"-f", "0"}, {"-bootstrap=", ""}, {"-a", ""}}));

  const std::string usage =
      "Usage: coffhex [options] [file ...]\n"
      "  -m1, -m2, -m3      Motorola-S formats\n"
      "  -bootorg ADDR|MODE boot table address [first\n"
      "                     range's origin]\n"
      "  -map NAME          write a map file [none]\n"
      "                     (the NAME is the whole argument)\n"
      "  -badly-aligned this line\n";
  const option_list from_usage = usage_options(usage);
  EXPECT_EQ(from_usage.defaults, (option_defaults{{"-m1", ""},
                                                  {"-m2", ""},
                                                  {"-m3", ""},
                                                  {"-bootorg", "first range's origin"},
                                                  {"-map", "none"}}));
  EXPECT_EQ(from_usage.problems, lines{"description not in column 22:   -badly-aligned this line"});
}

}  // namespace
