// SPDX-License-Identifier: BSD-2-Clause
// main() of the plugin's tests. GStreamer starts in a registry of the tests'
// own, whose plugins are libgstorvo.so and the machine's plugins linked into
// a folder of the build (scanned in this process: the plugin scanner helper
// could not load an instrumented plugin in sanitized builds). The same
// variables reach every program the tests run.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class GstEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    gst_init(nullptr, nullptr);
    // A critical or warning from GLib or GStreamer is a fault of the test or the plugin.
    g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
  }
  void TearDown() override { gst_deinit(); }
};

}  // namespace

int main(int argc, char** argv) {
  for (const char* suffix : {"", "_1_0"}) {
    std::string s(suffix);
    setenv(("GST_REGISTRY" + s).c_str(), ORVO_GST_REGISTRY, 1);
    setenv(("GST_PLUGIN_SYSTEM_PATH" + s).c_str(), ORVO_GST_SYSTEM_PLUGINS, 1);
    setenv(("GST_PLUGIN_PATH" + s).c_str(), ORVO_GST_PLUGIN_DIR, 1);
  }
  setenv("GST_REGISTRY_FORK", "no", 1);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new GstEnvironment);
  return RUN_ALL_TESTS();
}
