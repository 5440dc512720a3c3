#include "round_trip.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ari/ari_file.hpp"
#include "codec/byte_io.hpp"
#include "codec/coding_loop.hpp"
#include "codec/little_endian.hpp"

namespace ari {
namespace {

constexpr const char* INPUT_NAME = "book1bwt";
constexpr const char* ARI_NAME = "book1bwt.ari";
constexpr const char* RESTORED_NAME = "book1bwt.unp";

// The length of an open input, or -1 when it cannot be measured or does
// not fit the 32-bit length field.
long long measure(std::FILE* in) {
    if (std::fseek(in, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(in);
    if (size < 0 || static_cast<unsigned long long>(size) > MAX_INPUT_BYTES) return -1;
    if (std::fseek(in, 0, SEEK_SET) != 0) return -1;
    return size;
}

// An output is good only when no write failed and its close succeeded.
bool close_output(std::FILE* out) {
    const bool written = std::ferror(out) == 0;
    return std::fclose(out) == 0 && written;
}

}  // namespace

int compress_pass(const variant_settings& settings) {
    std::FILE* in = std::fopen(INPUT_NAME, "rb");
    if (in == nullptr) return 1;
    // Measured before the ari file exists, so a refused input writes nothing.
    const long long size = measure(in);
    if (size < 0) {
        std::fclose(in);
        return 1;
    }
    std::FILE* out = std::fopen(ARI_NAME, "wb");
    if (out == nullptr) {
        std::fclose(in);
        return 2;
    }
    const auto length = static_cast<std::uint32_t>(size);
    std::uint8_t field[4];
    put_le32(field, length);
    std::fwrite(field, 1, 4, out);

    file_reader reader{in};
    file_writer writer{out};
    const encode_report report = coding_loops_for(settings).encode(settings, length, reader.input(), writer.output());
    // The input must end where it measured: a directory measures as empty
    // on some systems, and a procfs file measures 0 yet yields bytes that
    // would otherwise be dropped. Only one more read tells.
    const bool input_ok = report.input_complete && std::getc(in) == EOF && std::ferror(in) == 0;
    std::fclose(in);
    if (!input_ok) {
        std::fclose(out);
        return 1;
    }
    return close_output(out) && report.output_ok ? 0 : 2;
}

int decompress_pass(const variant_settings& settings) {
    std::FILE* in = std::fopen(ARI_NAME, "rb");
    if (in == nullptr) return 1;
    std::FILE* out = std::fopen(RESTORED_NAME, "wb");
    if (out == nullptr) {
        std::fclose(in);
        return 2;
    }
    std::uint8_t field[4];
    bool input_ok = std::fread(field, 1, 4, in) == 4;
    bool output_ok = true;
    if (input_ok) {
        file_reader reader{in};
        file_writer writer{out};
        const decode_report report =
            coding_loops_for(settings).decode(settings, get_le32(field), reader.input(), writer.output());
        // The loop reports bytes after the last symbol; a read error ends
        // the coded data early.
        input_ok = report.status == decode_status::ok && std::ferror(in) == 0;
        output_ok = report.output_ok;
    }
    std::fclose(in);
    output_ok = close_output(out) && output_ok;
    if (!input_ok) return 1;
    return output_ok ? 0 : 2;
}

int round_trip(const variant_settings& settings) {
    const int status = compress_pass(settings);
    return status != 0 ? status : decompress_pass(settings);
}

}  // namespace ari
