#include "coff/loader_fixture.h"

#include "engine/engine.h"
#include "support/run_parts.h"
#include "support/test_run.h"

std::vector<recorded_piece> loader_test::pieces;
bool loader_test::keep_bytes = true;
int loader_test::fail_at_piece = -1;
int loader_test::translation_starts = 0;

bool loader_test::start_translation() {
  ++translation_starts;
  return true;
}

recording_sink loader_test::sink;

bool recording_sink::headers_read() {
  return on_headers != nullptr ? on_headers() : loader_test::start_translation();
}

bool recording_sink::write_target_memory(const loaded_piece& piece) {
  return loader_test::record(piece);
}

bool recording_sink::in_boot_table(const section_header& section, int slot) {
  return section_in_boot_table(current_run(), section, slot);
}

// The sink is static, so a hook one test sets would otherwise still run in the next.
void loader_test::install_recorders() { sink.on_headers = nullptr; }

void loader_test::SetUp() {
  start_test_run();
  reset_coff_state();
  current_run().settings.verbose = 0;
  current_run().map->map_file = nullptr;
  pieces.clear();
  keep_bytes = true;
  fail_at_piece = -1;
  translation_starts = 0;
  install_recorders();
}

void loader_test::TearDown() {
  if (current_run().coff->coff_file) std::fclose(current_run().coff->coff_file);
  current_run().coff->coff_file = nullptr;
  reset_coff_state();
}

// Leaves keep_bytes, fail_at_piece and translation_starts as the test set them.
void loader_test::restart() {
  reset_coff_state();
  install_recorders();
  pieces.clear();
}

bool loader_test::load(const std::vector<uint8_t>& bytes) {
  // Several loads may run in one test; the previous image's stream is closed before its pointer is
  // overwritten.
  if (current_run().coff->coff_file) std::fclose(current_run().coff->coff_file);
  current_run().coff->coff_file = open_image(bytes);
  return load_coff(current_run(), sink);
}

bool loader_test::load(const coff_image& image) { return load(image.build()); }

bool loader_test::read(const coff_image& image) {
  if (current_run().coff->coff_file) std::fclose(current_run().coff->coff_file);
  current_run().coff->coff_file = open_image(image.build());
  current_run().coff->load_error = 0;
  return read_headers(current_run(), sink);
}

std::map<uint32_t, uint16_t> loader_test::written_words(bool big_endian_data) const {
  std::map<uint32_t, uint16_t> words;
  for (const recorded_piece& piece : pieces) {
    // Addresses count 16-bit words: four bytes at 0x80 fill 0x80 and 0x81. An odd last byte is
    // ignored.
    for (size_t i = 0; i + 1 < piece.bytes.size(); i += 2) {
      uint8_t first = piece.bytes[i], second = piece.bytes[i + 1];
      words[piece.address + static_cast<uint32_t>(i / 2)] =
          static_cast<uint16_t>(big_endian_data ? first << 8 | second : second << 8 | first);
    }
  }
  return words;
}

bool loader_test::record(const loaded_piece& piece) {
  int call = static_cast<int>(pieces.size());
  // The piece names its section by its slot and by its header; both must
  // agree with the table the loader walks.
  EXPECT_EQ(&piece.section, &current_run().coff->section_table[piece.slot]);
  recorded_piece recorded{piece.slot, piece.address, piece.page, piece.nbytes, {}};
  if (keep_bytes) recorded.bytes.assign(piece.bytes, piece.bytes + piece.nbytes);
  pieces.push_back(std::move(recorded));
  return call != fail_at_piece;
}
