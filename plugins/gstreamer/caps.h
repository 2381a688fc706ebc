// The pad templates of both elements, with the sampling rates the library lists.
#pragma once

#include <gst/gst.h>

// A template of `caps` (a caps string without a rate field) whose rate field lists the stream
// sampling rates of ostrel_sample_rates.
GstPadTemplate* ostrel_gst_template_with_rates(const char* name, GstPadDirection direction,
                                               const char* caps);
