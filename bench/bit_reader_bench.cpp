// Throughput of the decoder's input: field reads.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "decoder/bit_reader.h"

namespace {

// `size` random bytes.
std::string make_input(std::size_t size) {
  // A fixed seed gives the same bytes in each run, so timings can be compared.
  std::mt19937 rng(1);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

void start(decoder::BitReader& reader, const std::string& bytes) {
  decoder::start_bit_reader(reader, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void BM_ReadBits(benchmark::State& bench) {
  const std::size_t size = 4 << 20;
  const std::string bytes = make_input(size);
  // Eight reads take 53 bits, not whole bytes, so fields begin at shifting bit positions.
  const int widths[8] = {4, 6, 3, 16, 5, 2, 10, 7};
  for (auto _ : bench) {
    decoder::BitReader reader;
    // Restarted in each pass, because the loop below runs the reader to its end.
    start(reader, bytes);
    uint32_t sum = 0;
    // i & 7 cycles through the eight widths.
    for (int i = 0; !reader.at_end; ++i) sum += decoder::read_bits(reader, widths[i & 7]);
    benchmark::DoNotOptimize(sum);
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * size));
}
BENCHMARK(BM_ReadBits)->Unit(benchmark::kMillisecond);

}  // namespace
