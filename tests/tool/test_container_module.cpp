// SPDX-License-Identifier: BSD-2-Clause
// The tool's container module: runs on bare streams and Y4M never load
// libavformat, a container does; the module is found beside the program,
// through links to it; without it, or with a file that is not the module of
// this orvo, a container input or output is refused with a message naming
// the module and why, and everything else works.
#include "tool_fixture.h"

namespace {

using namespace orvo_tool_test;

class ContainerModuleTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    WriteFile(P("in.y4m"), MakeY4m(48, 32, " F25:1 C420jpeg", 3));
    Ok("orvo encode -q in.y4m s.orvo && orvo encode -q in.y4m s.mkv");
  }
  // A copy of the tool in tree/bin, with `module` (none when empty) where
  // it looks for its module, as in the build tree; the tool's path.
  fs::path CopyTool(const std::string& tree, const std::string& module) {
    const fs::path bin = P(tree) / "bin";
    fs::create_directories(bin);
    fs::copy_file(kTool, bin / "orvo");
    if (!module.empty()) {
      fs::create_directories(ModulePlace(tree).parent_path());
      fs::copy_file(module, ModulePlace(tree));
    }
    return bin / "orvo";
  }
  fs::path ModulePlace(const std::string& tree) {
    const fs::path fromTool = fs::path(ORVO_MODULE_PATH).lexically_relative(fs::path(kTool).parent_path());
    return (fs::canonical(P(tree)) / "bin" / fromTool).lexically_normal();
  }
};

// What the dynamic loader reports loading, for each command line.
TEST_F(ContainerModuleTest, OnlyContainersLoadLibavformat) {
  const struct {
    const char* args;
    bool libav;
  } cases[] = {{"--version", false},
               {"encode -q in.y4m t.orvo", false},
               {"decode -q s.orvo out.y4m", false},
               {"info s.orvo", false},
               {"truncate -q --bpp 1 s.orvo t.orvo", false},
               {"decode -q s.mkv out.y4m", true},
               {"encode -q in.y4m t.avi", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Ok(std::string("env LD_DEBUG=libs LD_DEBUG_OUTPUT=loads \"$ORVO\" ") + c.args + " >/dev/null");
    std::string loads;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind("loads.", 0) == 0) loads += ReadFile(e.path()), fs::remove(e.path());
    ASSERT_NE(loads.find("liborvo.so.1"), std::string::npos) << loads;  // the report was there to read
    EXPECT_EQ(loads.find("libavformat.so") != std::string::npos, c.libav);
  }
}

// A copy of the tool with its module beside it, run through a link: the
// module is found from where the program is, not from the link's place.
TEST_F(ContainerModuleTest, ModuleIsFoundBesideTheProgram) {
  const fs::path tool = CopyTool("tree", ORVO_MODULE_PATH);
  fs::create_symlink(tool, P("orvo-link"));
  EXPECT_NE(Ok("./orvo-link --version").out.find("\ncontainers: Matroska, AVI and MOV through libavformat " ORVO_LIBAVFORMAT_VERSION " (" +
                                             ModulePlace("tree").string() + ")\n"),
            std::string::npos);
  Ok("./orvo-link encode -q in.y4m t.mkv && ./orvo-link decode -q t.mkv t.y4m && orvo decode -q s.mkv s.y4m");
  EXPECT_TRUE(ReadFile(P("t.mkv")) == ReadFile(P("s.mkv")));
  EXPECT_TRUE(ReadFile(P("t.y4m")) == ReadFile(P("s.y4m")));
}

// No module, a file that is no shared object, modules of another orvo: the
// container output (exit 2) and input (exit 3) are refused, naming the
// module and why, and leave no output; bare streams and Y4M work.
TEST_F(ContainerModuleTest, WithoutTheModuleContainersAreRefused) {
  WriteFile(P("junk.so"), std::string(4096, 'x'));
  const struct {
    const char* tree;
    std::string module;
    const char* why;
  } cases[] = {{"missing", "", "cannot open shared object file"},
               {"junk", P("junk.so").string(), "invalid ELF header"},
               {"abi", ORVO_FOREIGN_ABI_MODULE, "belongs to another orvo (" ORVO_VERSION_STRING ", module interface"},
               {"version", ORVO_FOREIGN_VERSION_MODULE, "belongs to another orvo (0.9.9, module interface"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tree);
    const std::string tool = CopyTool(c.tree, c.module).string(), module = ModulePlace(c.tree).string();
    Ok(tool + " encode -q in.y4m t.orvo && " + tool + " decode -q s.orvo t.y4m && cmp t.orvo s.orvo");
    const struct {
      std::string args, what;
      int code;
    } refused[] = {{"encode -q in.y4m t.mkv", "cannot write t.mkv as Matroska: ", 2},
                   {"decode -q s.mkv t2.y4m", "s.mkv: not a bare orvo stream, and Matroska, AVI and MOV cannot be read: ", 3}};
    for (const auto& r : refused) {
      Outcome o = Sh(tool + " " + r.args);
      EXPECT_EQ(o.code, r.code) << o.err;
      EXPECT_EQ(o.err.rfind("orvo: " + r.what + "container support is not installed (" + module, 0), 0u) << o.err;
      EXPECT_NE(o.err.find(c.why), std::string::npos) << o.err;
    }
    EXPECT_FALSE(fs::exists(P("t.mkv")) || fs::exists(P("t2.y4m")));
    if (c.module.empty()) {
      EXPECT_NE(Ok(tool + " --version").out.find("\ncontainers: bare .orvo streams only: container support is not "
                                                 "installed (no " + module + ")\n"),
                std::string::npos);
    }
  }
}

}  // namespace
