// The cost of read-back verification on a run's real output: records the
// lanes' streams from the data the run converted (fed in the loader's
// 16K pieces, one call per lane per piece, as the lanes will) and reads
// each output file back against them.
//   verify_cost data.bin format file... (one file per 8-bit lane of a
//   16-bit memory, least significant first; data.bin in memory order)
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

  verify_recorder recorder;
  auto start = std::chrono::steady_clock::now();
  const lane_geometry geometry = geometry_for(format, 2, static_cast<int32_t>(romwidth), false);
  for (int k = 0; k < nfiles; ++k) recorder.open_lane(k, argv[3 + k], format, geometry);
  const size_t piece = 16384;
  for (size_t at = 0; at < data.size(); at += piece) {
    const size_t n = std::min(piece, data.size() - at);
    for (int k = 0; k < nfiles; ++k)
      recorder.feed(k, static_cast<uint32_t>(at / memwidth), data.data() + at + k * romwidth,
                    memwidth, romwidth, static_cast<uint32_t>(n / memwidth));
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
  std::printf("record %.3f s, read back %.3f s, %llu data bytes\n",
              std::chrono::duration<double>(recorded - start).count(),
              std::chrono::duration<double>(verified - recorded).count(),
              static_cast<unsigned long long>(bytes));
  return failed ? 1 : 0;
}
