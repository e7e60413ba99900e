// SPDX-License-Identifier: BSD-2-Clause
// libgstorvo.so: the type finder of .orvo streams and the elements orvoparse,
// orvodec and orvoenc.
#include <gst/gst.h>

#include "orvo_dec.h"
#include "orvo_enc.h"
#include "orvo_parse.h"
#include "orvo_typefind.h"

namespace {

gboolean PluginInit(GstPlugin* plugin) {
  return orvo_typefind_register(plugin) &&
         gst_element_register(plugin, "orvoparse", GST_RANK_PRIMARY + 1, GST_TYPE_ORVO_PARSE) &&
         gst_element_register(plugin, "orvodec", GST_RANK_PRIMARY, GST_TYPE_ORVO_DEC) &&
         gst_element_register(plugin, "orvoenc", GST_RANK_PRIMARY, GST_TYPE_ORVO_ENC);
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, orvo, "orvo wavelet video: type finder, parser, decoder, encoder",
                  PluginInit, VERSION, "BSD", "orvo", "orvo")
