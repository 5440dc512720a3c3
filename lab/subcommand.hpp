// The registry of arilab's subcommands. Each subcommand lives in a file of
// its own and is listed once, in subcommands.cpp; adding one means writing
// its attach function and adding a line there.
#pragma once

#include <functional>
#include <memory>
#include <span>

namespace CLI {
class App;
}

namespace arilab {

// Options every subcommand sees, set on the tool or on the subcommand.
struct common_options {
    bool quiet = false;    // -q: no notes or progress on standard error, only errors
    bool verbose = false;  // -v: what was done, with sizes, ratio and time (excludes -q)
};

// What runs a parsed subcommand: returns the exit status, or throws
// lab_error (reported as "arilab: FILE: reason", status 1).
using subcommand_run = std::function<int()>;

struct subcommand {
    const char* name;
    const char* summary;  // one line for the tool's help
    // Declares the subcommand's options on `cmd`; the returned run reads them
    // once parsing is done. `common` outlives the run.
    subcommand_run (*attach)(CLI::App& cmd, const common_options& common);
};

std::span<const subcommand> subcommands();

// The exit statuses of every subcommand.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;  // a file, the data or a round trip failed
inline constexpr int EXIT_USAGE = 2;   // the command line was wrong

subcommand_run attach_bwt(CLI::App& cmd, const common_options& common);
subcommand_run attach_unbwt(CLI::App& cmd, const common_options& common);
subcommand_run attach_compress(CLI::App& cmd, const common_options& common);
subcommand_run attach_decompress(CLI::App& cmd, const common_options& common);
subcommand_run attach_compare(CLI::App& cmd, const common_options& common);
subcommand_run attach_trace(CLI::App& cmd, const common_options& common);
subcommand_run attach_tune(CLI::App& cmd, const common_options& common);
subcommand_run attach_merge(CLI::App& cmd, const common_options& common);

}  // namespace arilab
