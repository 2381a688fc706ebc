/*
 * Delays each coded frame until the next frame's ScF-CRC is known. The frame writer drains into
 * `held` through HeldSink, finish_dab_frame adds the tail and marks the frame held, and
 * take_scf_crc patches that tail and passes the bytes to the run's writer. For each frame
 * take_scf_crc has to come before finish_dab_frame, or two frames would pile up in `held`.
 */
#include "encoder/dab_frame.h"

#include <memory>

namespace encoder {
namespace {

constexpr int MAX_DAB_FRAME_BYTES = 144 * 384 / 48;  // 384 kbit/s at 48 kHz

class HeldSink : public ByteSink {
 public:
  explicit HeldSink(std::vector<uint8_t>& held) : held_(held) {}
  void put(const uint8_t* bytes, std::size_t n) override {
    held_.insert(held_.end(), bytes, bytes + n);
  }

 private:
  std::vector<uint8_t>& held_;
};

void release(DabEncoder& dab, BitWriter& out) {
  for (uint8_t b : dab.held) write_bits(out, b, 8);
  dab.held.clear();
  dab.holding = false;
}

}  // namespace

void start_dab(DabEncoder& dab, const DabSettings& settings, const format::CodingParams& params) {
  dab.enabled = true;
  dab.xpad_bytes = settings.xpad_bytes;
  dab.crc_groups = format::scf_crc_groups(params.sblimit);
  dab.pad = format::PadProducer(settings.xpad_bytes);
  dab.held.reserve(MAX_DAB_FRAME_BYTES);
  start_bit_writer(dab.frame_writer, std::make_unique<HeldSink>(dab.held), WRITER_BUFFER_SIZE);
}

int dab_budget_bits(const DabEncoder& dab, int frame_bits) {
  return frame_bits - 8 * (dab.xpad_bytes + dab.crc_groups + format::FPAD_BYTES);
}

void take_scf_crc(DabEncoder& dab, const format::ScfCrc& crc, BitWriter& out) {
  // Stored even when nothing is held yet, as at the first frame.
  dab.scf_crc = crc;
  if (!dab.holding) return;
  format::put_scf_crc(dab.held.data() + dab.held.size(), crc);
  release(dab, out);
}

void finish_dab_frame(DabEncoder& dab) {
  // X-PAD, ScF-CRC and F-PAD as zeros first, then filled in place.
  const int tail = dab.xpad_bytes + dab.crc_groups + format::FPAD_BYTES;
  // The frame must end on a byte boundary, since the drain leaves a partly filled byte behind.
  for (int i = 0; i < tail; ++i) write_bits(dab.frame_writer, 0, 8);
  drain_bit_writer(dab.frame_writer);
  format::FramePad pad;
  dab.pad.next_frame(pad);
  format::put_frame_pad(dab.held.data() + dab.held.size(), dab.crc_groups, pad);
  dab.holding = true;
}

void flush_held_frame(DabEncoder& dab, BitWriter& out) {
  if (dab.holding) release(dab, out);
}

}  // namespace encoder
