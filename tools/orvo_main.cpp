// SPDX-License-Identifier: BSD-2-Clause
// The orvo command-line tool: Y4M in and out, streams, truncation,
// downscaling, inspection and a built-in demo. The command line is parsed
// with CLI11; each subcommand lives in its own cmd_*.cpp.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "commands.h"
#include "console.h"
#include "container_format.h"
#include "output_file.h"
#include "orvo/orvo.hpp"
#include "thread_count.h"
#include "tool_error.h"

namespace {

using namespace orvo::tool;

// Turns a command line into filled option structs and one call of a command function. main binds
// options to struct fields, lets CLI11 parse and check the values, then runs the subcommand that
// was parsed. Checks that need several options, or the terminal, come after parsing and throw
// ToolError. Every failure caught in main ends in an exit code: a parse error gives kExitUsage, a
// ToolError its own code, other standard exceptions kExitOutput. The helpers ahead of main declare
// what several commands share.
const char* kExitCodes =
    "Exit codes: 0 success; 1 the output could not be written; 2 usage error; 3 bad input (missing,\n"
    "unreadable, not Y4M / not an orvo stream or container with one, unsupported content, above\n"
    "--max-pixels); 4 a damaged or cut frame, bytes that hold no frame, a frame the codec refused, or\n"
    "a container that ends damaged (the good frames are kept with --keep-going).\n";

// A file name argument: "-" is standard input or output.
CLI::Option* AddPath(CLI::App* app, const char* name, std::string& target, const char* text) {
  // A name without dashes makes a positional argument, so the order of the AddPath calls is the
  // order on the command line: input first, then output.
  return app->add_option(name, target, text)->required();
}

// Bits per pixel: a finite number above 0 and at most 64 (no frame holds
// more), so that nan, infinities and negatives are refused as such.
const CLI::Validator kBitsPerPixel(
    [](std::string& text) -> std::string {
      char* end = nullptr;
      double v = std::strtod(text.c_str(), &end);
      // The end pointer catches trailing text, as in "1.5x", where strtod stops at the x. The
      // isfinite test is needed for nan, which passes both comparisons because each is false for
      // it.
      if (text.empty() || *end != '\0' || !std::isfinite(v) || v <= 0 || v > 64)
        return "'" + text + "' is not a number of bits per pixel above 0 and at most 64";
      // An empty string tells CLI11 that the value is accepted; any other text becomes the parse
      // error.
      return "";
    },
    "B", "bits per pixel");

// The pixel limit of every command that opens a decoder for a stream.
void AddMaxPixels(CLI::App* app, uint64_t& maxPixels) {
  // The cast makes the product 64-bit: 65535 * 65535 is 4294836225, which overflows a 32-bit int.
  app->add_option("--max-pixels", maxPixels,
                  "refuse streams whose pictures have more pixels, before anything is allocated (default " +
                      std::to_string(kDefaultMaxPixels) + ", 8192x8192)")
      ->check(CLI::Range(uint64_t(1), uint64_t(65535) * 65535));
}

// The threads a command codes frames on (a frame, or a group of an intra
// frame and the inter frames coded against it, per thread at a time).
void AddThreads(CLI::App* app, size_t& threads) {
  // Set before the option is declared, because the help text prints this value and it stays in
  // force when --threads is absent.
  threads = DefaultThreads();
  app->add_option("--threads", threads,
                  "code N frames (or groups) at once, each on a thread of its own; the output is the same for "
                  "any N (default: the cores the process may use, at most " +
                      std::to_string(kThreadCap) + "; " + std::to_string(threads) + " here)")
      ->check(CLI::Range(size_t(1), size_t(256)));
}

// What decode, truncate, downscale, mux and demux share: damage, the pixel
// limit, quiet; and the threads of those that code frames (mux and demux
// copy them: their run is the reading and writing). kept: what --keep-going
// keeps.
void AddStreamOptions(CLI::App* app, StreamOptions& o, const char* kept, bool threads = true) {
  // The text in kept lands between two commas of the help sentence, so it must be a verb phrase
  // such as "mux every good frame".
  app->add_flag("-k,--keep-going", o.keepGoing,
                std::string("report and skip damaged frames and bytes that hold no frame, ") + kept +
                    ", and still exit 4");
  AddMaxPixels(app, o.maxPixels);
  // Without this call the command has no --threads option and o.threads keeps the value its struct
  // starts with.
  if (threads) AddThreads(app, o.threads);
  app->add_flag("-q,--quiet", o.quiet, "no progress line, summary or notes");
}

// The output's container: mkv, avi, mov or orvo (bare).
void AddContainer(CLI::App* app, std::string& container, const char* otherwise) {
  // The names are matched exactly, so "MKV" is refused. When the option is absent the string is
  // left as it was, and the command has to choose by the output name.
  app->add_option("--container", container,
                  std::string("write the output as Matroska, AVI, MOV or a bare stream (default: the output name's "
                              "extension .mkv, .avi, .mov or .orvo, else ") + otherwise + ")")
      ->check(CLI::IsMember({"mkv", "avi", "mov", "orvo"}));
}

// Binary data is not written to a terminal.
void RefuseTerminalStdout(const std::string& path) {
  if (path == "-" && StdoutIsTerminal())
    throw ToolError(kExitUsage, "refusing to write binary data to a terminal; redirect stdout or name a file");
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before any command can create a temporary file, so the handler is in place when the
  // first one is registered for removal.
  InstallSignalCleanup();
  CLI::App app{"orvo: encode, decode, truncate, downscale and inspect orvo video streams.\n"
               "Pictures come and go as YUV4MPEG2 (Y4M), frames as bare .orvo streams or in Matroska, AVI and MOV\n"
               "files; '-' means standard input or output."};
  app.footer(std::string("\nRun `orvo demo` for a round trip on built-in content, `orvo COMMAND --help` for a command.\n") +
             kExitCodes);
  // Exactly one command must be given; otherwise parsing fails and the run ends as a usage error.
  app.require_subcommand(1);
  // The tool has the library's version.
  char version[64];
  // snprintf cuts the text at 63 characters rather than overrun the buffer. The version byte is
  // cast because %x expects an unsigned int.
  std::snprintf(version, sizeof version, "orvo %s (bitstream version 0x%02x)", orvo::kVersionString,
                unsigned(orvo::kBitstreamVersion));
  // The lambda holds its own copy of the line, and ContainerSupport() is called only when
  // --version is given.
  app.set_version_flag("--version", [line = std::string(version)] { return line + "\ncontainers: " + ContainerSupport(); });

  // CLI11 keeps references to these fields and writes them during parse, so every options struct
  // must live in main until the command has run.
  EncodeOptions enc;
  CLI::App* encode = app.add_subcommand("encode", "Y4M (8-bit 4:2:2, 4:2:0, mono) to an .orvo stream or a container");
  AddPath(encode, "input", enc.input, "Y4M input, - for stdin");
  AddPath(encode, "output", enc.output, ".orvo, .mkv, .avi or .mov output, - for stdout");
  AddContainer(encode, enc.container, "a bare stream");
  // By the rule in the help text, 1920x1080 gets 6 levels, since 1080 / 64 is 16.9, while 1280x720
  // gets 5, since 720 / 64 is only 11.25 but 720 / 32 is 22.5.
  encode->add_option("--levels", enc.levels,
                     "wavelet levels 1-7 (default from the picture size: the most, up to 6, that keep the "
                     "coarsest level at least 16 pixels in both directions)")
      ->check(CLI::Range(1, 7));
  encode->add_option("--gop", enc.gop, "group of pictures: 1 intra frame then N-1 inter frames against it (default 1: all intra)")
      ->check(CLI::Range(1, 1 << 30));
  encode->add_flag("--inter-kind", enc.interKind, "code inter frames in inter mode 2 instead of 1");
  // S is an exponent: the default 5 stands for a threshold of 32, and the range 0 to 6 covers 1 to
  // 64.
  encode->add_option("--change-shift", enc.changeShift, "inter change threshold 2^S, 0-6 (default 5)")
      ->check(CLI::Range(0, 6));
  // For example, D = 4 leaves half a byte per pixel of the 2-byte budget, which is 1036800 bytes
  // for a 1920x1080 frame.
  encode->add_option("--rate-divisor", enc.rateDivisor,
                     "divide the codec's byte budget (2 bytes per pixel) by D (default 1: lossless)")
      ->check(CLI::Range(1, 1 << 30));
  encode->add_option("--bpp", enc.bpp, "cut every frame to at most B bits per pixel")->check(kBitsPerPixel);
  AddThreads(encode, enc.threads);
  encode->add_flag("-q,--quiet", enc.quiet, "no progress line, summary or notes");
  encode->footer(
      "\nExamples:\n"
      "  orvo encode in.y4m out.orvo\n"
      "  orvo encode --gop 8 --bpp 2 in.y4m out.orvo\n"
      "  orvo encode --gop 8 in.y4m out.mkv\n"
      "  ffmpeg -i in.mp4 -pix_fmt yuv422p -f yuv4mpegpipe - | orvo encode - out.orvo\n");

  DecodeOptions dec;
  CLI::App* decode = app.add_subcommand("decode", ".orvo stream or container to Y4M");
  AddPath(decode, "input", dec.input, ".orvo, .mkv, .avi or .mov input, - for stdin");
  AddPath(decode, "output", dec.output, "Y4M output, - for stdout");
  // The range is the general bound only. How many levels the stream really has is not known until
  // it is opened, so that cannot be checked here.
  decode->add_option("--depth", dec.depth, "output depth: the picture halved D times (0: full size)")
      ->check(CLI::Range(0, 7));
  decode->add_option("--format", dec.format, "output pixel format (default: the stream's)")
      ->check(CLI::IsMember({"422", "420", "mono"}));
  decode->add_option("--start", dec.start,
                     "first frame written (0: the first); decoding starts at the last intra frame at or before it, "
                     "reached through a container's index, or over a file's frame headers")
      ->check(CLI::Range(uint64_t(0), uint64_t(1) << 40));
  // With --start 250, --frames 25 covers frames 250 to 274. Both limits are 2^40, so start plus
  // count is at most 2^41 and cannot overflow 64 bits.
  decode->add_option("--frames", dec.frames, "frames written from --start on (default: all)")
      ->check(CLI::Range(uint64_t(1), uint64_t(1) << 40));
  AddStreamOptions(decode, dec, "decode every good frame and a cut last frame (as the truncated frame it is)");
  decode->footer(
      "\nExamples:\n"
      "  orvo decode in.orvo out.y4m\n"
      "  orvo decode --depth 1 --format 420 in.orvo half.y4m\n"
      "  orvo decode --start 250 --frames 25 in.mkv second.y4m\n"
      "  orvo decode in.orvo - | ffplay -\n"
      "  orvo decode in.orvo - | ffmpeg -i - -c:v libx264 out.mp4\n");

  TruncateOptions tru;
  CLI::App* truncate = app.add_subcommand("truncate", "cut every frame of a stream to a size");
  AddPath(truncate, "input", tru.input, ".orvo, .mkv, .avi or .mov input, - for stdin");
  AddPath(truncate, "output", tru.output, "output (the input's container), - for stdout");
  AddContainer(truncate, tru.container, "the input's");
  // The two option pointers are kept because the check after parsing asks whether each was given,
  // not what value its field holds.
  CLI::Option* bpp = truncate->add_option("--bpp", tru.bpp, "at most B bits per pixel per frame")->check(kBitsPerPixel);
  // The lower bound is the 52-byte header that OrvoStreamReader reads first; a smaller cut would
  // split it.
  CLI::Option* bytes = truncate->add_option("--bytes", tru.bytes, "at most N bytes per frame (52 or more)")
                           ->check(CLI::Range(uint64_t(52), uint64_t(0x7FFFFFFF)));
  // This refuses both options together during parsing. It does not demand one of them; that test
  // follows the parse.
  bpp->excludes(bytes);
  AddStreamOptions(truncate, tru, "truncate every good frame");
  truncate->footer(
      "\nExactly one of --bpp and --bytes. Every prefix of a frame decodes, so a cut frame stays a valid frame.\n"
      "Examples:\n"
      "  orvo truncate --bpp 1.5 in.orvo small.orvo\n"
      "  orvo truncate --bytes 20000 in.orvo - | orvo decode - out.y4m\n"
      "  orvo truncate --bpp 2 in.mkv small.mkv   (the other tracks and every timestamp kept)\n");

  DownscaleOptions dsc;
  CLI::App* downscale = app.add_subcommand("downscale", "drop the finest levels: half (quarter...) size without decoding");
  AddPath(downscale, "input", dsc.input, ".orvo, .mkv, .avi or .mov input (4:2:2 or 4:2:0), - for stdin");
  AddPath(downscale, "output", dsc.output, "output (the input's container), - for stdout");
  AddContainer(downscale, dsc.container, "the input's");
  // As with --depth, the limit of levels-1 depends on the stream, so only the general bound is
  // checked here. Dropping 2 levels takes 1920x1080 to 480x270.
  downscale->add_option("--drop", dsc.drop, "levels to drop, 1 to levels-1 (default 1: half size)")
      ->check(CLI::Range(1, 7));
  AddStreamOptions(downscale, dsc, "downscale every good frame");
  downscale->footer(
      "\nLuma-only streams cannot be downscaled.\n"
      "Examples:\n"
      "  orvo downscale in.orvo half.orvo\n"
      "  orvo downscale --drop 2 in.orvo - | orvo decode - quarter.y4m\n"
      "  orvo downscale in.mov half.mov\n");

  MuxOptions mux;
  CLI::App* muxer = app.add_subcommand("mux", "the frames of a stream into a Matroska, AVI or MOV file, byte for byte");
  AddPath(muxer, "input", mux.input, ".orvo input (or a container), - for stdin");
  AddPath(muxer, "output", mux.output, ".mkv, .avi or .mov output, - for stdout");
  AddContainer(muxer, mux.container, "none: name one");
  AddStreamOptions(muxer, mux, "mux every good frame", false);
  muxer->footer(
      "\nThe frame rate, aspect, field order and colour range come from the frames' host bytes.\n"
      "Examples:\n"
      "  orvo mux in.orvo out.mkv\n"
      "  orvo encode in.y4m - | orvo mux --container mkv - - | ffprobe -\n");

  // The same struct as for mux, but no --container is declared, because the output is always a
  // bare stream.
  MuxOptions demux;
  CLI::App* demuxer = app.add_subcommand("demux", "the frames of a Matroska, AVI or MOV file into a bare .orvo stream");
  AddPath(demuxer, "input", demux.input, ".mkv, .avi or .mov input, - for stdin");
  AddPath(demuxer, "output", demux.output, ".orvo output, - for stdout");
  AddStreamOptions(demuxer, demux, "demux every good frame", false);
  demuxer->footer(
      "\nThe other tracks are not kept. Examples:\n"
      "  orvo demux in.mkv out.orvo\n"
      "  orvo demux in.mov - | orvo info -\n");

  InfoOptions inf;
  CLI::App* info = app.add_subcommand("info", "what a stream holds, frame by frame");
  AddPath(info, "input", inf.input, ".orvo, .mkv, .avi or .mov input, - for stdin");
  info->add_flag("--json", inf.json, "print JSON instead of a table");
  // info takes only the pixel limit and threads of the shared options: it lists damaged frames
  // anyway, so --keep-going would change nothing.
  AddMaxPixels(info, inf.maxPixels);
  AddThreads(info, inf.threads);
  info->footer(
      "\nExit code 4 when a frame is damaged or cut, or bytes hold no frame; every frame is listed all the same.\n"
      "Examples:\n"
      "  orvo info in.orvo\n"
      "  orvo info --json in.orvo | python3 -m json.tool\n");

  CLI::App* demo = app.add_subcommand("demo", "round trip of built-in moving content, with timing and a truncated decode");
  demo->footer(
      "\nExit code 0 only when the untruncated frames decode exactly.\n"
      "Example:\n"
      "  orvo demo\n");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version requests also arrive as ParseError, with code 0. CLI11's other codes are
    // folded into kExitUsage, so scripts see only the documented ones.
    int code = app.exit(e);  // prints help, version or the parse error
    return code == 0 ? kExitOk : kExitUsage;
  }

  try {
    // Thrown inside the try block, so it is printed and turned into an exit code like the errors
    // of the commands themselves.
    if (truncate->parsed() && bpp->count() == 0 && bytes->count() == 0)
      throw ToolError(kExitUsage, "truncate: give --bpp or --bytes");
    // The comma operator runs the terminal check first; if it throws, the command never starts and
    // no output is opened.
    if (encode->parsed()) return RefuseTerminalStdout(enc.output), RunEncode(enc);
    if (decode->parsed()) return RefuseTerminalStdout(dec.output), RunDecode(dec);
    if (truncate->parsed()) return RefuseTerminalStdout(tru.output), RunTruncate(tru);
    if (downscale->parsed()) return RefuseTerminalStdout(dsc.output), RunDownscale(dsc);
    if (muxer->parsed()) return RefuseTerminalStdout(mux.output), RunMux(mux);
    if (demuxer->parsed()) return RefuseTerminalStdout(demux.output), RunDemux(demux);
    // info and demo skip the terminal check because they take no output path and print text.
    if (info->parsed()) return RunInfo(inf);
    if (demo->parsed()) return RunDemo();
  } catch (const ToolError& e) {
    // Pushes out what was already printed, so that it comes before the error message when both
    // streams go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "orvo: %s\n", e.what());
    return e.code();
  } catch (const std::bad_alloc&) {
    // This handler must stay ahead of the std::exception one, which would otherwise catch
    // bad_alloc and print its less clear text.
    std::fprintf(stderr, "orvo: out of memory\n");
    return kExitOutput;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvo: %s\n", e.what());
    return kExitOutput;
  }
  // Reached only if no branch matched. A new subcommand that lacks a branch in the list would end
  // here as a usage error.
  return kExitUsage;
}
