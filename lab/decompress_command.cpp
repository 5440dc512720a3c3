// arilab decompress --set SETTINGS IN [-o OUT] [-f]: restores what compress
// (or program ari_NAME) coded under the same settings.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <limits>
#include <memory>

#include "cli_checks.hpp"
#include "ari/ari_file.hpp"
#include "file_io.hpp"
#include "model_files.hpp"
#include "lab_error.hpp"
#include "messages.hpp"
#include "output_names.hpp"
#include "subcommand.hpp"
#include "variant_names.hpp"

namespace arilab {

namespace {

// The symptom, in words that blame no one cause: a stream coded under other
// settings reads past its end or leaves bytes over as often as a truncated
// or damaged one does.
const char* what_the_decoder_found(ari::decode_status status) {
    // There is no default case, so a compiler can warn when a new status is not handled here. The
    // callback asks only about statuses other than ok.
    switch (status) {
        case ari::decode_status::ok: break;
        case ari::decode_status::short_header: return "shorter than the 4-byte length field";
        case ari::decode_status::target_out_of_range: return "the decoder met a value no symbol codes";
        case ari::decode_status::read_past_end: return "the decoder needed bytes past the end";
        case ari::decode_status::trailing_bytes: return "bytes left over after the coded data";
    }
    return "decoded";
}

}  // namespace

// Declares the options and returns the callback that does the work, to be run after parsing. The
// callback decodes completely into memory and writes last, so an error thrown while decoding
// leaves no output behind.
subcommand_run attach_decompress(CLI::App& cmd, const common_options& common) {
    struct options {
        std::string variant, model, input, output;
        bool force = false;
    };
    // The registered options write into these fields after this function has returned, so the
    // callback shares ownership of them.
    const auto o = std::make_shared<options>();
    add_model_options(cmd, o->variant, o->model, "the settings that wrote IN");
    cmd.add_option("IN", o->input, "ari file; - for standard input")->required();
    cmd.add_option("-o,--output", o->output,
                   "output file (default: IN without its \".ari\", or with \".unp\" appended); "
                   "- for standard output");
    cmd.add_flag("-f,--force", o->force, "overwrite an existing output file");
    cmd.footer("An ari file has no signature: data written under other settings, damaged or\n"
               "truncated is reported as one of these three when the decoder detects it, and\n"
               "nothing is written.");
    return [o, &common] {
        const auto start = std::chrono::steady_clock::now();
        const ari::models::model_choice model = chosen_model(o->variant, o->model);
        // Holds just the name for messages and errors. Its settings are empty, which is why the
        // decoding below parses the variant again instead of using this value.
        const named_variant variant{o->model.empty() ? parse_variant(o->variant).name
                                                     : ari::models::format_model_choice(model),
                                    {}};
        // Without -o, "book.ari" is restored to "book", and a name without that ending gets ".unp"
        // appended.
        const std::string out =
            o->output.empty() ? name_without_suffix(o->input, ".ari", ".unp") : o->output;
        refuse_same_file(o->input, out);
        // The limit is the largest 64-bit value, so in effect there is none, whereas compress
        // holds its uncoded input to MAX_INPUT_BYTES.
        const bytes coded = read_input(o->input, {std::numeric_limits<std::uint64_t>::max(), true});
        bytes restored;
        // The two ways report failure differently: a variant gives a decode_status to be put into
        // words, a model gives a text that is empty on success. Both end in the same kind of
        // lab_error, naming the input and the settings or model tried.
        if (o->model.empty()) {
            const ari::decode_status status = ari::ari_decompress(parse_variant(o->variant).settings, coded, restored);
            if (status != ari::decode_status::ok)
                throw lab_error(input_display_name(o->input),
                                fmt::format("damaged, truncated, or coded with settings other than {} ({})",
                                            variant.name, what_the_decoder_found(status)));
        } else if (const std::string problem = decode_model_file(model, coded, restored); !problem.empty()) {
            throw lab_error(input_display_name(o->input),
                            fmt::format("damaged, truncated, or coded with a model other than {} ({})", variant.name,
                                        problem));
        }
        // Reached only when decoding reported no problem, so an existing output is not replaced by
        // the result of a failed run.
        write_output(out, restored, {o->force, false});
        // Verbose wins over quiet when both are set. The time is given with the restored size, the
        // uncoded side, just as compress passes its input size, so the two commands' figures refer
        // to the same bytes.
        if (common.verbose)
            note("{}: {} -> {} bytes ({}), to {}{}\n", input_display_name(o->input), coded.size(),
                 restored.size(), variant.name, output_display_name(out), time_taken(start, restored.size()));
        else if (!common.quiet)
            note("{}: {} -> {} bytes ({})\n", input_display_name(o->input), coded.size(), restored.size(),
                 variant.name);
        return EXIT_OK;
    };
}

}  // namespace arilab
