/*
 * Wraps the ari codec and the model families as coder values: descriptive strings, a cost estimate
 * and a pair of functions. ari_coder and model_coder first fill in the plain pair, then hand the
 * coder to sort_blocks, which can put the block-sorting transform in front of it. Compression then
 * runs transform, codec, index, and decompression undoes these in reverse order. Decoding problems
 * travel as text, with an empty string for success.
 */
#include "coder.hpp"

#include <stdexcept>

#include "bwt/block_sort.hpp"
#include "ari/ari_file.hpp"
#include "codec/coding_loop.hpp"
#include "codec/little_endian.hpp"
#include "codec/model_path.hpp"
#include "machine_info.hpp"

namespace arilab {

namespace {

using bytes = std::vector<std::uint8_t>;

std::string decode_ari(const ari::variant_settings& settings, std::span<const std::uint8_t> coded,
                       bytes& out) {
    const ari::decode_status s = ari::ari_decompress(settings, coded, out);
    return s == ari::decode_status::ok ? std::string() : std::string(ari::describe(s));
}

// With `block_sort`, c's two functions move behind the transform: compress
// codes forward_bwt's bytes and appends the 4-byte primary index,
// decompress takes the index off, decodes and inverts.
void sort_blocks(coder& c, bool block_sort) {
    if (!block_sort) return;
    // The capture copies the present function before the assignment replaces it, so inner is the
    // plain codec and not this lambda calling itself.
    c.compress = [inner = c.compress](std::span<const std::uint8_t> input) {
        const ari::bwt::bwt_result sorted = ari::bwt::forward_bwt(input);
        bytes out = inner(sorted.data);
        ari::append_le(out, sorted.primary_index, PRIMARY_INDEX_BYTES);
        return out;
    };
    c.decompress = [inner = c.decompress](std::span<const std::uint8_t> coded, std::size_t original, bytes& out) {
        // Without this test the subtraction below would wrap around for inputs of 0 to 3 bytes.
        if (coded.size() < PRIMARY_INDEX_BYTES) return std::string("primary index missing");
        const std::size_t body = coded.size() - PRIMARY_INDEX_BYTES;
        const std::uint32_t index = ari::get_le32(coded.data() + body);
        bytes sorted;
        // The transform keeps the length, so the original size is also the size of the sorted
        // bytes that inner restores. out is assigned only after both decoding and inversion have
        // succeeded.
        std::string problem = inner(coded.first(body), original, sorted);
        if (!problem.empty()) return problem;
        try {
            out = ari::bwt::inverse_bwt(sorted, index);
        } catch (const std::invalid_argument& e) {
            // An index outside the range inverse_bwt accepts is reported like any other decoding
            // problem, not thrown at the caller.
            return std::string(e.what());
        }
        return std::string();
    };
}

}  // namespace

coder ari_coder(const std::string& name, const ari::variant_settings& settings, bool block_sort) {
    coder c;
    c.codec = block_sort ? "bwt+ari" : "ari";
    c.level = name;
    c.model_path = ari::model_path_name(ari::coding_loops_for(settings).path);
    c.library = "ari " + tool_version() + " (" + c.model_path + ")";
    // For a file of 10,000,000 bytes this estimates 1.2 s with the transform and 0.6 s without.
    c.cost_hint = block_sort ? 1.2e-7 : 6e-8;
    c.compress = [settings](std::span<const std::uint8_t> input) { return ari::ari_compress(settings, input); };
    c.decompress = [settings](std::span<const std::uint8_t> coded, std::size_t, bytes& out) {
        return decode_ari(settings, coded, out);
    };
    // This must come after both functions are set, since it wraps whatever c holds at that point.
    sort_blocks(c, block_sort);
    return c;
}

coder model_coder(const ari::models::model_choice& model, bool block_sort) {
    const std::string family(model.fam->name());
    const std::string model_text = ari::models::format_model_choice(model);
    coder c;
    c.codec = block_sort ? "bwt+" + family : family;
    // Skips the family and the one separator after it: "seed:blend" with family "seed" gives
    // substr(5), "blend".
    c.level = model_text.size() > family.size() ? model_text.substr(family.size() + 1) : "default";
    c.library = family + " " + tool_version();
    if (family == "seed") {
        c.model_path = ari::model_path_name(ari::coding_loops_for(ari::models::seed_settings(model)).path);
        c.library += " (" + c.model_path + ")";
    }
    c.cost_hint = block_sort ? 1.5e-7 : 1e-7;
    // The lambdas hold their own copy of model, so the coder can outlive the reference passed in.
    c.compress = [model](std::span<const std::uint8_t> input) { return model.fam->encode(input, model.settings); };
    c.decompress = [model](std::span<const std::uint8_t> coded, std::size_t original, bytes& out) {
        const auto r = model.fam->decode(coded, original, model.settings, out);
        return r.ok ? std::string() : r.message;
    };
    sort_blocks(c, block_sort);
    return c;
}

}  // namespace arilab
