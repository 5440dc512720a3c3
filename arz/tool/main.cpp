// arz [OPTIONS] [FILE...]: compresses FILE into FILE.arz (or with -d restores
// FILE.arz into FILE), in the manner of zstd and xz. See command_line.hpp for
// the options, and docs/arz.md and arz(1).
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "arz/stream.hpp"
#include "models/model_choice.hpp"
#include "ari/settings_string.hpp"
#include "command_line.hpp"
#include "fd_streams.hpp"
#include "support/file_error.hpp"
#include "support/input_file.hpp"
#include "support/output_file.hpp"
#include "support/progress_line.hpp"
#include "support/sizes.hpp"
#include "support/standard_streams.hpp"

namespace {

using namespace arz;
using namespace arz::tool;
using ari::support::file_error;
using ari::support::human_size;

// Its length of four is written out again as a number where process_file strips the suffix, so the
// two must change together.
constexpr const char* SUFFIX = ".arz";

// "-" is shown as a stream, and `output` says which one, since the same name means standard input
// for a source and standard output for a destination. Other names come back unchanged.
std::string display_name(const std::string& name, bool output) {
    if (name == "-") return output ? "(stdout)" : "(stdin)";
    return name;
}

// arz's progress: bytes in (with the share of the input when its size is
// known) and out, on the tools' progress line.
class progress_meter {
public:
    // total: the input's size when known, else 0.
    progress_meter(bool enabled, std::string name, std::uint64_t total)
        : line_(enabled), name_(std::move(name)), total_(total) {}
    // The returned function holds `this`, so the meter must outlive the coding call it is handed
    // to; process_file keeps both in one scope. A disabled line gives an empty function instead of
    // one that does nothing.
    progress_fn callback() {
        if (!line_.enabled()) return {};
        return [this](std::uint64_t in, std::uint64_t out) {
            if (!line_.due()) return;
            // Stays an empty string when the total is 0, which covers both an unknown size and an
            // empty file and keeps the division below from having a zero divisor. 512 bytes of
            // 2048 give " (25%)".
            char share[16] = "";
            if (total_ != 0)
                std::snprintf(share, sizeof share, " (%.0f%%)",
                              100.0 * static_cast<double>(in) / static_cast<double>(total_));
            line_.draw("arz: " + name_ + ": " + human_size(in) + share + " -> " + human_size(out));
        };
    }

private:
    ari::support::progress_line line_;
    std::string name_;
    std::uint64_t total_;
};

// Only prints: the caller must still return false or clear its own flag for the failure to reach
// the exit status.
void fail(const std::string& name, const std::string& message) {
    std::fprintf(stderr, "arz: %s: %s\n", name.c_str(), message.c_str());
}

// Coded size as a share of the uncoded one: 250 coded bytes for 1000 raw give "25.00%", and data
// that grew gives more than 100%. With no raw bytes there is no ratio, hence "-".
std::string ratio_text(std::uint64_t coded, std::uint64_t raw) {
    char buf[32];
    if (raw == 0) return "-";
    std::snprintf(buf, sizeof buf, "%.2f%%", 100.0 * static_cast<double>(coded) / static_cast<double>(raw));
    return buf;
}

// A version 1 frame's settings string, or a version 2 frame's models
// joined by '+'.
std::string models_text(const frame_params& p) {
    if (p.version == 1) return ari::format_settings(p.settings);
    std::string out;
    for (const auto& m : p.models) {
        if (!out.empty()) out += '+';
        out += ari::models::format_model_choice(m);
    }
    return out;
}

// The number of pieces is shown only for sorted frames that are not version 1, for example
// "block-sorted in 4 pieces".
std::string sorting_text(const frame_params& p) {
    if (!p.block_sorted) return "not block-sorted";
    if (p.version == 1) return "block-sorted";
    return "block-sorted in " + std::to_string(p.parts) + (p.parts == 1 ? " piece" : " pieces");
}

// What -lv adds to a coded block of version 2: its model.
std::string block_model_text(const frame_params& p, const block_header& h) {
    // Tested before p.models is indexed, as only a coded block outside version 1 has its model
    // looked up. The empty result adds nothing to the end of the block's line.
    if (p.version == 1 || h.type != BLOCK_CODED) return {};
    return "  model " + std::to_string(h.model) + " " + ari::models::format_model_choice(p.models[h.model]);
}

// Prints one row for the file, summed over its frames, and returns false once a failure has been
// reported. `header_printed` is shared by the calls from main so that the column titles appear
// once.
bool list_file(const options& o, const std::string& name, bool& header_printed) {
    const std::string shown = display_name(name, false);
    try {
        const ari::support::input_file in(name);
        if (in.is_stdin() && isatty(in.fd())) throw file_error("refusing to read coded data from a terminal");
        fd_source source(in.fd());
        const auto frames = list_stream(source);
        std::uint64_t coded = 0, raw = 0, blocks = 0, stored = 0;
        for (const auto& f : frames) {
            coded += f.frame_bytes;
            raw += f.content_size;
            // `blocks` counts both kinds and `stored` is the part of it kept uncoded: 10 coded and
            // 2 stored blocks show as 12 and 2.
            blocks += f.coded_blocks + f.stored_blocks;
            stored += f.stored_blocks;
        }
        // Reached only after list_stream has returned, so a file that cannot be listed does not
        // print the titles.
        if (!header_printed) {
            std::printf("%6s %8s %8s %14s %14s %8s  %-7s %-5s %-12s %-12s %s\n", "frames", "blocks", "stored", "coded",
                        "uncoded", "ratio", "version", "check", "block", "models", "file");
            header_printed = true;
        }
        // The first frame's version and models, marked when later frames differ.
        const frame_params& p = frames.front().params;
        // Models are compared by their printed text, the form the row shows. Block size and
        // sorting are not compared, so the block column speaks for the first frame alone.
        const bool same = std::all_of(frames.begin(), frames.end(), [&](const frame_listing& f) {
            return f.params.version == p.version && models_text(f.params) == models_text(p);
        });
        // When later frames differ, a first frame of version 2 is shown as "2+" and its models are
        // followed by " ...".
        std::printf("%6zu %8" PRIu64 " %8" PRIu64 " %14" PRIu64 " %14" PRIu64 " %8s  %-7s %-5s %-12s %-12s %s\n",
                    frames.size(), blocks, stored, coded, raw, ratio_text(coded, raw).c_str(),
                    (std::to_string(p.version) + (same ? "" : "+")).c_str(), "XXH3",
                    (human_size(p.block_size) + (p.block_sorted ? "" : ",nobwt")).c_str(),
                    (models_text(p) + (same ? "" : " ...")).c_str(), shown.c_str());
        if (o.verbosity >= 2) {
            for (std::size_t i = 0; i < frames.size(); ++i) {
                const auto& f = frames[i];
                std::printf("  frame %zu at byte %" PRIu64 ": version %u, %" PRIu64 " -> %" PRIu64
                            " bytes, %s %s, %s, block size %" PRIu32 ", content XXH3-64 %016" PRIx64 "\n",
                            i + 1, f.offset, static_cast<unsigned>(f.params.version), f.content_size, f.frame_bytes,
                            f.params.version == 1 ? "settings" : "models", models_text(f.params).c_str(),
                            sorting_text(f.params).c_str(), f.params.block_size, f.content_checksum);
                for (std::size_t b = 0; b < f.blocks.size(); ++b) {
                    const block_header& h = f.blocks[b];
                    std::printf("    block %zu: %-6s %10" PRIu32 " -> %10" PRIu32 "  index %10" PRIu32
                                "  XXH3-64 %016" PRIx64 "%s\n",
                                b + 1, h.type == BLOCK_CODED ? "coded" : "stored", h.raw_length, h.payload_length,
                                h.primary_index, h.checksum, block_model_text(f.params, h).c_str());
                }
            }
        }
        return true;
    } catch (const file_error& e) {
        fail(shown, std::string(e.what()) + (e.skipped ? " -- ignored" : ""));
        return false;
    } catch (const std::exception& e) {
        fail(shown, e.what());
        return false;
    }
}

// The output's failures name the output: "x.arz already exists (use -f to
// overwrite)", "x.arz: is a directory".
file_error about_output(const std::string& out_name, const file_error& e) {
    // Searching with rfind from position 0 can match only at the start, so this is a prefix test.
    // The new error passes through process_file's handler, which puts the input's name in front of
    // it.
    const std::string reason = e.what();
    return file_error(out_name + (reason.rfind("already exists", 0) == 0 ? " " : ": ") + reason);
}

// Settles the destination name, opens and checks the input, opens the output, runs the coder,
// commits, and only then removes the input. Any step may throw; the handlers below report it under
// the input's name and the function returns false, leaving main free to go on to the next file.
bool process_file(const options& o, const std::string& name) {
    const std::string shown = display_name(name, false);
    const bool compressing = o.op == mode::compress;
    try {
        // The destination: none for -t, standard output, -o, or the name with
        // the suffix added or taken away.
        std::optional<std::string> out_name;
        // For a test the name stays unset, which later selects the discarding sink.
        if (o.op != mode::test) {
            // An explicit -o wins over -c and over the default for standard input. Its value may
            // itself be "-", which then means standard output.
            if (o.output) out_name = *o.output;
            else if (o.to_stdout || name == "-") out_name = "-";
            else if (compressing) {
                // Applies only when the name is derived: with -o or -c, a file that already ends
                // in .arz is compressed again.
                if (name.ends_with(SUFFIX)) throw file_error("already has the .arz suffix -- ignored");
                out_name = name + SUFFIX;
            } else {
                // The size test refuses a file called just ".arz", which would leave an empty
                // output name. "a.arz" has five characters and becomes "a".
                if (!name.ends_with(SUFFIX) || name.size() == 4) throw file_error("unknown suffix (not .arz) -- ignored");
                out_name = name.substr(0, name.size() - 4);
            }
        }
        // Covers each way of arriving at "-", so the code below uses this and not o.to_stdout.
        const bool to_stdout = out_name && *out_name == "-";
        // A FIFO or device is read only when nothing is written of it but to
        // standard output (-c, -t), as xz does: no file of its own is made.
        const ari::support::input_file in(name, to_stdout || o.op == mode::test);
        if (in.is_stdin() && isatty(in.fd()))
            throw file_error(compressing ? "refusing to read from a terminal (name a file, or use a pipe)"
                                         : "refusing to read coded data from a terminal");
        if (to_stdout) {
            if (ari::support::standard_stream_closed(STDOUT_FILENO)) throw file_error("standard output is closed");
            if (compressing && isatty(STDOUT_FILENO) && !o.force)
                throw file_error("refusing to write coded data to a terminal (use -f to force)");
            struct stat st {};
            // With `arz -c f >> f` the coder would read back what it had just written. For a named
            // input only a regular file on standard output matters, and a failed fstat counts as a
            // different file.
            if (in.is_stdin() ? ari::support::stdin_is_stdout()
                              : ::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) &&
                                    ari::support::same_file(st, in.status()))
                throw file_error(in.is_stdin() ? "standard input and standard output are the same file -- refused"
                                               : "output would overwrite the input -- refused");
        }
        // Decided before the output is opened because three steps depend on it: the output's
        // options, the sync at commit, and the removal at the end.
        const bool removes = o.remove_input && !in.is_stdin() && !to_stdout && o.op != mode::test;
        std::optional<ari::support::output_file> out_file;
        if (out_name && !to_stdout) {
            try {
                out_file.emplace(*out_name, ari::support::output_options{
                                                .force = o.force,
                                                .keeps_input_only = removes,
                                                .input = in.is_stdin() ? nullptr : &in.status()});
            } catch (const file_error& e) {
                throw about_output(*out_name, e);
            }
        }

        fd_source source(in.fd());
        // In a test this sink holds standard output's descriptor but is never written to, since
        // `sink` below then refers to `discard`.
        fd_sink file_sink(out_file ? out_file->fd() : STDOUT_FILENO);
        null_sink discard;
        byte_sink& sink = out_name ? static_cast<byte_sink&>(file_sink) : static_cast<byte_sink&>(discard);
        // Only a regular file's st_size says how much there is to read; for a pipe or device both
        // the meter and the encoder are given 0.
        const bool sized = in.is_regular();
        progress_meter progress(o.verbosity >= 1 && isatty(STDERR_FILENO), shown,
                               sized ? static_cast<std::uint64_t>(in.status().st_size) : 0);
        stream_totals totals;
        if (compressing) {
            // A copy, because the options are const and shared by all files, while threads, memory
            // limit, size and progress are filled in here.
            encode_options e = o.encode;
            e.threads = o.threads;
            e.memory_limit = o.memory_limit;
            e.input_size = sized ? static_cast<std::uint64_t>(in.status().st_size) : 0;
            e.progress = progress.callback();
            totals = compress_stream(source, sink, e);
        } else {
            decode_options d;
            d.threads = o.threads;
            d.memory_limit = o.memory_limit;
            d.progress = progress.callback();
            totals = decompress_stream(source, sink, d);
        }
        // Reached only when the coder returned normally; an exception from it skips the commit and
        // the removal of the input.
        if (out_file) {
            try {
                // Synced before the input goes, so that a crash leaves one of the two.
                out_file->commit({.like = in.is_stdin() ? nullptr : &in.status(), .sync = removes});
            } catch (const file_error& e) {
                throw about_output(*out_name, e);
            }
        }
        // Must stay after the commit, which throws on failure and so keeps the input in place.
        if (removes) in.remove();
        if (o.verbosity >= 2) {
            // Input and output swap roles between the two directions, so the ratio is coded over
            // raw in both: restoring 300 bytes into 1200 reports 25.00%.
            const std::uint64_t raw = compressing ? totals.in : totals.out;
            const std::uint64_t coded = compressing ? totals.out : totals.in;
            // A test has no out_name, so it needs a message of its own; the other branch
            // dereferences it.
            if (o.op == mode::test)
                std::fprintf(stderr, "arz: %s: ok, %" PRIu64 " frame(s), %" PRIu64 " -> %" PRIu64 " bytes\n",
                             shown.c_str(), totals.frames, coded, raw);
            else
                std::fprintf(stderr, "arz: %s: %" PRIu64 " -> %" PRIu64 " bytes (%s) into %s\n", shown.c_str(),
                             totals.in, totals.out, ratio_text(coded, raw).c_str(),
                             display_name(*out_name, true).c_str());
        }
        return true;
    } catch (const std::bad_alloc&) {
        fail(shown, "out of memory");
    } catch (const memory_limit_error& e) {
        fail(shown, std::string(e.what()) + " (raise it with --memory)");
    } catch (const file_error& e) {
        fail(shown, std::string(e.what()) + (e.skipped ? " -- ignored" : ""));
    } catch (const std::exception& e) {
        fail(shown, e.what());
    }
    // Reached only from the handlers above.
    return false;
}

// The files a directory holds, walked without following symbolic links, in
// name order; for compression the names without the suffix, otherwise those
// with it. False when part of the walk failed (reported).
bool walk_directory(const options& o, const std::string& dir, std::vector<std::string>& out) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::string> found;
    bool ok = true;
    fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        // Leaves at once, as the loop's increment(ec) would clear the error on success and the
        // failure would go unreported.
        if (ec) break;
        // symlink_status describes the link itself, so a link to a regular file is passed over
        // here too.
        if (!fs::is_regular_file(st)) continue;
        const std::string path = it->path().string();
        // The comparison works as an exclusive or: compressing keeps "a" and drops "a.arz", and
        // the other modes do the reverse.
        if (path.ends_with(SUFFIX) != (o.op == mode::compress)) found.push_back(path);
    }
    if (ec) {
        fail(dir, ec.message());
        ok = false;
    }
    std::sort(found.begin(), found.end());
    // Files found before an error are still handed on and processed; the false result alone makes
    // the exit status 1. Sorting covers this directory only, so the order of the arguments is
    // kept.
    out.insert(out.end(), found.begin(), found.end());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first because open() hands out the lowest free number: if descriptor 2 were closed at
    // the start, a file opened later could take its place and receive the error messages.
    ari::support::guard_standard_descriptors();
    // Blocks' buffers are mapped and unmapped whole: glibc's default raises
    // its mapping threshold after the first free, after which freed buffers
    // stay in per-thread heaps and the process outgrows memory_bound.
    mallopt(M_MMAP_THRESHOLD, 256 << 10);
    const options o = parse_command_line(argc, argv);
    bool ok = true;
    std::vector<std::string> files;
    for (const auto& f : o.files) {
        struct stat st {};
        // stat follows links, so a link to a directory named on the command line is walked. A name
        // that cannot be examined is passed on as it is, and opening it reports the error.
        if (o.recursive && f != "-" && ::stat(f.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            ok = walk_directory(o, f, files) && ok;
        else
            files.push_back(f);
    }
    bool header_printed = false;
    for (const auto& f : files) {
        // The result is taken before it is combined with `ok`, so one failed file does not stop
        // the ones after it.
        const bool done = o.op == mode::list ? list_file(o, f, header_printed) : process_file(o, f);
        ok = ok && done;
    }
    // A listing that did not reach standard output is a failure too.
    std::string reason;
    // printf buffers the listing, so an error such as a full disk may show up only at this flush.
    if (!ari::support::flush_standard_output(reason)) {
        fail("(stdout)", reason);
        ok = false;
    }
    // Lost error messages also count as failure: the flush catches what is still buffered, ferror
    // what went wrong earlier.
    if (std::fflush(stderr) != 0 || std::ferror(stderr)) ok = false;
    return ok ? 0 : 1;
}
