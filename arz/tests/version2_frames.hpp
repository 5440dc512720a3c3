// A small version 2 frame and damage to each field version 2 added, shared
// by the library's tests (the message) and the program's (status 1, no
// output).
#pragma once

#include <xxhash.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arz/levels.hpp"
#include "arz/stream.hpp"
#include "arz_test_support.hpp"
#include "codec/little_endian.hpp"

namespace arz::test {

// Two models; two coded blocks of text and a stored block of noise, sorted
// in 4 pieces. The header is 13 + (1 + 3 + 1 + 3 * 4) + (1 + 4 + 1 + 8 * 4)
// + 4 = 72 bytes: mtf's three values, then seed's eight.
struct small_v2_frame {
    static constexpr std::size_t HEADER = 72;
    static constexpr std::size_t FIRST_NAME = 14;      // "mtf"
    static constexpr std::size_t FIRST_VALUES = 17;    // its value count, then its values
    static constexpr std::size_t SECOND_MODEL = 30;    // seed's name length
    bytes input;
    bytes frame;
    small_v2_frame() {
        input = text_like(200, 31);
        const bytes n = noise(60, 32);
        input.insert(input.end(), n.begin(), n.end());
        encode_options o = model_options("mtf", 100);
        o.frame.parts = 4;  // the offsets below are this frame's, whatever the default
        o.frame.models.push_back(ari::models::parse_model_choice("seed:order1"));
        frame = compress_bytes(input, o);
    }
};

// Rewrites the header check of a version 2 frame after an edit, so that
// the edited field itself is what the reader meets.
inline void reseal_v2_header(bytes& frame, std::size_t header_bytes) {
    const auto check = static_cast<std::uint32_t>(XXH3_64bits(frame.data(), header_bytes - 4));
    ari::put_le32(&frame[header_bytes - 4], check);
}

struct v2_damage {
    const char* field;
    bytes frame;
    const char* message;  // a part of the decoder's message
};

// Every field that version 2 added, set to what the reader must refuse:
// those the header check covers resealed (else the check refuses them
// first), the structure's bounds before the check can be compared.
inline std::vector<v2_damage> v2_damage_cases() {
    const small_v2_frame s;
    const std::size_t H = small_v2_frame::HEADER;
    std::vector<v2_damage> out;
    const auto header_edit = [&](const char* field, std::size_t at, std::uint8_t value, const char* message,
                                 bool reseal = true) {
        bytes f = s.frame;
        f[at] = value;
        if (reseal) reseal_v2_header(f, H);
        out.push_back({field, f, message});
    };
    header_edit("version", 4, 3, "version 3 is not supported", false);
    header_edit("parts 0", 7, 0, "parts 0 outside 1..8");
    header_edit("parts 9", 7, 9, "parts 9 outside 1..8");
    header_edit("parts when unsorted", 5, 0, "parts 4 outside 1 (not block-sorted)");
    header_edit("model count 0", 12, 0, "0 models, not 1..16", false);
    header_edit("model count 17", 12, 17, "17 models, not 1..16", false);
    header_edit("name length 0", small_v2_frame::FIRST_NAME - 1, 0, "family name of 0 bytes", false);
    header_edit("name length 33", small_v2_frame::FIRST_NAME - 1, 33, "family name of 33 bytes", false);
    header_edit("family name", small_v2_frame::FIRST_NAME, 'x', "model 0: unknown family 'xtf'");
    header_edit("value count 33", small_v2_frame::FIRST_VALUES, 33, "33 values, more than 32", false);
    {
        // One value fewer, its bytes gone too: the table still parses, so
        // the count is what is wrong.
        bytes f = s.frame;
        f[small_v2_frame::FIRST_VALUES] = 2;
        f.erase(f.begin() + small_v2_frame::FIRST_VALUES + 1 + 8, f.begin() + small_v2_frame::FIRST_VALUES + 1 + 12);
        reseal_v2_header(f, H - 4);
        out.push_back({"value count", f, "model 0: mtf with 2 values, not its 3 parameters"});
    }
    header_edit("value out of range", small_v2_frame::FIRST_VALUES + 1, 13, "model 0: rate 13 outside 1..12");
    header_edit("second model's family", small_v2_frame::SECOND_MODEL + 1, 'S', "model 1: unknown family 'Seed'");
    header_edit("header check", H - 1, static_cast<std::uint8_t>(s.frame[H - 1] ^ 1), "header check fails", false);

    // The first block: type, lengths, model, primary index, rows.
    const auto block_edit = [&](const char* field, std::size_t offset, std::uint32_t value, const char* message) {
        bytes f = s.frame;
        if (offset == 9)
            f[H + offset] = static_cast<std::uint8_t>(value);
        else
            ari::put_le32(&f[H + offset], value);
        out.push_back({field, f, message});
    };
    block_edit("model index", 9, 2, "model 2 outside the frame's 0..1");
    block_edit("primary index", 10, 0, "primary index 0 outside 1..100");
    block_edit("first part row", 14, 0, "part row 0 outside 1..100");
    block_edit("last part row", 22, 101, "part row 101 outside 1..100");
    block_edit("coded length", 5, 0, "coded length 0 outside 1..99");
    {
        // A row in range but not where its piece starts: only the inverse
        // transform can tell, once the block's check has been made to pass.
        bytes f = s.frame;
        const std::uint32_t row = ari::get_le32(&f[H + 14]);
        ari::put_le32(&f[H + 14], row == 1 ? 2 : 1);
        const std::size_t header = block_header_bytes(listing(s.frame).at(0).params, BLOCK_CODED);
        const std::uint32_t payload = ari::get_le32(&f[H + 5]);
        ari::put_le32(&f[H + header - 4],
                      block_check(std::span<const std::uint8_t>(&f[H], header - 4),
                                  std::span<const std::uint8_t>(&f[H + header], payload)));
        out.push_back({"part row resealed", f, "not bwt output"});
    }
    return out;
}

}  // namespace arz::test
