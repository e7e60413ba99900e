// SPDX-License-Identifier: BSD-2-Clause
// The type finder of bare .orvo streams (video/x-orvo, extension "orvo").
#pragma once

#include <gst/gst.h>

gboolean orvo_typefind_register(GstPlugin* plugin);
