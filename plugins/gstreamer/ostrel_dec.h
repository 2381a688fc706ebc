// ostreldec: MPEG-1 audio Layer I/II, framed by a parser or as plain bytes, to 16-bit PCM
// through libostrel's decoder.
#pragma once

#include <gst/audio/gstaudiodecoder.h>

G_BEGIN_DECLS

#define GST_TYPE_OSTREL_DEC (gst_ostrel_dec_get_type())
G_DECLARE_FINAL_TYPE(GstOstrelDec, gst_ostrel_dec, GST, OSTREL_DEC, GstAudioDecoder)
GST_ELEMENT_REGISTER_DECLARE(ostreldec);

G_END_DECLS
