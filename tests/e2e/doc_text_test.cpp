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

TEST(DocText, PartsOfFilesAndRunsOfSeveralCommands) {
  const std::string text =
      "<!-- example banks: bank0_lo.hex begins -->\n"
      "    :20000000\n"
      "<!-- example banks: bank0_lo.hex ends -->\n"
      "    :00000001FF\n"
      "<!-- example banks: bank0_lo.hex middle -->\n"
      "    x\n";
  const doc_examples found = markdown_examples(text);
  ASSERT_EQ(found.blocks.size(), 2u);
  EXPECT_EQ(found.blocks[0].part, "begins");
  EXPECT_EQ(found.blocks[1].part, "ends");
  EXPECT_EQ(found.problems,
            lines{"line 5: marker not understood: example banks: bank0_lo.hex middle"});

  const std::vector<shown_command> commands =
      shown_commands({"$ coffhex -q -strict prog.out", ">> WARNING: x", "$ echo $?", "1",
                      "$ srec_cat a.hex -intel", ""});
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].command, "coffhex -q -strict prog.out");
  EXPECT_EQ(commands[0].output, lines{">> WARNING: x"});
  EXPECT_EQ(commands[1].command, "echo $?");
  EXPECT_EQ(commands[1].output, lines{"1"});
  EXPECT_EQ(commands[2].output, lines{""});
}

TEST(DocText, RelativeLinksAndHeadingAnchors) {
  const std::string text =
      "# coffhex\n"
      "See [the reference](docs/reference.md#output-file-names) and\n"
      "[below](#-image--fill--zero--byte), ![a picture](x.svg \"title\"),\n"
      "[a site](https://example.org/a), `[code](not/a/link.md)`.\n"
      "\n"
      "    [indented](code.md)\n"
      "```\n"
      "# not a heading [fenced](code.md)\n"
      "```\n"
      "## -image, -fill, -zero, -byte\n"
      "### JSON map and memory picture\n"
      "### Notes\n"
      "### Notes\n"
      "#hashtag\n";
  std::vector<std::string> targets;
  for (const doc_link& link : relative_links(text))
    targets.push_back(std::to_string(link.line) + " " + link.target);
  EXPECT_EQ(targets, (lines{"2 docs/reference.md#output-file-names", "3 #-image--fill--zero--byte",
                            "3 x.svg"}));
  EXPECT_EQ(heading_anchors(text), (lines{"coffhex", "-image--fill--zero--byte",
                                          "json-map-and-memory-picture", "notes", "notes-1"}));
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
  EXPECT_EQ(markdown_options(readme, "## Options").defaults,
            (option_defaults{{"-zero", "off"},
                             {"-z", "off"},
                             {"-bootstrap=", "none"},
                             {"-order", "MS with a boot table"}}));

  // An overview without a Default column lists the words alone.
  const std::string overview =
      "## Options and formats\n"
      "| Option | Value | Effect |\n"
      "|---|---|---|\n"
      "| `-fill`, `-f` | number | fill value |\n"
      "| `-a` | | ASCII-Hex |\n"
      "| `-i` | Intel |\n";
  const option_list from_overview = markdown_options(overview, "## Options and formats");
  EXPECT_FALSE(from_overview.states_defaults);
  EXPECT_EQ(from_overview.defaults, (option_defaults{{"-fill", ""}, {"-f", ""}, {"-a", ""}}));
  EXPECT_EQ(from_overview.problems, lines{"line 6: the row does not have 3 cells"});
  EXPECT_EQ(markdown_options(overview, "## Options").problems,
            lines{"no option table under \"## Options\""});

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
