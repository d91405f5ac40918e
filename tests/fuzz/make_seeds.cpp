// Writes the seed corpora of the fuzz targets: COFF files made by our own
// COFF writer (each behind the option-selector byte of the coff target) and
// command files. Regenerate: build/tests/make_fuzz_seeds tests/fuzz/corpus
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/coff_writer.h"

namespace fs = std::filesystem;

namespace {

void write_seed(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The selector goes first because the coff target takes its options from byte 0 and treats
// everything after it as the COFF file.
std::vector<uint8_t> with_selector(uint8_t selector, const coff_image& image) {
  std::vector<uint8_t> bytes{selector};
  std::vector<uint8_t> file = image.build();
  bytes.insert(bytes.end(), file.begin(), file.end());
  return bytes;
}

coff_image small_program() {
  coff_image image;
  image.entry = 0x80;
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {0x1234, 0x5678, 0x9ABC}});
  image.sections.push_back({.name = ".data", .load_addr = 0x100, .page = 1, .words = {0xBEEF}});
  // With no raw data there are no words to count, so the size is given directly.
  image.sections.push_back(
      {.name = ".bss", .load_addr = 0x200, .no_raw_data = true, .size_override = 16});
  // The words form two initialisation records and an end mark: 2 values for 200 (11 and 22), 1
  // value for 205 (33), then 0. Both targets lie inside the 16 words of .bss.
  image.sections.push_back({.name = ".cinit",
                            .load_addr = 0x300,
                            .flags = 0x10,
                            .words = {2, 0x200, 0x11, 0x22, 1, 0x205, 0x33, 0}});
  // The name must stay "start", since the target passes "-e start" along with -boot.
  image.symbols.push_back({.name = "start", .value = 0x80});
  // The name is longer than the 8 characters a COFF symbol entry can hold, so it has to go into
  // the string table.
  image.symbols.push_back({.name = "a_rather_long_symbol_name", .value = 0x81, .numaux = 1});
  return image;
}

void coff_seeds(const fs::path& dir) {
  fs::create_directories(dir);
  coff_image base = small_program();
  write_seed(dir / "v2_little", with_selector(0x07, base));
  write_seed(dir / "v2_intel_map", with_selector(0x41, base));

  coff_image big = base;
  big.big_endian_headers = true;
  big.big_endian_data = true;
  big.extra_flags = 0x0010;  // boot table with header
  // 22 hex is 34, and 34 % 10 = 4 picks -m2; bit 20 adds -boot.
  write_seed(dir / "v2_big_boot48", with_selector(0x22, big));

  coff_image v0 = base;
  v0.version = 0;
  v0.extra_flags = 0x0020;
  // A3 hex is 163, which picks entry 3, -m1; bits 20 and 80 add -boot and -image.
  write_seed(dir / "v0_boot45_image", with_selector(0xA3, v0));

  coff_image v1 = base;
  v1.version = 1;
  v1.opthdr_size = 0;
  v1.force_string_table_names = true;
  write_seed(dir / "v1_long_names_byte", with_selector(0x19, v1));

  coff_image large;
  // The 8200 words run from 3FF0 through 5FF7 and cross 4000 after the first 16.
  large.sections.push_back(
      {.name = ".text", .load_addr = 0x3FF0, .words = std::vector<uint16_t>(8200, 0xA55A)});
  write_seed(dir / "two_pieces_tagged", with_selector(0x06, large));
}

void cmdfile_seeds(const fs::path& dir) {
  fs::create_directories(dir);
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"roms",
       "ROMS {\n  PAGE 0: EPROM: origin = 0x8000, length = 0x4000 romwidth = 8\n"
       "  PAGE 1: DATA: o = 0x100, l = 0x100 files = { d.hex, e.hex } fill = 0xFFFF\n}\n"},
      {"sections",
       "SECTIONS { .text: paddr = 0x100 .data: paddr = boot, datawidth = 16\n"
       "  .switch(boot) .cinit = boot .const }\n"},
      {"options",
       "/* options */ -i -romwidth\n16 -memwidth 16 -fill 0FFh -order MS\n"
       "--x -e start -bootorg serial -o out.hex -q -image -zero -byte\n"},
      {"errors",
       "ROMS { EPROM: origin = 0x8000, }\n-romwidth 12 SECTIONS { .t: paddr = ((0x100)) }\n"},
      {"names", "prog.out \"quoted name\" c:\\work\\a.out my-file.out\n"},
  };
  // These seeds have no selector byte, because the command-file target uses its whole input as the
  // text.
  for (const auto& [name, text] : texts)
    write_seed(dir / name, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
  // The default path is relative, so without an argument the program must be started from the
  // folder that holds tests.
  fs::path root = argc > 1 ? argv[1] : "tests/fuzz/corpus";
  coff_seeds(root / "coff");
  cmdfile_seeds(root / "cmdfile");
  return 0;
}
