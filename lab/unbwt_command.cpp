// arilab unbwt IN --index N [-o OUT] [-f]: undoes bwt.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "bwt/block_sort.hpp"
#include "cli_checks.hpp"
#include "file_io.hpp"
#include "lab_error.hpp"
#include "messages.hpp"
#include "output_names.hpp"
#include "subcommand.hpp"

namespace arilab {

// Registers the options and returns the function that does the work once they are parsed. That
// function shares ownership of the options the parser fills, so it must be kept until then, and
// common must outlive it.
subcommand_run attach_unbwt(CLI::App& cmd, const common_options& common) {
    struct options {
        std::string input, output;
        std::uint32_t index = 0;
        bool force = false;
    };
    const auto o = std::make_shared<options>();
    cmd.add_option("IN", o->input, "block-sorted file; - for standard input")->required();
    cmd.add_option("-i,--index", o->index, "the primary index that bwt printed")
        ->transform(whole_number_check(0, UINT32_MAX))
        ->required();
    cmd.add_option("-o,--output", o->output,
                   "output file (default: IN without its \"bwt\", or with \".unbwt\" appended); "
                   "- for standard output");
    cmd.add_flag("-f,--force", o->force, "overwrite an existing output file");
    return [o, &common] {
        const auto start = std::chrono::steady_clock::now();
        // The output name is settled before anything is read, so the same-file check also covers a
        // derived name.
        const std::string out =
            o->output.empty() ? name_without_suffix(o->input, "bwt", ".unbwt") : o->output;
        refuse_same_file(o->input, out);
        const bytes input = read_input(o->input, {ari::bwt::MAX_BWT_BYTES, true});
        bytes restored;
        // The option check accepts any 32-bit index, whatever the input's size. An index or input
        // that inverse_bwt rejects with invalid_argument becomes an error naming the input, and
        // nothing has been written by then; other exceptions pass through.
        try {
            restored = ari::bwt::inverse_bwt(input, o->index);
        } catch (const std::invalid_argument& e) {
            throw lab_error(input_display_name(o->input), e.what());
        }
        write_output(out, restored, {o->force, false});
        if (common.verbose)
            note("{}: {} bytes restored with primary index {}, to {}{}\n", input_display_name(o->input),
                 restored.size(), o->index, output_display_name(out), time_taken(start, restored.size()));
        return EXIT_OK;
    };
}

}  // namespace arilab
