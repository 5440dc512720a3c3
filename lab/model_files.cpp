/*
 * Lets a command take its model from either of two options, and codes or decodes one block as a
 * file with that model. add_model_options registers and checks the two strings, chosen_model turns
 * them into a model after parsing, and the encode and decode functions agree on where the block's
 * length is kept.
 */
#include "model_files.hpp"

#include "cli_checks.hpp"
#include "lab_error.hpp"
#include "ari/settings_string.hpp"

namespace arilab {

namespace {

bool is_seed(const ari::models::model_choice& m) { return m.fam->name() == "seed"; }

// CLI11 takes an empty string as acceptance and other text as the error to show, so the parse
// result is dropped here and chosen_model parses again.
CLI::Validator model_choice_check() {
    return CLI::Validator(
        [](const std::string& text) {
            try {
                ari::models::parse_model_choice(text);
                return std::string();
            } catch (const ari::models::choice_error& e) {
                return std::string(e.what());
            }
        },
        "MODEL");
}

}  // namespace

void add_model_options(CLI::App& cmd, std::string& settings, std::string& model, const std::string& role) {
    // Not required by itself, because --model may take its place; the callback below demands one
    // of the two.
    CLI::Option* set = add_settings_option(cmd, settings, role)->required(false);
    std::string families;
    for (const auto* f : ari::models::families()) families += (families.empty() ? "" : ", ") + std::string(f->name());
    cmd.add_option("--model", model,
                   role + ", instead of --set: a model string FAMILY[:PRESET][,NAME=VALUE...] of any family (" +
                       families + "), e.g. seed:blend,order0_limit=8000")
        ->check(model_choice_check())
        ->excludes(set);
    // --set stays the option a newcomer is told of.
    cmd.parse_complete_callback([&settings, &model] {
        if (settings.empty() && model.empty()) throw CLI::RequiredError("--set");
    });
}

ari::models::model_choice chosen_model(const std::string& settings, const std::string& model) {
    if (!model.empty()) return ari::models::parse_model_choice(model);
    return ari::models::seed_model(ari::parse_settings(settings));
}

std::vector<std::uint8_t> encode_model_file(const ari::models::model_choice& m, std::span<const std::uint8_t> input,
                                            const std::string& shown) {
    if (input.size() > ari::models::MAX_BLOCK_BYTES)
        throw lab_error(shown, "too large for one block (at most " + std::to_string(ari::models::MAX_BLOCK_BYTES) +
                                   " bytes)");
    std::vector<std::uint8_t> coded = m.fam->encode(input, m.settings);
    if (is_seed(m)) return coded;
    std::vector<std::uint8_t> file(4 + coded.size());
    // Lowest byte first: a block of 1000 bytes, 0x3E8, starts with E8 03 00 00.
    for (int i = 0; i < 4; ++i) file[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(input.size() >> (8 * i));
    std::copy(coded.begin(), coded.end(), file.begin() + 4);
    return file;
}

std::string decode_model_file(const ari::models::model_choice& m, std::span<const std::uint8_t> file,
                              std::vector<std::uint8_t>& out) {
    // Comes first because the loop below reads bytes 0 to 3 without a check.
    if (file.size() < 4) return "shorter than the 4-byte length field";
    std::size_t length = 0;
    // Starts from the highest byte, so E8 03 00 00 builds up as 0, 0, 3 and then 0x3E8, which is
    // 1000.
    for (int i = 3; i >= 0; --i) length = length << 8 | file[static_cast<std::size_t>(i)];
    if (length > ari::models::MAX_BLOCK_BYTES) return "a length past the largest block";
    // The seed family gets the whole file, as the length field is part of its own format; the
    // others get only what follows it.
    const ari::models::decode_result r =
        m.fam->decode(is_seed(m) ? file : file.subspan(4), length, m.settings, out);
    return r.ok ? std::string() : r.message;
}

}  // namespace arilab
