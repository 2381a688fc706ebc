// Throughput of the decoder's input: field reads and the byte-by-byte syncword search.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "decoder/bit_reader.h"
#include "decoder/input_file.h"

namespace {

// A temporary file of `size` bytes; `sync_free` keeps 0xFF out so the search runs to the end.
std::string make_input(std::size_t size, bool sync_free) {
  std::mt19937 rng(1);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(sync_free ? rng() % 255 : rng());
  const std::string path = "bit_reader_bench.bin";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

void BM_ReadBits(benchmark::State& bench) {
  const std::size_t size = 4 << 20;
  const std::string path = make_input(size, false);
  const int widths[8] = {4, 6, 3, 16, 5, 2, 10, 7};
  for (auto _ : bench) {
    decoder::BitReader reader;
    decoder::open_bit_reader(reader, path, decoder::READER_BUFFER_SIZE);
    uint32_t sum = 0;
    for (int i = 0; !reader.at_end; ++i) sum += decoder::read_bits(reader, widths[i & 7]);
    benchmark::DoNotOptimize(sum);
    decoder::close_bit_reader(reader);
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * size));
  std::remove(path.c_str());
}
BENCHMARK(BM_ReadBits)->Unit(benchmark::kMillisecond);

void BM_FindSyncThroughJunk(benchmark::State& bench) {
  const std::size_t size = 4 << 20;
  const std::string path = make_input(size, true);
  for (auto _ : bench) {
    decoder::BitReader reader;
    decoder::open_bit_reader(reader, path, decoder::READER_BUFFER_SIZE);
    benchmark::DoNotOptimize(decoder::find_sync(reader));
    decoder::close_bit_reader(reader);
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * size));
  std::remove(path.c_str());
}
BENCHMARK(BM_FindSyncThroughJunk)->Unit(benchmark::kMillisecond);

}  // namespace
