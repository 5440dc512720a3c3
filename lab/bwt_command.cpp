// arilab bwt IN [-o OUT] [-f]: the transformed bytes to OUT, the primary
// index on standard output (on standard error when OUT is standard output,
// where it is the one line that is not a mere message).
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <memory>

#include "bwt/block_sort.hpp"
#include "file_io.hpp"
#include "lab_error.hpp"
#include "messages.hpp"
#include "output_names.hpp"
#include "subcommand.hpp"

namespace arilab {

subcommand_run attach_bwt(CLI::App& cmd, const common_options& common) {
    struct options {
        std::string input, output;
        bool force = false;
    };
    const auto o = std::make_shared<options>();
    cmd.add_option("IN", o->input, "file to block-sort; - for standard input")->required();
    cmd.add_option("-o,--output", o->output,
                   "output file (default: IN with \"bwt\" appended); - for standard output");
    cmd.add_flag("-f,--force", o->force, "overwrite an existing output file");
    cmd.footer("OUT is byte-identical to libdivsufsort's divbwt output, as long as IN.\n"
               "Inputs of up to 2^31-1 bytes; work space is five times the input.");
    return [o, &common] {
        const auto start = std::chrono::steady_clock::now();
        const std::string out = o->output.empty() ? name_with_suffix(o->input, "bwt") : o->output;
        refuse_same_file(o->input, out);
        const bytes input = read_input(o->input, {ari::bwt::MAX_BWT_BYTES, false});
        const ari::bwt::bwt_result sorted = ari::bwt::forward_bwt(input);
        write_output(out, sorted.data, {o->force, true});
        // The index is stored nowhere else: losing it fails the command.
        if (out != STDIO_NAME) {
            fmt::print("{}\n", sorted.primary_index);
            flush_stdout();
        } else if (!print_message(fmt::format("primary index {}\n", sorted.primary_index))) {
            throw lab_error("(stderr)", errno_reason());
        }
        if (common.verbose)
            note("{}: {} bytes block-sorted, primary index {}, to {}{}\n", input_display_name(o->input),
                 input.size(), sorted.primary_index, output_display_name(out), time_taken(start, input.size()));
        return EXIT_OK;
    };
}

}  // namespace arilab
