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

}  // namespace

coder ari_coder(const std::string& name, const ari::variant_settings& settings, bool block_sort) {
    coder c;
    c.codec = block_sort ? "bwt+ari" : "ari";
    c.level = name;
    c.model_path = ari::model_path_name(ari::coding_loops_for(settings).path);
    c.library = "ari " + tool_version() + " (" + c.model_path + ")";
    c.cost_hint = block_sort ? 1.2e-7 : 6e-8;
    if (!block_sort) {
        c.compress = [settings](std::span<const std::uint8_t> input) {
            return ari::ari_compress(settings, input);
        };
        c.decompress = [settings](std::span<const std::uint8_t> coded, std::size_t, bytes& out) {
            return decode_ari(settings, coded, out);
        };
        return c;
    }
    c.compress = [settings](std::span<const std::uint8_t> input) {
        const ari::bwt::bwt_result sorted = ari::bwt::forward_bwt(input);
        bytes out = ari::ari_compress(settings, sorted.data);
        ari::append_le(out, sorted.primary_index, PRIMARY_INDEX_BYTES);
        return out;
    };
    c.decompress = [settings](std::span<const std::uint8_t> coded, std::size_t, bytes& out) {
        if (coded.size() < PRIMARY_INDEX_BYTES) return std::string("primary index missing");
        const std::size_t ari_bytes = coded.size() - PRIMARY_INDEX_BYTES;
        const std::uint32_t index = ari::get_le32(coded.data() + ari_bytes);
        bytes sorted;
        std::string problem = decode_ari(settings, coded.first(ari_bytes), sorted);
        if (!problem.empty()) return problem;
        try {
            out = ari::bwt::inverse_bwt(sorted, index);
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    return c;
}

coder model_coder(const ari::models::model_choice& model, bool block_sort) {
    const std::string family(model.fam->name());
    const std::string model_text = ari::models::format_model_choice(model);
    coder c;
    c.codec = block_sort ? "bwt+" + family : family;
    c.level = model_text.size() > family.size() ? model_text.substr(family.size() + 1) : "default";
    c.library = family + " " + tool_version();
    if (family == "seed") {
        c.model_path = ari::model_path_name(ari::coding_loops_for(ari::models::seed_settings(model)).path);
        c.library += " (" + c.model_path + ")";
    }
    c.cost_hint = block_sort ? 1.5e-7 : 1e-7;
    c.compress = [model, block_sort](std::span<const std::uint8_t> input) {
        if (!block_sort) return model.fam->encode(input, model.settings);
        const ari::bwt::bwt_result sorted = ari::bwt::forward_bwt(input);
        bytes out = model.fam->encode(sorted.data, model.settings);
        ari::append_le(out, sorted.primary_index, PRIMARY_INDEX_BYTES);
        return out;
    };
    c.decompress = [model, block_sort](std::span<const std::uint8_t> coded, std::size_t original, bytes& out) {
        if (!block_sort) {
            const auto r = model.fam->decode(coded, original, model.settings, out);
            return r.ok ? std::string() : r.message;
        }
        if (coded.size() < PRIMARY_INDEX_BYTES) return std::string("primary index missing");
        const std::size_t body = coded.size() - PRIMARY_INDEX_BYTES;
        const std::uint32_t index = ari::get_le32(coded.data() + body);
        bytes sorted;
        const auto r = model.fam->decode(coded.first(body), original, model.settings, sorted);
        if (!r.ok) return r.message;
        try {
            out = ari::bwt::inverse_bwt(sorted, index);
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    return c;
}

}  // namespace arilab
