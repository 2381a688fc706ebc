// A decoded frame's public info, from the decoder's header and what the frame gave.
#pragma once

#include "decoder/frame_decoder.h"
#include "ostrel/decoder.h"

namespace engines {

void fill_info(const decoder::FrameDecoder& core, const decoder::DecodedFrame& frame,
               ostrel_frame_info& info);

}  // namespace engines
