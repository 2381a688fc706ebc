// The cores' bit writer and bit reader over strings, for tests of what they write and read.
#pragma once

#include <memory>
#include <string>

#include "decoder/bit_reader.h"
#include "encoder/bit_writer.h"

namespace stream_io {

class StringSink : public encoder::ByteSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  void put(const uint8_t* bytes, std::size_t n) override {
    out_.append(reinterpret_cast<const char*>(bytes), n);
  }

 private:
  std::string& out_;
};

// A writer whose bytes, close_bit_writer's included, go to `out`.
inline void start_string_writer(encoder::BitWriter& writer, std::string& out) {
  encoder::start_bit_writer(writer, std::make_unique<StringSink>(out), encoder::WRITER_BUFFER_SIZE);
}

// A reader over the whole of `bytes`, which must outlive it.
inline void start_string_reader(decoder::BitReader& reader, const std::string& bytes) {
  decoder::start_bit_reader(reader, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace stream_io
