// arilab compress --set SETTINGS IN [-o OUT] [-f]: the ari file of IN under
// SETTINGS; for a built-in name, the file that program ari_NAME writes for IN
// as its book1bwt. With --model MODEL, IN coded by any model family.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <memory>

#include "cli_checks.hpp"
#include "ari/ari_file.hpp"
#include "file_io.hpp"
#include "model_files.hpp"
#include "messages.hpp"
#include "output_names.hpp"
#include "subcommand.hpp"
#include "variant_names.hpp"

namespace arilab {

// Only declares the options; the work is in the returned callback, which must run after parsing,
// when the fields hold their values. It keeps a reference to common, which therefore has to
// outlive it.
subcommand_run attach_compress(CLI::App& cmd, const common_options& common) {
    struct options {
        std::string variant, model, input, output;
        bool force = false;
    };
    // Shared because the options registered below write into these fields after this function has
    // returned; the callback's copy of the pointer keeps them alive until it has run.
    const auto o = std::make_shared<options>();
    add_model_options(cmd, o->variant, o->model, "the settings to code with");
    cmd.add_option("IN", o->input, "file to compress; - for standard input")->required();
    cmd.add_option("-o,--output", o->output,
                   "output file (default: IN with \".ari\" appended); - for standard output");
    cmd.add_flag("-f,--force", o->force, "overwrite an existing output file");
    return [o, &common] {
        const auto start = std::chrono::steady_clock::now();
        const ari::models::model_choice model = chosen_model(o->variant, o->model);
        // Serves the messages only, so its settings stay empty; the coding itself uses model.
        const named_variant variant{o->model.empty() ? parse_variant(o->variant).name
                                                     : ari::models::format_model_choice(model),
                                    {}};
        const std::string out = o->output.empty() ? name_with_suffix(o->input, ".ari") : o->output;
        // Comes before any reading or writing, so a refused call leaves the files as they were.
        refuse_same_file(o->input, out);
        const bytes input = read_input(o->input, {ari::MAX_INPUT_BYTES, false});
        const bytes coded = encode_model_file(model, input, input_display_name(o->input));
        write_output(out, coded, {o->force, true});
        // An empty input has no ratio, and 0 avoids dividing by zero. 1000 bytes coded into 250
        // give 0.25, shown as 25.00 % and 2.0000 bits/byte.
        const double ratio =
            input.empty() ? 0.0 : static_cast<double>(coded.size()) / static_cast<double>(input.size());
        // Verbose is tested first, so it wins when both flags are set.
        if (common.verbose)
            note("{}: {} -> {} bytes, {:.2f} % ({}, {:.4f} bits/byte), to {}{}\n",
                 input_display_name(o->input), input.size(), coded.size(), 100 * ratio, variant.name,
                 8 * ratio, output_display_name(out), time_taken(start, input.size()));
        else if (!common.quiet)
            note("{}: {} -> {} bytes ({}, {:.4f} bits/byte)\n", input_display_name(o->input),
                 input.size(), coded.size(), variant.name, 8 * ratio);
        return EXIT_OK;
    };
}

}  // namespace arilab
