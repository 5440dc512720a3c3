// arz [OPTIONS] [FILE...]: compresses FILE into FILE.arz (or with -d restores
// FILE.arz into FILE), in the manner of zstd and xz. See usage() and the
// README's arz section.
#include <getopt.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "arz/stream.hpp"
#include "codec/settings_range.hpp"
#include "codec/settings_string.hpp"
#include "fd_streams.hpp"
#include "support/file_error.hpp"
#include "support/input_file.hpp"
#include "support/output_file.hpp"
#include "support/sizes.hpp"
#include "support/standard_streams.hpp"

namespace {

using namespace arz;
using namespace arz::tool;
using ari::support::file_error;
using ari::support::human_size;

constexpr const char* SUFFIX = ".arz";

enum class mode { compress, decompress, test, list };

struct options {
    mode op = mode::compress;
    bool to_stdout = false;
    std::optional<std::string> output;
    bool remove_input = false;
    bool force = false;
    int verbosity = 1;  // 0 quiet, 1 normal, 2 verbose
    bool recursive = false;
    unsigned threads = 0;
    std::uint64_t memory_limit = 0;  // set from the default when not given
    encode_options encode;
};

// Half the physical memory: the largest block (1 GiB) still decodes on one
// thread on a machine of 16 GiB, while a frame that asks for more than the
// machine can give is refused before it is allocated.
std::uint64_t default_memory_limit() {
    const std::uint64_t total = ari::support::physical_memory();
    return total == 0 ? 0 : total / 2;
}

void usage(std::FILE* to) {
    std::fputs(
        "Usage: arz [OPTIONS] [FILE...]\n"
        "Compresses each FILE into FILE.arz (default), or restores it with -d.\n"
        "With no FILE, or when FILE is -, reads standard input and writes standard output.\n"
        "\n"
        "  -z, --compress       compress (the default)\n"
        "  -d, --decompress     restore FILE.arz into FILE\n"
        "  -t, --test           decode and check every checksum, write nothing\n"
        "  -l, --list           frames, blocks, sizes, ratio, settings and checksum kind\n"
        "  -c, --stdout         write to standard output\n"
        "  -o, --output=FILE    write to FILE (one input only)\n"
        "  -k, --keep           keep the input (the default)\n"
        "      --rm             remove the input once its output is complete\n"
        "  -f, --force          overwrite existing files; write coded data to a terminal\n"
        "  -r, --recursive      walk directories (symbolic links in them are not followed)\n"
        "  -q, --quiet          no progress, only errors\n"
        "  -v, --verbose        a summary per file (with -l: every block)\n"
        "  -T, --threads=N      worker threads (0: one per hardware thread, the default)\n"
        "  -B, --block-size=SIZE  block size, e.g. 900K, 4M (default 4M, at most 1G)\n"
        "  -M, --memory=LIMIT   at most LIMIT bytes of memory: a size (e.g. 2G), N% of the\n"
        "                       physical memory, or max (default 50%); threads are lowered\n"
        "                       to fit, and data that needs more on one thread is refused\n"
        "      --variant=NAME   coder settings: adaptive (default), blend, order1, order0\n"
        "      --set=STRING     coder settings as a settings string, e.g. adaptive,rate=1500\n"
        "      --no-bwt         code the blocks without block-sorting them\n"
        "  -h, --help           this help\n"
        "  -V, --version        the version\n"
        "\n"
        "Exit status: 0 success, 1 a file or its data failed, 2 a wrong command line.\n",
        to);
}

[[noreturn]] void usage_error(const std::string& message) {
    std::fprintf(stderr, "arz: %s\n(see 'arz --help')\n", message.c_str());
    std::exit(2);
}

// Writes what `print` prints to standard output, then exits: 0, or 1 when
// the text did not reach standard output.
template <class Print>
[[noreturn]] void print_and_exit(Print print) {
    print();
    std::string reason;
    if (!ari::support::flush_standard_output(reason)) {
        std::fprintf(stderr, "arz: (stdout): %s\n", reason.c_str());
        std::exit(1);
    }
    std::exit(0);
}

options parse_command_line(int argc, char** argv, std::vector<std::string>& files) {
    enum { OPT_RM = 256, OPT_VARIANT, OPT_SET, OPT_NO_BWT };
    static const option long_options[] = {
        {"compress", no_argument, nullptr, 'z'},
        {"recursive", no_argument, nullptr, 'r'},
        {"memory", required_argument, nullptr, 'M'},
        {"decompress", no_argument, nullptr, 'd'},
        {"uncompress", no_argument, nullptr, 'd'},
        {"test", no_argument, nullptr, 't'},
        {"list", no_argument, nullptr, 'l'},
        {"stdout", no_argument, nullptr, 'c'},
        {"to-stdout", no_argument, nullptr, 'c'},
        {"output", required_argument, nullptr, 'o'},
        {"keep", no_argument, nullptr, 'k'},
        {"rm", no_argument, nullptr, OPT_RM},
        {"force", no_argument, nullptr, 'f'},
        {"quiet", no_argument, nullptr, 'q'},
        {"verbose", no_argument, nullptr, 'v'},
        {"threads", required_argument, nullptr, 'T'},
        {"block-size", required_argument, nullptr, 'B'},
        {"variant", required_argument, nullptr, OPT_VARIANT},
        {"set", required_argument, nullptr, OPT_SET},
        {"no-bwt", no_argument, nullptr, OPT_NO_BWT},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    options o;
    bool settings_given = false;
    bool memory_given = false;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":zdtlco:kfrqvT:B:M:hV", long_options, nullptr)) != -1) {
        switch (c) {
            case 'z': o.op = mode::compress; break;
            case 'd': o.op = mode::decompress; break;
            case 't': o.op = mode::test; break;
            case 'l': o.op = mode::list; break;
            case 'c': o.to_stdout = true; break;
            case 'o': o.output = optarg; break;
            case 'k': o.remove_input = false; break;
            case OPT_RM: o.remove_input = true; break;
            case 'f': o.force = true; break;
            case 'r': o.recursive = true; break;
            case 'q': o.verbosity = 0; break;
            case 'v': o.verbosity = 2; break;
            case 'T': {
                const auto n = ari::support::parse_size(optarg);
                if (!n || std::string(optarg).find_first_not_of("0123456789") != std::string::npos || *n > 1024)
                    usage_error(std::string("-T ") + optarg + ": threads must be a number in 0..1024");
                o.threads = static_cast<unsigned>(*n);
                break;
            }
            case 'B': {
                const auto n = ari::support::parse_size(optarg);
                if (!n || *n == 0 || *n > MAX_BLOCK_SIZE)
                    usage_error(std::string("-B ") + optarg + ": block size must be 1..1G (suffixes K, M, G)");
                o.encode.frame.block_size = static_cast<std::uint32_t>(*n);
                break;
            }
            case 'M': {
                const auto n = ari::support::parse_memory_limit(optarg);
                if (!n || *n == 0)
                    usage_error(std::string("-M ") + optarg + ": memory limit must be a size (e.g. 512M, 2G), N% or max");
                o.memory_limit = *n == UINT64_MAX ? 0 : *n;
                memory_given = true;
                break;
            }
            case OPT_VARIANT:
            case OPT_SET:
                if (settings_given) usage_error("--variant/--set given twice");
                settings_given = true;
                try {
                    o.encode.frame.settings = ari::parse_settings(optarg);
                } catch (const ari::settings_error& e) {
                    usage_error(std::string(c == OPT_SET ? "--set: " : "--variant: ") + e.what());
                }
                break;
            case OPT_NO_BWT: o.encode.frame.block_sorted = false; break;
            case 'h': print_and_exit([] { usage(stdout); });
            case 'V': print_and_exit([] { std::printf("arz %s (frame format %d)\n", ARZ_VERSION, FORMAT_VERSION); });
            case ':': usage_error(std::string("option ") + argv[optind - 1] + " needs a value");
            default: usage_error(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    for (int i = optind; i < argc; ++i) files.emplace_back(argv[i]);
    if (files.empty()) files.emplace_back("-");
    if (o.output && files.size() > 1) usage_error("-o takes one input file");
    if (o.output && o.recursive) usage_error("-o and -r together");
    if (o.output && o.to_stdout) usage_error("-o and -c together");
    if (!memory_given) o.memory_limit = default_memory_limit();
    return o;
}

std::string display_name(const std::string& name, bool output) {
    if (name == "-") return output ? "(stdout)" : "(stdin)";
    return name;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A progress line on standard error when it is a terminal, first drawn after
// half a second and redrawn at most four times a second.
class progress_line {
public:
    // total: the input's size when known, else 0.
    progress_line(bool enabled, std::string name, std::uint64_t total)
        : enabled_(enabled), name_(std::move(name)), total_(total) {}
    ~progress_line() {
        if (drawn_) std::fputs("\r\033[K", stderr);
    }
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;
    progress_fn callback() {
        if (!enabled_) return {};
        return [this](std::uint64_t in, std::uint64_t out) { update(in, out); };
    }

private:
    void update(std::uint64_t in, std::uint64_t out) {
        const auto now = std::chrono::steady_clock::now();
        if (now - start_ < std::chrono::milliseconds(500) || now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        drawn_ = true;
        char share[16] = "";
        if (total_ != 0)
            std::snprintf(share, sizeof share, " (%.0f%%)", 100.0 * static_cast<double>(in) / static_cast<double>(total_));
        std::fprintf(stderr, "\r\033[Karz: %s: %s%s -> %s", name_.c_str(), human_size(in).c_str(), share, human_size(out).c_str());
        std::fflush(stderr);
    }
    bool enabled_;
    std::string name_;
    std::uint64_t total_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_{};
};

void fail(const std::string& name, const std::string& message) {
    std::fprintf(stderr, "arz: %s: %s\n", name.c_str(), message.c_str());
}

std::string ratio_text(std::uint64_t coded, std::uint64_t raw) {
    char buf[32];
    if (raw == 0) return "-";
    std::snprintf(buf, sizeof buf, "%.2f%%", 100.0 * static_cast<double>(coded) / static_cast<double>(raw));
    return buf;
}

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
            blocks += f.coded_blocks + f.stored_blocks;
            stored += f.stored_blocks;
        }
        if (!header_printed) {
            std::printf("%6s %8s %8s %14s %14s %8s  %-5s %-12s %-12s %s\n", "frames", "blocks", "stored", "coded",
                        "uncoded", "ratio", "check", "block", "settings", "file");
            header_printed = true;
        }
        const frame_params& p = frames.front().params;
        std::printf("%6zu %8" PRIu64 " %8" PRIu64 " %14" PRIu64 " %14" PRIu64 " %8s  %-5s %-12s %-12s %s\n",
                    frames.size(), blocks, stored, coded, raw, ratio_text(coded, raw).c_str(), "XXH3",
                    (human_size(p.block_size) + (p.block_sorted ? "" : ",nobwt")).c_str(),
                    ari::format_settings(p.settings).c_str(), shown.c_str());
        if (o.verbosity >= 2) {
            for (std::size_t i = 0; i < frames.size(); ++i) {
                const auto& f = frames[i];
                std::printf("  frame %zu at byte %" PRIu64 ": %" PRIu64 " -> %" PRIu64
                            " bytes, settings %s, %s, block size %" PRIu32 ", content XXH3-64 %016" PRIx64 "\n",
                            i + 1, f.offset, f.content_size, f.frame_bytes,
                            ari::format_settings(f.params.settings).c_str(),
                            f.params.block_sorted ? "block-sorted" : "not block-sorted", f.params.block_size,
                            f.content_checksum);
                for (std::size_t b = 0; b < f.blocks.size(); ++b) {
                    const block_header& h = f.blocks[b];
                    std::printf("    block %zu: %-6s %10" PRIu32 " -> %10" PRIu32 "  index %10" PRIu32
                                "  XXH3-64 %016" PRIx64 "\n",
                                b + 1, h.type == BLOCK_CODED ? "coded" : "stored", h.raw_length, h.payload_length,
                                h.primary_index, h.checksum);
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
    const std::string reason = e.what();
    return file_error(out_name + (reason.rfind("already exists", 0) == 0 ? " " : ": ") + reason);
}

bool process_file(const options& o, const std::string& name) {
    const std::string shown = display_name(name, false);
    const bool compressing = o.op == mode::compress;
    try {
        // The destination: none for -t, standard output, -o, or the name with
        // the suffix added or taken away.
        std::optional<std::string> out_name;
        if (o.op != mode::test) {
            if (o.output) out_name = *o.output;
            else if (o.to_stdout || name == "-") out_name = "-";
            else if (compressing) {
                if (ends_with(name, SUFFIX)) throw file_error("already has the .arz suffix -- ignored");
                out_name = name + SUFFIX;
            } else {
                if (!ends_with(name, SUFFIX) || name.size() == 4) throw file_error("unknown suffix (not .arz) -- ignored");
                out_name = name.substr(0, name.size() - 4);
            }
        }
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
            if (in.is_stdin() ? ari::support::stdin_is_stdout()
                              : ::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) &&
                                    ari::support::same_file(st, in.status()))
                throw file_error(in.is_stdin() ? "standard input and standard output are the same file -- refused"
                                               : "output would overwrite the input -- refused");
        }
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
        fd_sink file_sink(out_file ? out_file->fd() : STDOUT_FILENO);
        null_sink discard;
        byte_sink& sink = out_name ? static_cast<byte_sink&>(file_sink) : static_cast<byte_sink&>(discard);
        const bool sized = in.is_regular();
        progress_line progress(o.verbosity >= 1 && isatty(STDERR_FILENO), shown,
                               sized ? static_cast<std::uint64_t>(in.status().st_size) : 0);
        stream_totals totals;
        if (compressing) {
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
        if (out_file) {
            try {
                // Synced before the input goes, so that a crash leaves one of the two.
                out_file->commit({.like = in.is_stdin() ? nullptr : &in.status(), .sync = removes});
            } catch (const file_error& e) {
                throw about_output(*out_name, e);
            }
        }
        if (removes) in.remove();
        if (o.verbosity >= 2) {
            const std::uint64_t raw = compressing ? totals.in : totals.out;
            const std::uint64_t coded = compressing ? totals.out : totals.in;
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
        if (ec) break;
        if (!fs::is_regular_file(st)) continue;
        const std::string path = it->path().string();
        if (ends_with(path, SUFFIX) != (o.op == mode::compress)) found.push_back(path);
    }
    if (ec) {
        fail(dir, ec.message());
        ok = false;
    }
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    ari::support::guard_standard_descriptors();
    // Blocks' buffers are mapped and unmapped whole: glibc's default raises
    // its mapping threshold after the first free, after which freed buffers
    // stay in per-thread heaps and the process outgrows memory_bound.
    mallopt(M_MMAP_THRESHOLD, 256 << 10);
    std::vector<std::string> operands;
    const options o = parse_command_line(argc, argv, operands);
    bool ok = true;
    std::vector<std::string> files;
    for (const auto& f : operands) {
        struct stat st {};
        if (o.recursive && f != "-" && ::stat(f.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            ok = walk_directory(o, f, files) && ok;
        else
            files.push_back(f);
    }
    bool header_printed = false;
    for (const auto& f : files) {
        const bool done = o.op == mode::list ? list_file(o, f, header_printed) : process_file(o, f);
        ok = ok && done;
    }
    // A listing that did not reach standard output is a failure too.
    std::string reason;
    if (!ari::support::flush_standard_output(reason)) {
        fail("(stdout)", reason);
        ok = false;
    }
    if (std::fflush(stderr) != 0 || std::ferror(stderr)) ok = false;
    return ok ? 0 : 1;
}
