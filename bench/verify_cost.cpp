// The cost of read-back verification on a run's real output: records the
// lanes' streams from the data the run converted (fed in the loader's
// 16K pieces, one call per piece, as write_lanes will) and reads
// each output file back against them.
//   verify_cost data.bin format file... (the files of a 16-bit memory:
//   two 8-bit lanes, least significant first, or one 16-bit lane; data.bin
//   in memory order, least significant byte of each word first)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "verify/verify.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: verify_cost data.bin format file...\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (!in) return 2;
  std::vector<uint8_t> data;
  uint8_t chunk[1 << 16];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
    data.insert(data.end(), chunk, chunk + got);
  std::fclose(in);
  const int format = std::atoi(argv[2]);
  const int nfiles = argc - 3;
  const uint32_t memwidth = 2;
  const uint32_t romwidth = memwidth / static_cast<uint32_t>(nfiles);

  // What arrange_bytes hands the lanes of an LS-order run: with 16-bit
  // ROMs every word most significant byte first.
  if (romwidth == 2)
    for (size_t i = 0; i + 1 < data.size(); i += 2) std::swap(data[i], data[i + 1]);
  verify_recorder recorder;
  auto start = std::chrono::steady_clock::now();
  const lane_geometry geometry = geometry_for(format, 2, static_cast<int32_t>(romwidth), false);
  for (int k = 0; k < nfiles; ++k) recorder.open_lane(k, argv[3 + k], format, geometry);
  const size_t piece = 16384;
  for (size_t at = 0; at < data.size(); at += piece) {
    const size_t n = std::min(piece, data.size() - at);
    recorder.feed_range(static_cast<uint32_t>(at / memwidth), data.data() + at,
                        static_cast<uint32_t>(n), memwidth, static_cast<int32_t>(romwidth));
  }
  for (int k = 0; k < nfiles; ++k) recorder.close_lane(k);
  auto recorded = std::chrono::steady_clock::now();
  int failed = 0;
  uint64_t bytes = 0;
  for (const expected_file& file : recorder.files()) {
    verify_outcome outcome = verify_file(file);
    if (outcome.status != VERIFY_OK) {
      std::printf("%s: status %d, line %lu, address 0%xh: %s\n", file.name.c_str(), outcome.status,
                  outcome.line, outcome.address, outcome.reason ? outcome.reason : "");
      ++failed;
    }
    bytes += outcome.data_bytes;
  }
  auto verified = std::chrono::steady_clock::now();
  size_t checkpoints = 0;
  for (const expected_file& file : recorder.files()) checkpoints += file.checkpoints.size();
  std::printf("record %.3f s, read back %.3f s, %llu data bytes, %zu checkpoints (%zu KiB)\n",
              std::chrono::duration<double>(recorded - start).count(),
              std::chrono::duration<double>(verified - recorded).count(),
              static_cast<unsigned long long>(bytes), checkpoints,
              checkpoints * sizeof(checkpoint) / 1024);
  return failed ? 1 : 0;
}
