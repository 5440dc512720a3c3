#include "round_trip.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "codec/ari_file.hpp"
#include "codec/byte_io.hpp"
#include "codec/coding_loop.hpp"
#include "codec/fast_model.hpp"
#include "codec/mix_model.hpp"
#include "codec/model_path.hpp"

namespace ari {
namespace {

constexpr const char* INPUT_NAME = "book1bwt";
constexpr const char* ARI_NAME = "book1bwt.ari";
constexpr const char* RESTORED_NAME = "book1bwt.unp";

// One model for the whole run, reset by each pass; static so that its
// counts are neither on the stack nor allocated. Only the one in use is
// ever touched.
mix_model plain_model;
fast_model run_model;

void reset_model(mix_model& m, const variant_settings& settings, model_path) {
    model_reset(m, settings);
}
void reset_model(fast_model& m, const variant_settings& settings, model_path path) {
    model_reset(m, settings, path);
}

// Each process has one thread and each stream one user, so the stream's
// lock is not needed per byte.
struct unlocked_sink {
    std::FILE* file;
    void put(std::uint8_t b) { putc_unlocked(b, file); }
};

struct unlocked_source {
    std::FILE* file;
    std::uint64_t overrun = 0;
    std::uint8_t get() {
        const int c = getc_unlocked(file);
        if (c != EOF) return static_cast<std::uint8_t>(c);
        ++overrun;
        return 0xFF;
    }
};

// The length of an open input, or -1 when it cannot be measured or does
// not fit the 32-bit length field.
long long measure(std::FILE* in) {
    if (std::fseek(in, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(in);
    if (size < 0 || static_cast<unsigned long long>(size) > MAX_INPUT_BYTES) return -1;
    if (std::fseek(in, 0, SEEK_SET) != 0) return -1;
    return size;
}

// Larger stdio buffers than the default 4 KiB: fewer read and write calls
// per pass. The buffers are the caller's (glibc ignores the size without
// one), one per stream open at a time: a pass's input and its output.
// setvbuf comes before any other operation on the stream, as it requires;
// a refusal leaves the default buffer, which is still correct.
constexpr std::size_t STREAM_BUFFER_BYTES = std::size_t{1} << 16;
char input_buffer[STREAM_BUFFER_BYTES];
char output_buffer[STREAM_BUFFER_BYTES];

std::FILE* open_buffered(const char* name, const char* mode, char* buffer) {
    std::FILE* f = std::fopen(name, mode);
    if (f != nullptr) std::setvbuf(f, buffer, _IOFBF, STREAM_BUFFER_BYTES);
    return f;
}

// An output is good only when no write failed and its close succeeded.
bool close_output(std::FILE* out) {
    const bool written = std::ferror(out) == 0;
    return std::fclose(out) == 0 && written;
}

template <class Model>
bool encode_stream(Model& model, const variant_settings& settings, model_path path, std::FILE* in,
                   std::uint32_t length, range_encoder<unlocked_sink>& enc) {
    reset_model(model, settings, path);
    for (std::uint32_t i = 0; i < length; ++i) {
        const int c = getc_unlocked(in);
        if (c == EOF) return false;  // shorter than measured, or a read error
        encode_byte(model, enc, static_cast<std::uint8_t>(c));
    }
    return true;
}

template <class Model>
decode_status decode_stream(Model& model, const variant_settings& settings, model_path path,
                            range_decoder<unlocked_source>& dec, std::uint32_t length, std::FILE* out) {
    reset_model(model, settings, path);
    return decode_bytes(model, dec, length, [out](std::uint8_t b) { putc_unlocked(b, out); });
}

}  // namespace

int compress_pass(const variant_settings& settings) {
    std::FILE* in = open_buffered(INPUT_NAME, "rb", input_buffer);
    if (in == nullptr) return 1;
    // Measured before the ari file exists, so a refused input writes nothing.
    const long long size = measure(in);
    if (size < 0) {
        std::fclose(in);
        return 1;
    }
    std::FILE* out = open_buffered(ARI_NAME, "wb", output_buffer);
    if (out == nullptr) {
        std::fclose(in);
        return 2;
    }
    const auto length = static_cast<std::uint32_t>(size);
    std::uint8_t field[4];
    put_le32(field, length);
    std::fwrite(field, 1, 4, out);

    const model_path path = model_path_for(settings);
    range_encoder<unlocked_sink> enc{.sink = {out}};
    bool input_ok = path == model_path::plain ? encode_stream(plain_model, settings, path, in, length, enc)
                                              : encode_stream(run_model, settings, path, in, length, enc);
    // The input must end where it measured: a directory measures as empty
    // on some systems, and a procfs file measures 0 yet yields bytes that
    // would otherwise be dropped. Only one more read tells.
    if (input_ok && (std::getc(in) != EOF || std::ferror(in) != 0)) input_ok = false;
    std::fclose(in);
    if (!input_ok) {
        std::fclose(out);
        return 1;
    }
    rc_flush(enc);
    return close_output(out) ? 0 : 2;
}

int decompress_pass(const variant_settings& settings) {
    std::FILE* in = open_buffered(ARI_NAME, "rb", input_buffer);
    if (in == nullptr) return 1;
    std::FILE* out = open_buffered(RESTORED_NAME, "wb", output_buffer);
    if (out == nullptr) {
        std::fclose(in);
        return 2;
    }
    std::uint8_t field[4];
    bool input_ok = std::fread(field, 1, 4, in) == 4;
    if (input_ok) {
        const model_path path = model_path_for(settings);
        const std::uint32_t length = get_le32(field);
        range_decoder<unlocked_source> dec{.source = {in}};
        const auto status = path == model_path::plain
                                ? decode_stream(plain_model, settings, path, dec, length, out)
                                : decode_stream(run_model, settings, path, dec, length, out);
        // A valid stream ends exactly at the decoder's last read.
        input_ok = status == decode_status::ok && std::getc(in) == EOF && std::ferror(in) == 0;
    }
    std::fclose(in);
    const bool output_ok = close_output(out);
    if (!input_ok) return 1;
    return output_ok ? 0 : 2;
}

int round_trip(const variant_settings& settings) {
    const int status = compress_pass(settings);
    return status != 0 ? status : decompress_pass(settings);
}

}  // namespace ari
