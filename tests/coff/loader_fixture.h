// Loads COFF images built in code and records what the loader hands over.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "coff/coff.h"
#include "driver/settings.h"
#include "support/coff_writer.h"

// prefix followed by the decimal number, for generated names.
inline std::string numbered(const char* prefix, int number) {
  std::string name(prefix);
  name += std::to_string(number);
  return name;
}

struct recorded_piece {
  int section_index;
  uint32_t address;
  int page;
  uint32_t nbytes;
  std::vector<uint8_t> bytes;  // empty unless keep_bytes
};

// The loader's sink in these tests: records the pieces and counts the
// translation set-ups (or runs the one a test puts in); sections go into
// the boot table as the engine decides it.
class recording_sink final : public piece_sink {
 public:
  bool (*on_headers)() = nullptr;  // stands in for the count when set
  bool headers_read() override;
  bool write_target_memory(const loaded_piece& piece) override;
  bool in_boot_table(const section_header& section, int slot) override;
};

class loader_test : public ::testing::Test {
  friend class recording_sink;

 protected:
  void SetUp() override;
  void TearDown() override;

  // Fresh loader state for the next case of a loop, recorders in place.
  void restart();
  // Puts the image in coff_file and runs the whole load.
  bool load(const coff_image& image);
  bool load(const std::vector<uint8_t>& bytes);
  // Reads the headers only (the section table is then complete).
  bool read(const coff_image& image);

  // Every word written, keyed by address (later writes win), formed in the
  // image's data order.
  std::map<uint32_t, uint16_t> written_words(bool big_endian_data) const;

  static std::vector<recorded_piece> pieces;
  static bool keep_bytes;    // false: record addresses and counts only
  static int fail_at_piece;  // the writer answers false at this call (0-based)
  static bool record(const loaded_piece& piece);
  // Stands in for the translation set-up, which would select and reorder
  // the sections; counts its calls.
  static int translation_starts;
  static bool start_translation();
  // The seams back on the recorder and the stand-in (after a reset).
  static void install_recorders();
  static recording_sink sink;
};
