/*
 * Codes a byte stream into a frame of independent blocks and decodes, or merely lists, a stream of
 * such frames. Both directions run the same pipeline: a serial stage cuts or parses blocks in
 * stream order, a parallel stage codes or decodes them, and a serial stage writes the results in
 * the original order. The memory limit first sets how many threads run, then is held against the
 * size of the blocks as they turn up. Size and hash of a frame's whole content are gathered by a
 * serial stage, while reading on the way in and while writing on the way out, and meet in the
 * frame end.
 */
#include "arz/stream.hpp"

#include <tbb/global_control.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "bwt/block_sort.hpp"
#include "ari/ari_file.hpp"
#include "ari/settings_range.hpp"

namespace arz {

// Takes bytes from the front and shrinks the span, so the next call goes on where this one
// stopped. A count below n means the data has run out, and 0 is what read_full takes for the end.
// The copy is skipped for 0 bytes because an empty span may hold a null pointer, which memcpy does
// not accept even then.
std::size_t span_byte_source::read(std::uint8_t* buf, std::size_t n) {
    const std::size_t k = std::min(n, data.size());
    if (k != 0) std::memcpy(buf, data.data(), k);
    data = data.subspan(k);
    return k;
}

// 0 asks for one thread per hardware thread. The standard lets hardware_concurrency() return 0
// when it cannot tell, and that becomes 1, so the result is at least 1.
unsigned effective_threads(unsigned threads) {
    if (threads != 0) return threads;
    const unsigned hw = std::thread::hardware_concurrency();
    return hw == 0 ? 1 : hw;
}

// Twice the threads lets blocks wait on either side of the workers, so that 4 threads keep 8 items
// alive. memory_bound() counts the same number, so the pipeline and the bound have to keep using
// this one function.
unsigned pipeline_tokens(unsigned threads) { return threads <= 1 ? 1 : 2 * threads; }

// Blocks being worked on cost worker_bytes_per_byte() for each byte of block size, and the other
// live ones are counted at one byte per byte. For version 1, 4 threads and 1 MiB blocks that is (6
// * 4 + (8 - 4)) * 1 MiB = 28 MiB, plus no model tables and the fixed overhead. With one thread
// there is one token, so the second term is 0.
std::uint64_t memory_bound(unsigned threads, std::uint32_t block_size, const frame_params& frame) {
    const unsigned t = effective_threads(threads);
    return (worker_bytes_per_byte(frame) * t + (pipeline_tokens(t) - t)) * block_size +
           t * model_table_bytes(frame) + MEMORY_OVERHEAD;
}

// Drops one thread at a time until the bound fits; a limit of 0 keeps the wanted number. The
// result can be 1 although even one thread exceeds the limit: refusing such a block is left to
// over_limit().
unsigned threads_within(unsigned threads, std::uint32_t block_size, std::uint64_t limit, const frame_params& frame) {
    unsigned t = effective_threads(threads);
    while (t > 1 && limit != 0 && memory_bound(t, block_size, frame) > limit) --t;
    return t;
}

namespace {

// Runs next -> process -> emit over items in order; process in parallel on
// `threads` threads with at most pipeline_tokens(threads) items alive. An
// exception from any stage stops the pipeline and reaches the caller. The
// stages pass raw pointers and `live` owns the items: a cancelled
// parallel_pipeline does not destroy the items it holds.
template <class Work, class Next, class Process, class Emit>
void run_pipeline(unsigned threads, Next next, Process process, Emit emit) {
    // One thread runs the stages as a plain loop on the caller's thread, without TBB. Each item is
    // gone before next() makes another, which is the single live item that pipeline_tokens(1)
    // promises.
    if (threads <= 1) {
        while (std::shared_ptr<Work> w = next()) {
            process(*w);
            emit(*w);
        }
        return;
    }
    // A serial filter excludes itself but not the other filters, so the first and the last stage
    // can reach `live` at the same moment; the mutex guards that. `live` is declared outside the
    // arena call and therefore still owns the items left over when an exception comes out of it.
    std::mutex live_mutex;
    std::unordered_map<Work*, std::shared_ptr<Work>> live;
    // The control caps TBB's parallelism for the whole process while it exists, and the arena
    // gives this pipeline its own set of thread slots. The calling thread takes part in the work.
    tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, threads);
    tbb::task_arena arena(static_cast<int>(threads));
    arena.execute([&] {
        tbb::parallel_pipeline(
            pipeline_tokens(threads),
            tbb::make_filter<void, Work*>(tbb::filter_mode::serial_in_order,
                                          [&](tbb::flow_control& fc) -> Work* {
                                              // Called before the lock is taken: next() may wait
                                              // long for input, and holding the mutex meanwhile
                                              // would keep the last stage from dropping finished
                                              // items.
                                              std::shared_ptr<Work> w = next();
                                              if (!w) {
                                                  // After stop() the pipeline ignores the returned
                                                  // pointer, so the null does not reach the later
                                                  // filters.
                                                  fc.stop();
                                                  return nullptr;
                                              }
                                              // The raw pointer has to be taken before the move
                                              // below empties `w`.
                                              Work* item = w.get();
                                              const std::lock_guard lock(live_mutex);
                                              live.emplace(item, std::move(w));
                                              return item;
                                          }) &
                tbb::make_filter<Work*, Work*>(tbb::filter_mode::parallel,
                                               [&](Work* item) {
                                                   process(*item);
                                                   return item;
                                               }) &
                tbb::make_filter<Work*, void>(tbb::filter_mode::serial_in_order, [&](Work* item) {
                    emit(*item);
                    // The item is dropped after emit has returned, which frees its buffers before
                    // its token can serve a new block. If emit throws, the item stays in `live`
                    // and goes when run_pipeline() unwinds.
                    const std::lock_guard lock(live_mutex);
                    live.erase(item);
                }));
    });
}

// A source may hand out fewer bytes than asked for without being at its end, so this asks again
// until a read gives 0. A result below n therefore means the end of the input, and callers rely on
// that.
std::size_t read_full(byte_source& in, std::uint8_t* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const std::size_t k = in.read(buf + got, n - got);
        if (k == 0) break;
        got += k;
    }
    return got;
}

// Swapping with an empty temporary gives the memory back at once, whereas clear() would keep the
// capacity and with it the bytes that the memory bound takes as freed.
void release(std::vector<std::uint8_t>& v) { std::vector<std::uint8_t>().swap(v); }

// Whether a block of `length` bytes, with `threads` coding at once, stays
// within `limit` (0: no limit); the message for memory_limit_error if not.
std::optional<std::string> over_limit(unsigned threads, std::uint64_t length, std::uint64_t limit,
                                      const frame_params& frame) {
    // The length is cut to MAX_BLOCK_SIZE before it is narrowed to 32 bits; a length of 2^32 would
    // otherwise become 0 and pass.
    const std::uint64_t need =
        memory_bound(threads, static_cast<std::uint32_t>(std::min<std::uint64_t>(length, MAX_BLOCK_SIZE)), frame);
    if (limit == 0 || need <= limit) return std::nullopt;
    // The need is rounded up to whole MiB and the limit down, so the two numbers in the message
    // differ even when the excess is one byte: 10 MiB + 1 against 10 MiB reads as 11 and 10.
    return "a block of " + std::to_string(length) + " bytes needs " + std::to_string((need + (1u << 20) - 1) >> 20) +
           " MiB of memory, more than the limit of " + std::to_string(limit >> 20) + " MiB";
}

// Owns one xxHash state. Copying is deleted because two owners would free the same state twice.
// When the allocation fails the constructor throws, and as the destructor then does not run, there
// is nothing to free.
struct xxh3_state {
    XXH3_state_t* state = XXH3_createState();
    xxh3_state() {
        if (!state) throw std::bad_alloc();
        XXH3_64bits_reset(state);
    }
    ~xxh3_state() { XXH3_freeState(state); }
    xxh3_state(const xxh3_state&) = delete;
    xxh3_state& operator=(const xxh3_state&) = delete;
    void reset() { XXH3_64bits_reset(state); }
    void update(std::span<const std::uint8_t> d) { XXH3_64bits_update(state, d.data(), d.size()); }
    // Taking the digest leaves the state as it is, so more data could still be added after it.
    std::uint64_t digest() const { return XXH3_64bits_digest(state); }
};


// A block on its way through the compressor: the reading stage fills `raw`, encode_block() fills
// `header` and `payload`, and the writing stage sends those out. After encode_block() the bytes
// are held in `payload` alone.
struct encode_work {
    std::vector<std::uint8_t> raw;
    block_header header;
    std::vector<std::uint8_t> payload;
};

// Version 2 codes the block with every model of the table and keeps the
// shortest output: the table is the encoder's effort.
std::vector<std::uint8_t> code_block(const frame_params& p, std::span<const std::uint8_t> input, block_header& h) {
    if (p.version == 1) return ari::ari_compress(p.settings, input);
    std::vector<std::uint8_t> best;
    for (std::size_t i = 0; i < p.models.size(); ++i) {
        const ari::models::model_choice& m = p.models[i];
        std::vector<std::uint8_t> coded = m.fam->encode(input, m.settings);
        // The first result is taken whatever its size, and a later one has to be strictly shorter,
        // so a tie goes to the lower index: sizes 900, 850, 850 choose model 1. That index goes
        // into the header, and decode_block() uses it to pick the family and settings.
        if (i == 0 || coded.size() < best.size()) {
            best = std::move(coded);
            h.model = static_cast<std::uint8_t>(i);
        }
    }
    return best;
}

void encode_block(const frame_params& p, encode_work& w) {
    block_header& h = w.header;
    h.raw_length = static_cast<std::uint32_t>(w.raw.size());
    // Taken over the raw bytes before sorting and coding, so that decode_block() can check the
    // result of its whole chain against it.
    h.checksum = checksum(w.raw);
    std::vector<std::uint8_t> sorted;
    if (p.block_sorted) {
        // Version 1 sorts the block as a single part, whatever `parts` says.
        ari::bwt::bwt_result r = ari::bwt::forward_bwt(w.raw, p.version == 1 ? 1 : p.parts);
        sorted = std::move(r.data);
        h.primary_index = r.primary_index;
        std::copy(r.part_rows.begin(), r.part_rows.end(), h.part_rows.begin());
    }
    w.payload = code_block(p, p.block_sorted ? std::span<const std::uint8_t>(sorted) : std::span<const std::uint8_t>(w.raw), h);
    // The sorted copy is no longer needed, but `raw` has to stay until the sizes have been
    // compared, because a stored block is made from it.
    release(sorted);
    // A model may code a block in no bytes at all (mtf: one zero byte); the
    // format wants a coded payload of at least one, so such a block is stored.
    if (!w.payload.empty() && w.payload.size() < w.raw.size()) {
        h.type = BLOCK_CODED;
        // Freed here and not in the writing stage, since a finished block may wait there for
        // earlier ones that are still being coded.
        release(w.raw);
    } else {
        h.type = BLOCK_STORED;
        // Sorting and the model search have already written their results into the header. They
        // mean nothing for a stored block, so they are cleared.
        h.model = 0;
        h.primary_index = 0;
        h.part_rows = {};
        w.payload = std::move(w.raw);
        w.raw = {};
    }
    // Read after both branches, since for a stored block `payload` has only now received the raw
    // bytes.
    h.payload_length = static_cast<std::uint32_t>(w.payload.size());
}

}  // namespace

// Refuses unusable frame parameters before writing a byte. After that the frame header goes out at
// once, so when a later step throws, `out` is left with a frame that has no end.
stream_totals compress_stream(byte_source& in, byte_sink& out, const encode_options& options) {
    const frame_params& p = options.frame;
    if (const std::string problem = frame_problem(p); !problem.empty()) throw std::invalid_argument(problem);
    // The largest block to expect. A known input shorter than the block size needs less memory per
    // thread, so more threads may fit the limit: 1 MiB of input under 64 MiB blocks is reckoned as
    // 1 MiB. An input_size of 0 means unknown and counts as a full block.
    const std::uint32_t expected = options.input_size != 0 && options.input_size < p.block_size
                                       ? static_cast<std::uint32_t>(options.input_size)
                                       : p.block_size;
    const unsigned threads = threads_within(options.threads, expected, options.memory_limit, p);
    stream_totals totals{.frames = 1};
    const auto header = write_frame_header(p);
    out.write(header.data(), header.size());
    totals.out = header.size();

    // The hash, the byte count and at_end are used by the reading stage, which is serial, and
    // `totals` by the writing stage. The frame end reads them after run_pipeline() has returned,
    // when no stage is running, so they need no lock.
    xxh3_state content;
    std::uint64_t read_so_far = 0;
    bool at_end = false;
    run_pipeline<encode_work>(
        threads,
        [&]() -> std::shared_ptr<encode_work> {
            if (at_end) return nullptr;
            auto w = std::make_shared<encode_work>();
            // The buffer grows with what is read, so a short input costs
            // what it holds, not the block size: from the input's length
            // when it is known, else doubling from 1 MiB (copies of at most
            // one block's worth).
            std::vector<std::uint8_t>& raw = w->raw;
            // With an unknown length, 8 MiB blocks and 2.5 MiB of input, `room` goes 1, 2, 4 MiB;
            // the third read brings 0.5 MiB of the 2 asked for, and that shortfall marks the end.
            // A known length that is exactly right fills the room at once, and a further round
            // reads nothing and finds the end.
            std::size_t room = options.input_size != 0 ? expected : std::min<std::size_t>(expected, 1u << 20);
            while (!at_end && raw.size() < p.block_size) {
                if (raw.size() == room) room = std::min<std::size_t>(p.block_size, 2 * room);
                // Checked before the buffer grows. The thread count was chosen for the expected
                // size, so this catches an input longer than announced, as well as a block that is
                // too big even for one thread.
                if (const auto problem = over_limit(threads, room, options.memory_limit, p))
                    throw memory_limit_error(*problem);
                const std::size_t old = raw.size();
                raw.resize(room);
                const std::size_t got = read_full(in, raw.data() + old, room - old);
                // Cuts off the part that the read did not fill; otherwise its zero bytes would be
                // coded as input.
                raw.resize(old + got);
                if (raw.size() < room) at_end = true;
            }
            // Reached when the input ended exactly on a block boundary, or was empty. No block
            // without bytes is written, so an empty input gives a frame of header and end.
            if (raw.empty()) return nullptr;
            const std::size_t got = raw.size();
            // Hashed here because this stage sees the blocks in order, and because encode_block()
            // may free the raw bytes.
            content.update(w->raw);
            read_so_far += got;
            return w;
        },
        [&](encode_work& w) { encode_block(p, w); },
        [&](encode_work& w) {
            std::uint8_t h[MAX_BLOCK_HEADER_BYTES];
            // The payload is passed along with the header because the block's check covers both.
            const std::size_t n = write_block_header(p, w.header, w.payload, h);
            out.write(h, n);
            out.write(w.payload.data(), w.payload.size());
            totals.in += w.header.raw_length;
            totals.out += n + w.payload.size();
            release(w.payload);
            if (options.progress) options.progress(totals.in, totals.out);
        });
    const auto end = write_frame_end({read_so_far, content.digest()});
    out.write(end.data(), end.size());
    totals.out += end.size();
    return totals;
}

namespace {


// An item of the decoding pipeline. A fault in the stream travels as an item of kind `error` and
// is not thrown by the reading stage: an exception there would cancel the blocks still being
// decoded, while an item waits its turn until the blocks before it have been written.
struct decode_work {
    enum kind_t { block, end, error } kind = block;
    std::uint64_t frame_no = 0;  // 1-based
    std::uint64_t block_no = 0;  // 1-based within the frame
    std::uint64_t offset = 0;    // of the block header (or frame end) in the stream
    // Shared, because the reader drops its own reference at the frame end while blocks of that
    // frame may still be in decoding.
    std::shared_ptr<const frame_params> params;
    block_header header;
    // The header as it was read, kept because decode_block() computes the block's check over these
    // bytes.
    std::uint8_t header_bytes[MAX_BLOCK_HEADER_BYTES];
    std::size_t header_size = 0;
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> raw;
    frame_end trailer;
    std::string message;  // error: the whole message; block: set by process on a fault
    bool memory = false;  // error: a memory_limit_error rather than a format_error
};

std::string where(const decode_work& w) {
    return "frame " + std::to_string(w.frame_no) + " block " + std::to_string(w.block_no) + " (at byte " +
           std::to_string(w.offset) + ")";
}

// Reads frames item by item: open_frame() reads a frame's header, then
// next() yields its blocks, each with its payload, and its end, after which
// it yields nothing until the next open_frame(). The first structural fault
// becomes an error item, after which the reader yields nothing.
class frame_reader {
    // Thrown through read_frame_header() when the stream runs out, so that open_frame() can tell a
    // short header from a bad one.
    struct truncated_header {};

public:
    frame_reader(byte_source& in, std::uint32_t max_block_size, bool keep_payloads, bool verify_checks = true)
        : in_(in), max_block_size_(max_block_size), keep_payloads_(keep_payloads), verify_checks_(verify_checks) {}

    // The next frame's header: false at the end of the stream, format_error
    // on a fault.
    bool open_frame() {
        const std::uint64_t start = offset_;
        std::uint8_t magic[MAGIC.size()];
        const std::size_t got = read(magic, MAGIC.size());
        // The stream may end cleanly here, between frames, but only after at least one frame; no
        // bytes at all is an error.
        if (got == 0 && frame_no_ > 0) return false;
        if (got < MAGIC.size() || !std::equal(MAGIC.begin(), MAGIC.end(), magic)) {
            if (frame_no_ == 0) throw format_error(got == 0 ? "empty input, not an arz file" : "not an arz file");
            throw format_error("trailing bytes after frame " + std::to_string(frame_no_) + " (at byte " +
                               std::to_string(start) + ")");
        }
        ++frame_no_;
        block_no_ = 0;
        done_ = false;
        // The magic is read again from `magic`, the rest from the stream.
        std::size_t replayed = 0;
        // Serves read_frame_header() as if the magic were still unread. With r bytes of the magic
        // left, a request for n takes min(n, r) from `magic` and the rest from the stream.
        const header_input input = [&](std::uint8_t* buf, std::size_t n) {
            const std::size_t k = std::min(n, MAGIC.size() - replayed);
            std::copy_n(magic + replayed, k, buf);
            replayed += k;
            if (read(buf + k, n - k) != n - k) throw truncated_header();
        };
        try {
            params_ = std::make_shared<const frame_params>(read_frame_header(input, max_block_size_, verify_checks_));
        } catch (const truncated_header&) {
            // Throws a format_error from inside a handler. The handler below belongs to the same
            // try block and does not catch it, so the message does not get the frame's name twice.
            truncated(frame_name() + " header");
        } catch (const format_error& e) {
            throw format_error(frame_name() + " (at byte " + std::to_string(start) + "): " + e.what());
        }
        return true;
    }
    // Usable from a successful open_frame() until next() has returned the frame's end, which
    // resets the pointer.
    const frame_params& params() const { return *params_; }

    // Blocks that would need more than `limit` bytes with `threads` at once
    // become error items before their payloads are read.
    void set_memory(unsigned threads, std::uint64_t limit) {
        threads_ = threads;
        limit_ = limit;
    }

    // Yields null after the frame's end, where params_ is gone, and after a fault, where done_ is
    // set. Only format errors become items; other exceptions, such as one from the source itself,
    // pass through to the pipeline.
    std::shared_ptr<decode_work> next() {
        if (done_ || !params_) return nullptr;
        try {
            return read_item();
        } catch (const format_error& e) {
            done_ = true;
            auto w = std::make_shared<decode_work>();
            w->kind = decode_work::error;
            w->message = e.what();
            return w;
        }
    }
    std::uint64_t offset() const { return offset_; }
    std::uint64_t frames() const { return frame_no_; }

private:
    std::size_t read(std::uint8_t* buf, std::size_t n) {
        const std::size_t got = read_full(in_, buf, n);
        offset_ += got;
        return got;
    }

    [[noreturn]] void truncated(const std::string& what) {
        throw format_error("truncated: " + what + " ends at byte " + std::to_string(offset_));
    }

    std::string frame_name() const { return "frame " + std::to_string(frame_no_); }

    std::shared_ptr<decode_work> read_item() {
        auto w = std::make_shared<decode_work>();
        w->frame_no = frame_no_;
        // The end marker takes a number too, one past the last block's.
        w->block_no = ++block_no_;
        w->offset = offset_;
        w->params = params_;
        std::uint8_t type = 0;
        if (read(&type, 1) != 1) truncated(frame_name());
        if (type == BLOCK_END) {
            std::uint8_t rest[FRAME_END_BYTES - 1];
            if (read(rest, sizeof rest) != sizeof rest) truncated(frame_name() + " end");
            w->kind = decode_work::end;
            w->trailer = read_frame_end(std::span<const std::uint8_t, FRAME_END_BYTES - 1>(rest));
            params_.reset();
            return w;
        }
        // block_header_bytes() counts the type byte, which has been read already, hence the 1
        // less. For an unknown type no length can be told, so nothing more is read and the type is
        // left to read_block_header().
        const std::size_t rest_bytes = type == BLOCK_CODED || type == BLOCK_STORED
                                           ? block_header_bytes(*params_, type) - 1
                                           : 0;
        w->header_bytes[0] = type;
        w->header_size = 1 + rest_bytes;
        std::uint8_t* rest = w->header_bytes + 1;
        if (read(rest, rest_bytes) != rest_bytes) truncated(where(*w) + " header");
        if (const auto fault =
                read_block_header(*params_, type, std::span<const std::uint8_t>(rest, rest_bytes), w->header))
            throw format_error(where(*w) + ": " + *fault);
        if (const auto problem = over_limit(threads_, w->header.raw_length, limit_, *params_)) {
            done_ = true;
            w->kind = decode_work::error;
            // Makes the writing stage throw a memory_limit_error, once the blocks before this one
            // are out.
            w->memory = true;
            w->message = where(*w) + ": " + *problem;
            return w;
        }
        read_payload(*w);
        return w;
    }

    // In pieces, so a length that the data does not back costs at most one
    // piece beyond the bytes actually present.
    void read_payload(decode_work& w) {
        constexpr std::size_t PIECE = 1u << 20;
        std::size_t left = w.header.payload_length;
        while (left > 0) {
            const std::size_t n = std::min(left, PIECE);
            std::uint8_t* at;
            // A length of 2.5 MiB is read as pieces of 1, 1 and 0.5 MiB. A listing has no use for
            // the bytes, but they must be passed over to reach the next header, so the pieces
            // overwrite one another in scratch_.
            if (keep_payloads_) {
                const std::size_t old = w.payload.size();
                w.payload.resize(old + n);
                at = w.payload.data() + old;
            } else {
                scratch_.resize(n);
                at = scratch_.data();
            }
            if (read(at, n) != n) truncated(where(w));
            left -= n;
        }
    }

    byte_source& in_;
    std::uint32_t max_block_size_;
    bool keep_payloads_;
    bool verify_checks_;
    std::shared_ptr<const frame_params> params_;  // set inside a frame
    unsigned threads_ = 1;
    std::uint64_t limit_ = 0;
    std::uint64_t offset_ = 0;
    std::uint64_t frame_no_ = 0;
    std::uint64_t block_no_ = 0;
    bool done_ = false;
    std::vector<std::uint8_t> scratch_;
};

// Runs on several items at once and so changes nothing but its own. Damage is not thrown but left
// in `message`, which the writing stage turns into an exception when the block's turn comes. Items
// of the kinds `end` and `error` pass through untouched.
void decode_block(decode_work& w, bool verify_check) {
    if (w.kind != decode_work::block) return;
    const frame_params& p = *w.params;
    const block_header& h = w.header;
    // The last 4 header bytes hold the check itself and are left out of the sum.
    if (verify_check && block_check(std::span<const std::uint8_t>(w.header_bytes, w.header_size - 4), w.payload) != h.check) {
        w.message = where(w) + ": block damaged (its check fails)";
        return;
    }
    if (h.type == BLOCK_STORED) {
        w.raw = std::move(w.payload);
        w.payload = {};
    } else {
        std::vector<std::uint8_t> decoded;
        if (p.version == 1) {
            const auto length = ari::ari_length(w.payload);
            // An empty optional differs from any length, so a payload without a readable length
            // field ends here too, and the message then shows 0.
            if (length != h.raw_length) {
                w.message = where(w) + ": ari length field " + std::to_string(length.value_or(0)) +
                            " differs from raw length " + std::to_string(h.raw_length);
                return;
            }
            const ari::decode_status status = ari::ari_decompress(p.settings, w.payload, decoded);
            // Freed before the inverse sort, which needs memory of its own.
            release(w.payload);
            if (status != ari::decode_status::ok) {
                w.message = where(w) + ": " + ari::describe(status);
                return;
            }
        } else {
            const ari::models::model_choice& m = p.models[h.model];
            const ari::models::decode_result r = m.fam->decode(w.payload, h.raw_length, m.settings, decoded);
            release(w.payload);
            // A decoder that reports success with the wrong number of bytes counts as a fault as
            // well.
            if (!r.ok || decoded.size() != h.raw_length) {
                w.message = where(w) + ": " + std::string(m.fam->name()) + ": " +
                            (r.ok ? "decoded " + std::to_string(decoded.size()) + " bytes" : r.message);
                return;
            }
        }
        if (p.block_sorted) {
            // The checks do not prove the frame honest: a made-up one can
            // carry correct checks over bytes that no block sorts to.
            const unsigned rows = p.version == 1 ? 0 : p.parts - 1;
            try {
                // One row is passed for each part after the first: 4 parts give 3 rows, and
                // version 1 gives none.
                w.raw = ari::bwt::inverse_bwt(decoded, h.primary_index,
                                              std::span<const std::uint32_t>(h.part_rows.data(), rows));
            } catch (const std::invalid_argument& e) {
                w.message = where(w) + ": " + e.what();
                return;
            }
        } else {
            w.raw = std::move(decoded);
        }
    }
    // Stored and coded blocks both end up here, whether or not verify_check is set.
    if (checksum(w.raw) != h.checksum) w.message = where(w) + ": raw checksum mismatch (damaged data)";
}

}  // namespace

// Setting ignore_checks skips the checks of the frame headers and of the blocks; the checksum of
// each block's raw bytes and the content size and hash at the frame end are still compared.
stream_totals decompress_stream(byte_source& in, byte_sink& out, const decode_options& options) {
    frame_reader reader(in, options.max_block_size, true, !options.ignore_checks);
    xxh3_state content;
    std::uint64_t content_size = 0;
    stream_totals totals;
    // A pipeline per frame, so that each frame runs on as many threads as
    // its block size lets the memory limit allow.
    while (reader.open_frame()) {
        const unsigned threads =
            threads_within(options.threads, reader.params().block_size, options.memory_limit, reader.params());
        reader.set_memory(threads, options.memory_limit);
        run_pipeline<decode_work>(
            threads, [&] { return reader.next(); }, [&](decode_work& w) { decode_block(w, !options.ignore_checks); },
            [&](decode_work& w) {
                if (w.kind == decode_work::error && w.memory) throw memory_limit_error(w.message);
                if (w.kind == decode_work::error) throw format_error(w.message);
                // A fault that decode_block() left in a block. Throwing here, in stream order,
                // means that the blocks before it have been written.
                if (!w.message.empty()) throw format_error(w.message);
                if (w.kind == decode_work::end) {
                    const std::string frame = "frame " + std::to_string(w.frame_no);
                    if (w.trailer.content_size != content_size)
                        throw format_error(frame + " end (at byte " + std::to_string(w.offset) + "): content size " +
                                           std::to_string(w.trailer.content_size) + ", but its blocks hold " +
                                           std::to_string(content_size));
                    if (w.trailer.content_checksum != content.digest())
                        throw format_error(frame + " end (at byte " + std::to_string(w.offset) +
                                           "): content checksum mismatch");
                    // Hash and size start afresh, since a stream may hold several frames and each
                    // end speaks for its own blocks.
                    content.reset();
                    content_size = 0;
                    ++totals.frames;
                    return;
                }
                // Written before the frame end has been seen, so when the content hash fails
                // there, the bytes are already with the sink.
                out.write(w.raw.data(), w.raw.size());
                content.update(w.raw);
                content_size += w.raw.size();
                totals.out += w.raw.size();
                release(w.raw);
                if (options.progress) options.progress(reader.offset(), totals.out);
            });
    }
    totals.in = reader.offset();
    return totals;
}

// Reads the stream to its end without decoding: payloads are skipped and no memory limit is set,
// so large blocks cost little. Block checks and hashes are not computed, and damage inside a
// payload goes unnoticed; the structure and the content sizes are verified.
std::vector<frame_listing> list_stream(byte_source& in) {
    frame_reader reader(in, MAX_BLOCK_SIZE, false);
    std::vector<frame_listing> frames;
    while (true) {
        const std::uint64_t frame_start = reader.offset();
        if (!reader.open_frame()) break;
        frame_listing& f = frames.emplace_back();
        // Copied, because the reader gives up its parameters at the frame's end.
        f.params = reader.params();
        f.offset = frame_start;
        std::uint64_t content = 0;
        while (const auto w = reader.next()) {
            if (w->kind == decode_work::error) throw format_error(w->message);
            if (w->kind == decode_work::end) {
                if (w->trailer.content_size != content)
                    throw format_error("frame " + std::to_string(w->frame_no) + " end: content size " +
                                       std::to_string(w->trailer.content_size) + ", but its blocks hold " +
                                       std::to_string(content));
                f.content_size = w->trailer.content_size;
                f.content_checksum = w->trailer.content_checksum;
                f.frame_bytes = reader.offset() - f.offset;
                // The next call of next() returns null after a frame's end, and that ends the
                // inner loop.
                continue;
            }
            content += w->header.raw_length;
            (w->header.type == BLOCK_CODED ? f.coded_blocks : f.stored_blocks) += 1;
            f.blocks.push_back(w->header);
        }
    }
    return frames;
}

std::vector<std::uint8_t> compress_bytes(std::span<const std::uint8_t> data, const encode_options& options) {
    span_byte_source in(data);
    vector_byte_sink out;
    compress_stream(in, out, options);
    // A member of a local object is not moved implicitly on return, so without the move the whole
    // buffer would be copied.
    return std::move(out.data);
}

std::vector<std::uint8_t> decompress_bytes(std::span<const std::uint8_t> frames, const decode_options& options) {
    span_byte_source in(frames);
    vector_byte_sink out;
    decompress_stream(in, out, options);
    return std::move(out.data);
}

}  // namespace arz
