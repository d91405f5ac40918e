// String table and symbol table: which symbols are kept, how names are
// found, the hash, and broken tables.
#include "coff/loader_fixture.h"
#include "support/test_run.h"

namespace {

class symbols : public loader_test {
 protected:
  // A file with one section and the given symbols.
  static coff_image with_symbols(std::vector<coff_symbol> list, bool big_headers = false) {
    coff_image image;
    image.big_endian_headers = big_headers;
    image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {1}});
    image.symbols = std::move(list);
    return image;
  }

  static std::optional<uint32_t> find(const char* name) {
    uint32_t value = 0;
    if (!lookup_symbol(*current_run().coff, name, &value)) return std::nullopt;
    return value;
  }
};

TEST_F(symbols, NamesInlineExactly8AndInTheStringTableAreFound) {
  for (bool big_headers : {false, true}) {
    SCOPED_TRACE(big_headers);
    restart();
    ASSERT_TRUE(load(with_symbols({{.name = "_c_int00", .value = 0x80},
                                   {.name = "main", .value = 0x1234},
                                   {.name = "a_rather_long_symbol_name", .value = 0xABCDEF01}},
                                  big_headers)))
        << current_run().coff->load_error;
    EXPECT_EQ(find("_c_int00"), 0x80u);
    EXPECT_EQ(find("main"), 0x1234u);
    EXPECT_EQ(find("a_rather_long_symbol_name"), 0xABCDEF01u);
    EXPECT_EQ(find("_c_int0"), std::nullopt);  // neither prefix
    EXPECT_EQ(find("MAIN"), std::nullopt);     // nor another case
    EXPECT_EQ(find("a_rather_long_symbol_nam"), std::nullopt);
  }
}

TEST_F(symbols, OnlyExternalSymbolsAreKept) {
  ASSERT_TRUE(load(with_symbols({{.name = "ext", .value = 1, .storage_class = SYM_C_EXT},
                                 {.name = "extref", .value = 2, .storage_class = SYM_C_EXTREF},
                                 {.name = "static", .value = 3, .storage_class = SYM_C_STAT}})));
  EXPECT_EQ(find("ext"), 1u);
  EXPECT_EQ(find("extref"), 2u);
  EXPECT_EQ(find("static"), std::nullopt);
}

// Each auxiliary entry of the writer looks like a C_EXT symbol "auxent";
// skipping them finds the symbols behind and never "auxent".
TEST_F(symbols, AuxiliaryEntriesAreSkipped) {
  ASSERT_TRUE(load(with_symbols({{.name = "first", .value = 1, .numaux = 3},
                                 {.name = "second", .value = 2, .numaux = 1},
                                 {.name = "third", .value = 3}})));
  EXPECT_EQ(current_run().coff->coff_header.nsymbols, 7u);
  EXPECT_EQ(find("first"), 1u);
  EXPECT_EQ(find("second"), 2u);
  EXPECT_EQ(find("third"), 3u);
  EXPECT_EQ(find("auxent"), std::nullopt);
}

// An equal name with an equal value is dropped, so the entry read last of
// those kept decides: 2 here, where keeping the third entry would give 1.
TEST_F(symbols, DuplicatesWithEqualValueAreDroppedAndTheLastDifferentValueWins) {
  ASSERT_TRUE(load(with_symbols({{.name = "dup", .value = 1},
                                 {.name = "dup", .value = 2},
                                 {.name = "dup", .value = 1},
                                 {.name = "long_duplicate_name", .value = 5},
                                 {.name = "long_duplicate_name", .value = 6}})));
  EXPECT_EQ(find("dup"), 2u);
  EXPECT_EQ(find("long_duplicate_name"), 6u);
}

TEST_F(symbols, HashShiftsAndXorsSignedCharacters) {
  EXPECT_EQ(symbol_hash(""), 0u);
  EXPECT_EQ(symbol_hash("abc"), 0x123u);
  EXPECT_EQ(symbol_hash("abc") % 2030, 291u);
  EXPECT_EQ(symbol_hash("\xE9"), 0xFFFFFFE9u);  // sign-extended
  EXPECT_EQ(symbol_hash("a\xE9"), (0x61u << 1) ^ 0xFFFFFFE9u);
  // 40 characters: the first ones are shifted out of the 32 bits.
  std::string name(40, 'z');
  uint32_t expected = 0;
  for (char c : name) expected = (expected << 1) ^ static_cast<uint32_t>(c);
  EXPECT_EQ(symbol_hash(name.c_str()), expected);
}

TEST_F(symbols, ManySymbolsInOneBucketStayApart) {
  // More symbols than buckets: chains hold several names, told apart by
  // their text.
  std::vector<coff_symbol> list;
  for (int i = 0; i < 5000; ++i) {
    list.push_back({.name = numbered("s", i), .value = static_cast<uint32_t>(i)});
  }
  ASSERT_TRUE(load(with_symbols(list)));
  for (int i : {0, 1, 2029, 2030, 4999})
    EXPECT_EQ(find(numbered("s", i).c_str()), static_cast<uint32_t>(i));
}

TEST_F(symbols, VerboseLineGivesSymbolsAndStringTableSize) {
  current_run().settings.verbose = 1;
  std::vector<coff_symbol> list(120, coff_symbol{.name = "x"});
  coff_image image = with_symbols(list);
  image.string_table_tail = std::vector<uint8_t>(36, 'n');
  image.string_table_tail.push_back(0);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(load(image));
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "   120 symbols.  String table size=37\n");
}

TEST_F(symbols, FileWithoutSymbolsLoadsItsSections) {
  ASSERT_TRUE(load(with_symbols({})));
  EXPECT_EQ(pieces.size(), 1u);
  EXPECT_EQ(find("anything"), std::nullopt);
}

// A length field that cannot even count itself is taken as a table of no
// names; symbols with inline names still load.
TEST_F(symbols, StringTableLengthBelow4HoldsNoNames) {
  for (uint32_t length : {0u, 3u, 4u}) {
    SCOPED_TRACE(length);
    restart();
    coff_image image = with_symbols({{.name = "short", .value = 9}});
    image.string_table_length_override = length;
    ASSERT_TRUE(load(image)) << current_run().coff->load_error;
    EXPECT_EQ(find("short"), 9u);
  }
}

struct broken_table_case {
  const char* name;
  std::function<coff_image()> make;
  int load_error;
};

coff_image long_named(std::optional<uint32_t> offset = std::nullopt) {
  coff_image image;
  image.sections.push_back({.name = ".text", .words = {1}});
  image.symbols.push_back(
      {.name = "a_long_symbol_name", .value = 1, .name_offset_override = offset});
  return image;
}

const broken_table_case broken_tables[] = {
    {"StringTableLengthAllOnes",
     [] {
       coff_image image = long_named();
       image.string_table_length_override = 0xFFFFFFFFu;
       return image;
     },
     LOAD_ERR_READ},
    {"StringTableLongerThanFile",
     [] {
       coff_image image = long_named();
       image.string_table_length_override = 4 + 19 + 1;
       return image;
     },
     LOAD_ERR_READ},
    {"StringTableTruncated",
     [] {
       coff_image image = long_named();
       coff_layout layout;
       image.build(&layout);
       image.truncate_to = layout.file_size - 3;
       return image;
     },
     LOAD_ERR_READ},
    {"NameOffsetBelowFirstName", [] { return long_named(2); }, LOAD_ERR_SYMBOL},
    {"NameOffsetBeyondTable", [] { return long_named(4 + 19); }, LOAD_ERR_SYMBOL},
    {"NameOffsetIntoEmptyTable",
     [] {
       coff_image image = long_named();
       image.string_table_length_override = 4;
       return image;
     },
     LOAD_ERR_SYMBOL},
    {"NameOffsetHuge", [] { return long_named(0xFFFFFFF0u); }, LOAD_ERR_SYMBOL},
    {"NameOffsetWithoutStringTable",
     [] {
       coff_image image = long_named();
       image.omit_string_table = true;
       return image;
     },
     LOAD_ERR_SYMBOL},
    {"SymbolTableTruncated",
     [] {
       coff_image image = long_named();
       image.symbols.push_back({.name = "two"});
       coff_layout layout;
       image.build(&layout);
       image.truncate_to = layout.symtab_offset + 18 + 10;
       return image;
     },
     LOAD_ERR_SYMBOL},
    {"AuxiliaryEntryMissing",
     [] {
       coff_image image;
       image.sections.push_back({.name = ".text", .words = {1}});
       image.symbols.push_back({.name = "a", .numaux = 1});
       coff_layout layout;
       image.build(&layout);
       image.truncate_to = layout.symtab_offset + 18 + 17;
       return image;
     },
     LOAD_ERR_SYMBOL},
    {"SymbolTableBeyondFile",
     [] {
       coff_image image = long_named();
       image.symtab_ptr_override = 0x7FFFFFF0u;
       return image;
     },
     LOAD_ERR_SYMBOL},
    // 18 * count wraps around 32 bits to the real string table's offset.
    {"SymbolCountWrapsOffsets",
     [] {
       coff_image image = long_named();
       image.nsymbols_override = 1 + 0x80000000u;
       return image;
     },
     LOAD_ERR_SYMBOL},
    {"SymbolCountAllOnes",
     [] {
       coff_image image = long_named();
       image.nsymbols_override = 0xFFFFFFFFu;
       return image;
     },
     LOAD_ERR_SYMBOL},
};

class broken_symbol_tables : public loader_test,
                             public ::testing::WithParamInterface<broken_table_case> {};

TEST_P(broken_symbol_tables, FailWithTheirLoadError) {
  EXPECT_FALSE(load(GetParam().make()));
  EXPECT_EQ(current_run().coff->load_error, GetParam().load_error);
  // Nothing of the sections is converted after a failed symbol step.
  EXPECT_TRUE(pieces.empty());
}

INSTANTIATE_TEST_SUITE_P(Symbols, broken_symbol_tables, ::testing::ValuesIn(broken_tables),
                         [](const ::testing::TestParamInfo<broken_table_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

// 18 x (1 + 2^31) is 18 modulo 2^32: offsets computed in 32 bits would
// find the real string table behind the one real symbol.
TEST_F(symbols, SymbolCountThatWrapsOffsetsFindsNoStringTable) {
  current_run().settings.verbose = 1;
  coff_image image = long_named();
  image.nsymbols_override = 1 + 0x80000000u;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(load(image));
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(current_run().coff->load_error, LOAD_ERR_SYMBOL);
  EXPECT_EQ(out.find("String table"), std::string::npos) << out;
}

}  // namespace

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer needs far more address space
#include <sys/resource.h>

namespace {

// The length field is checked against the file before anything is
// allocated: under a 1 GiB address-space limit, a table "length" of 4 GiB
// must still end in an orderly read error.
TEST_F(symbols, HugeStringTableLengthAllocatesNothing) {
  coff_image image = long_named();
  image.string_table_length_override = 0xFFFFFFFFu;
  std::vector<uint8_t> bytes = image.build();
  EXPECT_EXIT(
      {
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = rlim_t{1} << 30;
        setrlimit(RLIMIT_AS, &limit);
        current_run().coff->coff_file = open_image(bytes);
        std::exit(!load_coff(current_run(), sink) && current_run().coff->load_error == LOAD_ERR_READ
                      ? 0
                      : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
#endif

namespace {

// Many symbols of one name and different values: each is kept, the last
// is found, and loading stays linear (a chain walk per symbol to look for
// duplicates would make this file take minutes).
TEST_F(symbols, ManySymbolsOfOneNameLoadInLinearTime) {
  std::vector<coff_symbol> list;
  for (uint32_t i = 0; i < 100000; ++i) list.push_back({.name = "same", .value = i});
  list.push_back({.name = "same", .value = 5});  // an equal pair: dropped
  ASSERT_TRUE(load(with_symbols(list)));
  EXPECT_EQ(find("same"), 99999u);
}

}  // namespace
