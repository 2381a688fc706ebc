// The caps both elements offer. The sampling rates are lists of their own, so that a rate the
// library learns is one entry here.
#pragma once

// Rates ostrelenc accepts from the library's encoder.
#define OSTREL_GST_ENCODER_RATES "16000, 22050, 24000, 32000, 44100, 48000"
// Rates of the streams ostreldec decodes.
#define OSTREL_GST_DECODER_RATES "16000, 22050, 24000, 32000, 44100, 48000"
