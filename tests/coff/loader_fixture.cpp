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

bool recording_sink::write_target_memory(uint8_t* buffer, uint32_t nbytes, uint32_t address,
                                         int page) {
  return loader_test::record(buffer, nbytes, address, page);
}

bool recording_sink::in_boot_table(const section_header& section) {
  return section_in_boot_table(current_run(), section);
}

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

void loader_test::restart() {
  reset_coff_state();
  install_recorders();
  pieces.clear();
}

bool loader_test::load(const std::vector<uint8_t>& bytes) {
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
    for (size_t i = 0; i + 1 < piece.bytes.size(); i += 2) {
      uint8_t first = piece.bytes[i], second = piece.bytes[i + 1];
      words[piece.address + static_cast<uint32_t>(i / 2)] =
          static_cast<uint16_t>(big_endian_data ? first << 8 | second : second << 8 | first);
    }
  }
  return words;
}

bool loader_test::record(uint8_t* buffer, uint32_t nbytes, uint32_t address, int page) {
  int call = static_cast<int>(pieces.size());
  recorded_piece piece{current_run().coff->load_section_index, address, page, nbytes, {}};
  if (keep_bytes) piece.bytes.assign(buffer, buffer + nbytes);
  pieces.push_back(std::move(piece));
  return call != fail_at_piece;
}
