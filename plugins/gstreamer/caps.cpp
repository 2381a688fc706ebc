/*
 * Parses a caps string, sets its rate field to a list built at run time, and wraps the result in
 * an always-present pad template.
 */
#include "caps.h"

#include <ostrel/encoder.h>

GstPadTemplate* ostrel_gst_template_with_rates(const char* name, GstPadDirection direction,
                                               const char* caps_string) {
  int rates[16];
  const size_t count = ostrel_sample_rates(rates, G_N_ELEMENTS(rates));
  GValue list = G_VALUE_INIT, rate = G_VALUE_INIT;
  g_value_init(&list, GST_TYPE_LIST);
  g_value_init(&rate, G_TYPE_INT);
  // The second bound keeps reads inside rates should count exceed its 16 entries.
  for (size_t i = 0; i < count && i < G_N_ELEMENTS(rates); ++i) {
    g_value_set_int(&rate, rates[i]);
    gst_value_list_append_value(&list, &rate);
  }
  GstCaps* caps = gst_caps_from_string(caps_string);
  gst_caps_set_value(caps, "rate", &list);
  g_value_unset(&rate);
  g_value_unset(&list);
  GstPadTemplate* pad_template = gst_pad_template_new(name, direction, GST_PAD_ALWAYS, caps);
  // The template keeps its own reference to the caps.
  gst_caps_unref(caps);
  return pad_template;
}
