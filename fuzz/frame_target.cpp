/*
 * Puts one input through the arz decoder twice, then holds the decoder, the frame lister and the
 * encoder against one another. The first decode ignores checks and drops its output; in the
 * second, a format_error ends the run with false. Input that decodes is listed, the frames' sizes
 * are summed against input and output, and each frame's content is coded again.
 */
#include "frame_target.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "arz/stream.hpp"
#include "fuzz_support.hpp"

namespace ari::fuzz {

namespace {

void decode_ignoring_checks(std::span<const std::uint8_t> input) {
    arz::decode_options options;
    // The block cap stays set with the checks off, since it limits work rather than verifying
    // data.
    options.max_block_size = FRAME_BLOCK_CAP;
    options.ignore_checks = true;
    try {
        (void)arz::decompress_bytes(input, options);
    } catch (const arz::format_error& e) {
        check(std::string(e.what()).size() > 0, "a failed decode says why, checks ignored");
    }
}

}  // namespace

bool run_frame_target(std::span<const std::uint8_t> input) {
    decode_ignoring_checks(input);
    arz::decode_options options;
    options.max_block_size = FRAME_BLOCK_CAP;
    std::vector<std::uint8_t> out(3, 0xAA);
    try {
        out = arz::decompress_bytes(input, options);
    } catch (const arz::format_error& e) {
        check(std::string(e.what()).size() > 0, "a failed decode says why");
        return false;
    }

    std::vector<arz::frame_listing> frames;
    try {
        arz::span_byte_source source(input);
        frames = arz::list_stream(source);
    } catch (const arz::format_error&) {
        // Aborts, so the code below never sees frames left unfilled.
        check(false, "a stream that decodes also lists");
    }
    check(!frames.empty(), "a stream that decodes has a frame");
    std::uint64_t covered = 0;
    std::uint64_t content = 0;
    for (const auto& f : frames) {
        // covered sums the earlier frames' bytes: frames of 40 and 25 bytes must start at 0 and
        // 40, in an input of 65.
        check(f.offset == covered, "frames follow one another");
        for (const auto& b : f.blocks)
            check(f.params.version == 1 || b.type != arz::BLOCK_CODED || b.model < f.params.models.size(),
                  "a coded block names a model of its frame");
        // The header written again from what was read is read back the same.
        const std::vector<std::uint8_t> header = arz::write_frame_header(f.params);
        std::size_t read_at = 0;
        // Tests the bound before copying, so a reader that asks for too much aborts instead of
        // running past header.
        const arz::frame_params again = arz::read_frame_header([&](std::uint8_t* buf, std::size_t n) {
            check(read_at + n <= header.size(), "a written header is as long as its reader reads");
            std::copy_n(header.data() + read_at, n, buf);
            read_at += n;
        });
        check(read_at == header.size() && again.version == f.params.version &&
                  again.block_size == f.params.block_size && again.block_sorted == f.params.block_sorted &&
                  again.parts == f.params.parts && again.settings == f.params.settings &&
                  again.models.size() == f.params.models.size(),
              "a frame header written again reads back the same");
        // One index serves both lists because the check above found their sizes equal.
        for (std::size_t i = 0; i < again.models.size(); ++i)
            check(again.models[i].fam == f.params.models[i].fam &&
                      again.models[i].settings == f.params.models[i].settings,
                  "a frame header's models read back the same");
        covered += f.frame_bytes;
        content += f.content_size;
    }
    check(covered == input.size(), "the frames cover the input");
    check(content == out.size(), "content sizes add up to the output");

    // The content sizes add up to out.size() by the check above, so the slices split out from end
    // to end.
    std::size_t at = 0;
    for (const auto& f : frames) {
        const std::span<const std::uint8_t> slice(out.data() + at, f.content_size);
        at += f.content_size;
        arz::encode_options again;
        again.frame = f.params;
        const auto coded = arz::compress_bytes(slice, again);
        const auto back = arz::decompress_bytes(coded, options);
        check(back.size() == slice.size() && std::equal(back.begin(), back.end(), slice.begin()),
              "content coded again under its header decodes back");
    }
    return true;
}

}  // namespace ari::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)ari::fuzz::run_frame_target(std::span<const std::uint8_t>(data, size));
    // A finding shows as an abort, not as a return value, so whether the input decoded is dropped.
    return 0;
}
