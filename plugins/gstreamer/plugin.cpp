// libgstostrel: both elements in one plugin.
#include <gst/gst.h>

#include "ostrel_dec.h"
#include "ostrel_enc.h"

static gboolean plugin_init(GstPlugin* plugin) {
  gboolean ok = GST_ELEMENT_REGISTER(ostrelenc, plugin);
  // Registering comes first in the expression, so the decoder is registered even when the encoder
  // failed; the result is true only if both succeeded.
  ok = GST_ELEMENT_REGISTER(ostreldec, plugin) && ok;
  return ok;
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, ostrel,
                  "MPEG-1 audio Layer I/II encoding and decoding with libostrel", plugin_init,
                  OSTREL_PLUGIN_VERSION, "MIT/X11", "ostrel", "the ostrel and palvo developers")
