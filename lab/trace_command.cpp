// arilab trace FILE [--variants LIST] [--block BYTES] [--by-context] [-o OUT]
// [-f]: per block of FILE, the coded cost of each variant in bits per byte
// and the adaptive weight, as CSV (standard output, or OUT ending in .csv) or
// as an SVG plot (OUT ending in .svg); with --by-context, CSV per context
// byte of the block-sorted FILE instead. The output is built in memory and written
// in one piece, with the same rules as every other output of the tool.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "cli_checks.hpp"
#include "ari/ari_file.hpp"
#include "codec/range_coder.hpp"
#include "ari/settings_string.hpp"
#include "file_io.hpp"
#include "models/model_choice.hpp"
#include "messages.hpp"
#include "output_names.hpp"
#include "research/trace.hpp"
#include "research/trace_output.hpp"
#include "subcommand.hpp"
#include "variant_names.hpp"

namespace arilab {

namespace {

struct trace_options {
    std::string input, output = STDIO_NAME;
    std::string variants = ari::builtin_names(",");
    std::vector<std::string> models;  // model strings, columns after the variants'
    std::uint32_t block = ari::research::DEFAULT_TRACE_BLOCK;
    bool force = false;
    bool by_context = false;
};

// The name the plot's title shows: the file's own name, without directories.
std::string title_name(const std::string& input) {
    if (input == STDIO_NAME) return input_display_name(input);
    return std::filesystem::path(input).filename().string();
}

int run_trace(const trace_options& o, const common_options& common) {
    std::vector<ari::variant_settings> settings;
    for (const auto& v : parse_variant_list(o.variants)) settings.push_back(v.settings);
    refuse_same_file(o.input, o.output);
    const bytes input = read_input(o.input, {ari::MAX_INPUT_BYTES, false});
    ari::research::trace_result t = ari::research::trace(input, settings, o.block);
    for (const auto& model_text : o.models)
        t.families.push_back(ari::research::trace_family(ari::models::parse_model_choice(model_text), input, o.block));

    std::ostringstream text;
    if (o.by_context)
        ari::research::write_context_csv(text, t);
    else if (has_extension(o.output, ".svg"))
        ari::research::write_trace_svg(text, t, title_name(o.input));
    else
        ari::research::write_trace_csv(text, t);
    const std::string s = std::move(text).str();
    write_output(o.output, {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}, {o.force, false});

    if (!common.quiet)
        for (const auto& v : t.variants)
            note("{}: {}: {} ari bytes; block costs add up to {:.3f} bits, the coder spent {:.3f}\n",
                 input_display_name(o.input), ari::format_settings(v.settings),
                 ari::ARI_HEADER_BYTES + ari::FLUSH_BYTES + v.shifts, v.ideal_bits, v.coder_bits);
    return EXIT_OK;
}

}  // namespace

subcommand_run attach_trace(CLI::App& cmd, const common_options& common) {
    const auto o = std::make_shared<trace_options>();
    cmd.add_option("FILE", o->input, "file to trace; - for standard input")->required();
    cmd.add_option("--variants,--set", o->variants,
                   "comma-separated variants, each base name starting a new one, e.g. "
                   "adaptive,adaptive,rate=3000,order0")
        ->check(variant_check(variant_form::list))
        ->capture_default_str();
    cmd.add_option("--models", o->models,
                   "model families to trace beside the variants, one model string each (FAMILY[:PRESET][,NAME=VALUE...]): "
                   "their ideal bits per block and per context, from each family's code lengths, in the CSV and the plot")
        ->check(accepted_by([](const std::string& v) { (void)ari::models::parse_model_choice(v); }, "MODEL"));
    cmd.add_option("--block", o->block, "bytes per block")
        ->transform(whole_number_check(1, UINT32_MAX))
        ->capture_default_str();
    cmd.add_option("-o,--output", o->output,
                   "output file: NAME.csv for CSV, NAME.svg for the plot; - (the default) for CSV "
                   "on standard output")
        ->check(output_name_check({".csv", ".svg"}, true));
    cmd.add_flag("--by-context", o->by_context,
                 "CSV per context byte (the sorted first column of the block-sorted FILE) instead of per block: "
                 "bytes, coded bits and bits per byte of each variant");
    cmd.add_flag("-f,--force", o->force, "overwrite an existing output file");
    cmd.callback([o] {
        if (o->by_context && has_extension(o->output, ".svg"))
            throw CLI::ValidationError("--by-context", "writes CSV; give an OUT ending in .csv, or none");
    });
    cmd.footer(settings_ranges() + ".");
    return [o, &common] { return run_trace(*o, common); };
}

}  // namespace arilab
