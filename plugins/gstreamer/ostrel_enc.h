// ostrelenc: 16-bit PCM to MPEG-1 audio Layer I/II frames through libostrel's encoder, one
// output buffer per frame.
#pragma once

#include <gst/audio/gstaudioencoder.h>

G_BEGIN_DECLS

#define GST_TYPE_OSTREL_ENC (gst_ostrel_enc_get_type())
G_DECLARE_FINAL_TYPE(GstOstrelEnc, gst_ostrel_enc, GST, OSTREL_ENC, GstAudioEncoder)
GST_ELEMENT_REGISTER_DECLARE(ostrelenc);

G_END_DECLS
