// scramble: deterministic odd inputs for the output comparison, the same bytes on every machine.
//   scramble noise SEED BYTES OUT       random bytes
//   scramble frames SEED BYTES OUT      random bytes with a plausible frame header every few
//                                       hundred bytes, so the decoder parses random frames
//   scramble pcm SEED SAMPLES OUT       full-scale random 16-bit little-endian samples
//   scramble damage SEED COUNT IN OUT   IN with COUNT bytes replaced by random ones
// No output holds "ID3" or "TAG": tag handling is not what these inputs are for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct Random {
  uint64_t state;
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
};

// Rewrites the last byte of every "ID3" or "TAG" until none is left; one forward pass does,
// since a rewritten byte can only start triples that end further on.
void untag(std::string& s, Random& r) {
  for (std::size_t i = 2; i < s.size(); ++i)
    while (std::memcmp(&s[i - 2], "ID3", 3) == 0 || std::memcmp(&s[i - 2], "TAG", 3) == 0)
      s[i] = static_cast<char>(r.next() & 0xFF);
}

void put_header(std::string& s, Random& r) {
  const uint32_t bits = r.next();
  const uint32_t layer = (bits & 1) ? 3 : 2;                          // Layer I or II
  const uint32_t header = 0xFFF00000u | (1u << 19) | (layer << 17) |  // MPEG-1
                          ((bits >> 1) & 1) << 16 |                   // protection
                          ((bits >> 2) % 15) << 12 |                  // bitrate, free included
                          ((bits >> 6) % 3) << 10 |                   // valid rate
                          ((bits >> 8) & 0x3FF);                      // the rest as it comes
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>(header >> shift));
}

bool write(const char* path, const std::string& s) {
  std::ofstream out(path, std::ios::binary);
  out.write(s.data(), static_cast<std::streamsize>(s.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: scramble noise|frames|pcm|damage SEED N [IN] OUT\n");
    return 1;
  }
  const std::string what = argv[1];
  Random r{std::strtoull(argv[2], nullptr, 10) * 2654435761u + 1};
  const std::size_t n = std::strtoull(argv[3], nullptr, 10);
  std::string s;
  if (what == "noise" || what == "frames") {
    std::size_t next_header = 0;
    while (s.size() < n) {
      if (what == "frames" && s.size() >= next_header) {
        put_header(s, r);
        next_header = s.size() + 100 + r.next() % 900;
      } else {
        s.push_back(static_cast<char>(r.next() & 0xFF));
      }
    }
    s.resize(n);
    untag(s, r);
  } else if (what == "pcm") {
    for (std::size_t i = 0; i < n; ++i) {
      const uint32_t v = r.next();
      s.push_back(static_cast<char>(v & 0xFF));
      s.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
  } else if (what == "damage" && argc == 6) {
    std::ifstream in(argv[4], std::ios::binary);
    s.assign(std::istreambuf_iterator<char>(in), {});
    if (s.empty()) return 1;
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = r.next() % s.size();
      s[i] = static_cast<char>(r.next() & 0xFF);
    }
    untag(s, r);
  } else {
    std::fprintf(stderr, "scramble: unknown mode %s\n", argv[1]);
    return 1;
  }
  return write(argv[argc - 1], s) ? 0 : 1;
}
