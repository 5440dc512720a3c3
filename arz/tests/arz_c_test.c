/* arz.h from C, against libarz.so or libarz.a (built twice): round trips
 * through the whole-buffer calls and the bound, every error status a
 * caller can cause, streams fed and drained a few bytes at a time (giving
 * the whole-buffer calls' bytes), streams freed half-way, and threads
 * calling at once. Prints each failed check; fails when one did. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <threads.h>

#include <arz/arz.h>

/* Raised by worker threads too, so CHECK changes it under failures_lock. main() reads it without
   the lock, after the threads have been joined. */
static int failures = 0;
static mtx_t failures_lock;

/* Evaluates the condition once and outside the lock, so calls tested on several threads really run
   side by side. A failed check is counted and the test goes on, which means that code depending on
   the result has to guard itself. */
#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            mtx_lock(&failures_lock);                                                \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                              \
            mtx_unlock(&failures_lock);                                              \
        }                                                                            \
    } while (0)

/* Text with runs (codes well), then `noise` bytes that do not (stored). */
static void fill_input(unsigned char* buf, size_t n, size_t noise, unsigned seed) {
    /* A small generator of its own makes the bytes depend on the seed alone and keeps no state
       between threads. Letters run from 'a' to 't' in runs of 1 to 40. `noise` must not exceed n,
       or n - noise wraps around. */
    unsigned state = seed;
    size_t i = 0;
    while (i < n - noise) {
        state = state * 1103515245u + 12345u;
        const unsigned char b = (unsigned char)('a' + (state >> 16) % 20u);
        size_t run = 1 + (state >> 8) % 40u;
        while (run-- > 0 && i < n - noise) buf[i++] = b;
    }
    for (; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        /* Takes the top 8 bits, because the low bits of such a generator repeat after a short
           period. */
        buf[i] = (unsigned char)(state >> 24);
    }
}

static size_t min_size(size_t a, size_t b) { return a < b ? a : b; }

/* 60000 bytes in blocks of 4096 make 15 blocks, the last one holding 2656. */
enum { N = 60000, BLOCK = 4096 };
static const char* const MODEL = "seed:blend";

/* Feeds src in pieces of at most `feed` bytes and drains in pieces of at
 * most `drain`, ending the input once it is all taken, until the end of the
 * stream or a failure; the output goes to out (cap bytes), its size to
 * *out_size. Frees the stream. */
static arz_status pump(arz_stream* s, const unsigned char* src, size_t n, size_t feed, size_t drain,
                       unsigned char* out, size_t cap, size_t* out_size) {
    /* Each round feeds one piece, or ends the input once, and then drains one piece. Both calls
       may take or give less than offered, so the positions move by `used` and `produced` and not
       by the size asked for. */
    size_t at = 0, got = 0, used = 0, produced = 0;
    int ended = 0;
    arz_status st = ARZ_OK;
    for (;;) {
        if (at < n) {
            st = arz_stream_feed(s, src + at, min_size(feed, n - at), &used);
            if (st != ARZ_OK) break;
            at += used;
        } else if (!ended) {
            st = arz_stream_end(s);
            if (st != ARZ_OK) break;
            ended = 1;
        }
        /* Called with a size of 0 once the buffer is full, since an output that fits exactly still
           has to be followed by the end of the stream. */
        st = arz_stream_drain(s, out + got, min_size(drain, cap - got), &produced);
        /* Counted before the status is looked at, so that bytes delivered together with the end
           are not lost. */
        got += produced;
        if (st != ARZ_OK) break;
        /* After the end, nothing drained into no room means output is left. */
        if (got == cap && produced == 0 && ended) {
            st = ARZ_ERROR_DST_TOO_SMALL;
            break;
        }
    }
    *out_size = got;
    /* Done on failure too, so the caller must not use the stream after this function returns. */
    arz_stream_free(s);
    return st == ARZ_STREAM_END ? ARZ_OK : st;
}

/* Compresses and restores at the lowest, default and highest level, then with data that does not
   shrink, then with no data. The buffers are static to keep them off the stack. */
static void round_trips(void) {
    static unsigned char input[N], coded[ARZ_COMPRESS_BOUND(N, 1000)], restored[N];
    static const int levels[] = {ARZ_MIN_LEVEL, ARZ_DEFAULT_LEVEL, ARZ_MAX_LEVEL};
    size_t coded_size = 0, restored_size = 0, i;
    uint64_t content = 0;
    fill_input(input, N, N / 4, 1u);

    CHECK(arz_compress_bound(N, 1000) == ARZ_COMPRESS_BOUND(N, 1000));
    /* 1000-byte blocks cut N into 60, so the bound is 60000 + 512 + 64 * 60 = 64352. */
    CHECK(arz_compress_bound(N, 1000) == N + 512 + 64 * 60);
    CHECK(arz_compress_bound(N, 0) >= N + 512 && arz_compress_bound(N, 0) <= sizeof coded);
    /* No input still needs the fixed 512 bytes, and a single byte counts as a whole block: 1 + 512
       + 64 = 577. */
    CHECK(arz_compress_bound(0, 1) == 512 && arz_compress_bound(1, ARZ_MAX_BLOCK_SIZE) == 1 + 512 + 64);
    CHECK(arz_compress_bound(N, ARZ_MAX_BLOCK_SIZE + 1u) == 0);
    /* The largest size_t leaves no room to add anything, so the function has to answer 0 instead
       of a sum that wrapped round. */
    CHECK(arz_compress_bound((size_t)-1, 1) == 0);

    for (i = 0; i < sizeof levels / sizeof levels[0]; ++i) {
        /* The capacity given is exactly the bound and not the full size of `coded`, so this tests
           the bound as well. */
        CHECK(arz_compress(levels[i], 2, input, N, coded, arz_compress_bound(N, 0), &coded_size) == ARZ_OK);
        CHECK(coded_size < N);
        CHECK(arz_decompressed_size(coded, coded_size, &content) == ARZ_OK && content == N);
        /* Clears the result of the previous level, which would otherwise satisfy the comparison
           even if nothing were written. */
        memset(restored, 0, sizeof restored);
        CHECK(arz_decompress(0, coded, coded_size, restored, sizeof restored, &restored_size) == ARZ_OK);
        CHECK(restored_size == N && memcmp(restored, input, N) == 0);
    }

    /* Small blocks that coding does not shrink: stored, within the bound. */
    fill_input(input, N, N, 2u);
    CHECK(arz_compress_model(MODEL, 1000, 3, input, N, coded, sizeof coded, &coded_size) == ARZ_OK);
    /* 45 bytes are the header and end of a frame, as the empty input below shows. More than 9
       further bytes for each of the 60 blocks, 60585 in total, means that nothing was saved by
       coding. */
    CHECK(coded_size > N + 45 + 60 * 9 && coded_size <= sizeof coded);
    CHECK(arz_decompress(1, coded, coded_size, restored, sizeof restored, &restored_size) == ARZ_OK);
    CHECK(restored_size == N && memcmp(restored, input, N) == 0);

    /* The empty input: one frame of header and end. */
    CHECK(arz_compress(ARZ_DEFAULT_LEVEL, 1, NULL, 0, coded, sizeof coded, &coded_size) == ARZ_OK);
    CHECK(coded_size == 45);
    /* A null destination is accepted as long as its size is 0. */
    CHECK(arz_decompress(1, coded, coded_size, NULL, 0, &restored_size) == ARZ_OK && restored_size == 0);
}

/* The frame of docs/arz-format.md's worked example, as arz wrote it. */
static void known_frame(void) {
    /* Decodes a frame kept on disk. A round trip would not notice if encoder and decoder changed
       their format together; a fixed file does. */
    static unsigned char file[512], out[256], expect[121];
    size_t size = 0, out_size = 0, i;
    FILE* f = fopen(ARZ_TEST_DATA_DIR "/to_be.arz", "rb");
    CHECK(f != NULL);
    if (!f) return;
    size = fread(file, 1, sizeof file, f);
    fclose(f);
    /* Six copies of a 20-byte phrase, without its terminator, make the 120 bytes expected. */
    for (i = 0; i < 6; ++i) memcpy(expect + 20 * i, "to be or not to be; ", 20);
    CHECK(arz_decompress(1, file, size, out, sizeof out, &out_size) == ARZ_OK);
    CHECK(out_size == 120 && memcmp(out, expect, 120) == 0);
}

/* Provokes the error statuses one group at a time. The frame made first is good and serves as raw
   material for the cases below that cut, alter or extend it. */
static void errors(void) {
    static unsigned char input[N], coded[ARZ_COMPRESS_BOUND(N, BLOCK)], out[N], damaged[sizeof coded + 1];
    char msg[128];
    size_t coded_size = 0, size = 0, needed = 0;
    uint64_t content = 0;
    arz_stream* s = NULL;
    int st;
    fill_input(input, N, 0, 3u);
    CHECK(arz_compress_model(MODEL, BLOCK, 2, input, N, coded, sizeof coded, &coded_size) == ARZ_OK);

    /* Null pointers, and input after the end. */
    CHECK(arz_compress(ARZ_DEFAULT_LEVEL, 1, NULL, 1, coded, sizeof coded, &size) == ARZ_ERROR_ARGUMENT);
    /* A null pointer is an argument error when its size is not 0. */
    CHECK(arz_compress(ARZ_DEFAULT_LEVEL, 1, input, N, NULL, 5, &size) == ARZ_ERROR_ARGUMENT);
    CHECK(arz_compress(ARZ_DEFAULT_LEVEL, 1, input, N, out, sizeof out, NULL) == ARZ_ERROR_ARGUMENT);
    CHECK(arz_compress_model(NULL, BLOCK, 1, input, N, out, sizeof out, &size) == ARZ_ERROR_ARGUMENT);
    CHECK(arz_decompress(1, NULL, 3, out, sizeof out, &size) == ARZ_ERROR_ARGUMENT);
    CHECK(arz_decompressed_size(coded, coded_size, NULL) == ARZ_ERROR_ARGUMENT);
    CHECK(arz_check_model(NULL, BLOCK, msg, sizeof msg) == ARZ_ERROR_ARGUMENT);
    CHECK(arz_check_model(MODEL, BLOCK, NULL, 1) == ARZ_ERROR_ARGUMENT);
    CHECK(arz_compressor_create(ARZ_DEFAULT_LEVEL, 1, NULL) == ARZ_ERROR_ARGUMENT);
    CHECK(arz_stream_feed(NULL, input, 1, &size) == ARZ_ERROR_ARGUMENT);
    CHECK(arz_stream_drain(NULL, out, 1, &size) == ARZ_ERROR_ARGUMENT);
    CHECK(arz_stream_end(NULL) == ARZ_ERROR_ARGUMENT);
    /* A live stream is needed to tell a bad buffer from a bad stream. The refused calls must leave
       it usable, as the successful end after them shows. */
    CHECK(arz_decompressor_create(1, &s) == ARZ_OK && s != NULL);
    CHECK(arz_stream_feed(s, NULL, 1, &size) == ARZ_ERROR_ARGUMENT);
    CHECK(arz_stream_feed(s, input, 1, NULL) == ARZ_ERROR_ARGUMENT);
    CHECK(arz_stream_drain(s, NULL, 1, &size) == ARZ_ERROR_ARGUMENT);
    CHECK(arz_stream_end(s) == ARZ_OK);
    /* The pointers are good here: the call is refused because the input has already been ended. */
    CHECK(arz_stream_feed(s, coded, 1, &size) == ARZ_ERROR_ARGUMENT);
    arz_stream_free(s);
    /* Freeing null has to be harmless, as with free(). */
    arz_stream_free(NULL);

    /* Levels, model strings and block sizes that cannot code. */
    CHECK(arz_compress(ARZ_MIN_LEVEL - 1, 1, input, N, out, sizeof out, &size) == ARZ_ERROR_PARAMETER);
    CHECK(arz_compress(ARZ_MAX_LEVEL + 1, 1, input, N, out, sizeof out, &size) == ARZ_ERROR_PARAMETER);
    CHECK(arz_compress_model("nonsense", BLOCK, 1, input, N, out, sizeof out, &size) == ARZ_ERROR_PARAMETER);
    CHECK(arz_compress_model(MODEL, 0, 1, input, N, out, sizeof out, &size) == ARZ_ERROR_PARAMETER);
    CHECK(arz_compress_model(MODEL, ARZ_MAX_BLOCK_SIZE + 1u, 1, input, N, out, sizeof out, &size) ==
          ARZ_ERROR_PARAMETER);
    /* Any non-null address will do, as it is not followed: finding null afterwards proves that the
       failed call wrote to the pointer. */
    s = (arz_stream*)&s;
    CHECK(arz_compressor_create(0, 1, &s) == ARZ_ERROR_PARAMETER && s == NULL);
    s = (arz_stream*)&s;
    CHECK(arz_compressor_create_model("seed:blend,nosuch=1", BLOCK, 1, &s) == ARZ_ERROR_PARAMETER && s == NULL);
    CHECK(arz_compressor_create_model(MODEL, 0, 1, &s) == ARZ_ERROR_PARAMETER && s == NULL);
    CHECK(arz_check_model(MODEL, BLOCK, msg, sizeof msg) == ARZ_OK && msg[0] == '\0');
    CHECK(arz_check_model("nonsense", BLOCK, msg, sizeof msg) == ARZ_ERROR_PARAMETER && strstr(msg, "nonsense"));
    CHECK(arz_check_model(MODEL, 0, msg, sizeof msg) == ARZ_ERROR_PARAMETER &&
          strcmp(msg, "block size 0 outside 1..1073741824") == 0);
    /* Six bytes hold 5 characters and the terminator, so the same message comes back cut to
       "block". */
    CHECK(arz_check_model(MODEL, 0, msg, 6) == ARZ_ERROR_PARAMETER && strcmp(msg, "block") == 0);

    /* Buffers too small: the size a frame needs; a decode stopped early. */
    CHECK(arz_compress_model(MODEL, BLOCK, 2, input, N, out, coded_size - 1, &needed) == ARZ_ERROR_DST_TOO_SMALL);
    /* The size reported is that of the complete frame, also when no destination is given at all,
       so a caller can ask first and allocate afterwards. */
    CHECK(needed == coded_size);
    CHECK(arz_compress_model(MODEL, BLOCK, 2, input, N, NULL, 0, &needed) == ARZ_ERROR_DST_TOO_SMALL);
    CHECK(needed == coded_size);
    /* One byte short of the content. */
    CHECK(arz_decompress(2, coded, coded_size, out, N - 1, &size) == ARZ_ERROR_DST_TOO_SMALL);

    /* Not arz: empty, foreign, truncated, damaged, followed by garbage. */
    CHECK(arz_decompress(1, coded, 0, out, sizeof out, &size) == ARZ_ERROR_FORMAT);
    /* The opening bytes of a bzip2 file. */
    CHECK(arz_decompress(1, "BZh91AY&SY", 10, out, sizeof out, &size) == ARZ_ERROR_FORMAT);
    CHECK(arz_decompress(1, coded, coded_size - 1, out, sizeof out, &size) == ARZ_ERROR_FORMAT);
    CHECK(arz_decompressed_size(coded, coded_size - 1, &content) == ARZ_ERROR_FORMAT);
    memcpy(damaged, coded, coded_size);
    /* Flips a single bit in the middle of the frame. */
    damaged[coded_size / 2] ^= 0x10;
    CHECK(arz_decompress(4, damaged, coded_size, out, sizeof out, &size) == ARZ_ERROR_FORMAT);
    /* A fresh copy undoes the flipped bit, so that the extra byte is the one thing wrong with the
       next input. `damaged` is one byte longer than `coded` to make room for it. */
    memcpy(damaged, coded, coded_size);
    damaged[coded_size] = 0x61;
    CHECK(arz_decompress(1, damaged, coded_size + 1, out, sizeof out, &size) == ARZ_ERROR_FORMAT);

    /* Every status has its own phrase; anything else is "unknown status". */
    for (st = ARZ_OK; st <= ARZ_ERROR_INTERNAL; ++st) {
        int t;
        CHECK(arz_status_message(st) != NULL && strcmp(arz_status_message(st), "unknown status") != 0);
        /* Comparing with the lower values alone covers each pair once. The loops rely on the
           statuses being numbered without gaps from ARZ_OK to ARZ_ERROR_INTERNAL. */
        for (t = ARZ_OK; t < st; ++t) CHECK(strcmp(arz_status_message(st), arz_status_message(t)) != 0);
    }
    CHECK(strcmp(arz_status_message(ARZ_ERROR_INTERNAL + 1), "unknown status") == 0);
    CHECK(strcmp(arz_status_message(-1), "unknown status") == 0);
}

/* Compares streams with the whole-buffer calls byte for byte, then checks how a stream behaves
   when its data is damaged or cut short, or when it is freed early. `restored` has a byte to
   spare, so a full restore does not fill it. */
static void streams(void) {
    static unsigned char input[N], whole[ARZ_COMPRESS_BOUND(N, BLOCK)], coded[ARZ_COMPRESS_BOUND(N, BLOCK)];
    static unsigned char restored[N + 1];
    static const size_t pieces[][2] = {{1, 1}, {3, 7}, {7, 2}, {N, 5}, {1, N}, {N, N}};
    size_t whole_size = 0, coded_size = 0, restored_size = 0, i;
    arz_stream* s = NULL;
    fill_input(input, N, N / 8, 4u);
    CHECK(arz_compress_model(MODEL, BLOCK, 3, input, N, whole, sizeof whole, &whole_size) == ARZ_OK);

    /* Tiny feeds and drains, either way round: the whole-buffer bytes, and back. */
    for (i = 0; i < sizeof pieces / sizeof pieces[0]; ++i) {
        const size_t feed = pieces[i][0], drain = pieces[i][1];
        /* The thread count goes through 1, 2 and 3 while the reference frame was made with 3, so
           equal bytes also show that the number of threads does not alter the output. */
        CHECK(arz_compressor_create_model(MODEL, BLOCK, (unsigned)(1 + i % 3), &s) == ARZ_OK);
        CHECK(pump(s, input, N, feed, drain, coded, sizeof coded, &coded_size) == ARZ_OK);
        CHECK(coded_size == whole_size && memcmp(coded, whole, whole_size) == 0);
        CHECK(arz_decompressor_create((unsigned)(i % 3), &s) == ARZ_OK);
        /* The piece sizes change places on the way back: the pair 3, 7 compresses with feeds of 3
           and restores with feeds of 7. */
        CHECK(pump(s, whole, whole_size, drain, feed, restored, sizeof restored, &restored_size) == ARZ_OK);
        CHECK(restored_size == N && memcmp(restored, input, N) == 0);
    }

    /* A level's stream is that level's frame. */
    CHECK(arz_compress(ARZ_DEFAULT_LEVEL, 2, input, N, whole, sizeof whole, &whole_size) == ARZ_OK);
    CHECK(arz_compressor_create(ARZ_DEFAULT_LEVEL, 2, &s) == ARZ_OK);
    CHECK(pump(s, input, N, 1000, 999, coded, sizeof coded, &coded_size) == ARZ_OK);
    CHECK(coded_size == whole_size && memcmp(coded, whole, whole_size) == 0);

    /* Damage: the blocks before it come out, then the error, with where. */
    CHECK(arz_compress_model(MODEL, BLOCK, 1, input, N, whole, sizeof whole, &whole_size) == ARZ_OK);
    /* Header and end of a frame take 45 bytes together, so 100 bytes before the end lies ahead of
       the frame end and inside the last block, which is 2656 bytes of noise. */
    whole[whole_size - 100] ^= 0x01;
    CHECK(arz_decompressor_create(2, &s) == ARZ_OK);
    {
        size_t at = 0, used = 0, produced = 0, got = 0;
        arz_status st = ARZ_OK;
        /* Written out instead of calling pump(), which would free the stream at the first error,
           while the checks below still need it. The error may surface in feed, end or drain, and
           the loop stops at whichever reports it. */
        while (st == ARZ_OK) {
            if (at < whole_size) {
                st = arz_stream_feed(s, whole + at, min_size(333, whole_size - at), &used);
                at += used;
            } else {
                st = arz_stream_end(s);
            }
            if (st == ARZ_OK) {
                st = arz_stream_drain(s, restored + got, sizeof restored - got, &produced);
                got += produced;
            }
        }
        /* Feeding fails at once; draining delivers what came before. */
        CHECK(st == ARZ_ERROR_FORMAT);
        /* Collects what was decoded before the damage. Stopping when nothing is produced keeps the
           test from looping for ever if the error does not come. */
        do {
            st = arz_stream_drain(s, restored + got, sizeof restored - got, &produced);
            got += produced;
        } while (st == ARZ_OK && produced > 0);
        CHECK(st == ARZ_ERROR_FORMAT);
        /* Output has to stop at a block boundary: no part of the damaged block may be handed out. */
        CHECK(got > 0 && got < N && got % BLOCK == 0 && memcmp(restored, input, got) == 0);
        CHECK(strstr(arz_stream_error_message(s), "frame 1 block") != NULL);
        /* The error stays: later calls report it again and deliver nothing. */
        CHECK(arz_stream_feed(s, whole, 1, &used) == ARZ_ERROR_FORMAT);
        CHECK(arz_stream_drain(s, restored, 1, &produced) == ARZ_ERROR_FORMAT && produced == 0);
        arz_stream_free(s);
    }

    /* A truncated input fails at its end. */
    CHECK(arz_decompressor_create(1, &s) == ARZ_OK);
    /* The flipped bit lies in the half that is cut off, so the missing end is the one fault here. */
    CHECK(pump(s, whole, whole_size / 2, 4096, 4096, restored, sizeof restored, &restored_size) ==
          ARZ_ERROR_FORMAT);

    /* Freed half-way, with the coder waiting for input or for room. */
    CHECK(arz_compressor_create_model(MODEL, BLOCK, 2, &s) == ARZ_OK);
    /* 5000 bytes are more than one block, so there is work in progress when the stream is freed.
       coded_size merely receives the number of bytes taken. */
    CHECK(arz_stream_feed(s, input, 5000, &coded_size) == ARZ_OK && coded_size > 0);
    arz_stream_free(s);
    CHECK(arz_decompressor_create(2, &s) == ARZ_OK);
    /* Ending a decompressor without input is an error in itself, and the stream must be freeable
       without that error having been fetched. */
    CHECK(arz_stream_end(s) == ARZ_OK);
    arz_stream_free(s);
}

/* More than a stream's two buffers hold, in big pieces: the coder waits for
 * room in the output while the caller's feed waits for room in the input. */
static void big_stream(void) {
    /* 5 MiB, too much for the stack, hence the allocations below. */
    enum { BIG = 5 << 20 };
    unsigned char* input = malloc(BIG);
    unsigned char* coded = malloc(ARZ_COMPRESS_BOUND(BIG, 1u << 16));
    unsigned char* restored = malloc(BIG);
    size_t coded_size = 0, restored_size = 0;
    arz_stream* s = NULL;
    CHECK(input && coded && restored);
    if (input && coded && restored) {
        /* Half of the input is noise, so the coded stream is large as well and fills buffers in
           both directions. */
        fill_input(input, BIG, BIG / 2, 5u);
        CHECK(arz_compressor_create_model(MODEL, 1u << 16, 4, &s) == ARZ_OK);
        CHECK(pump(s, input, BIG, BIG, 3u << 20, coded, ARZ_COMPRESS_BOUND(BIG, 1u << 16), &coded_size) ==
              ARZ_OK);
        CHECK(arz_decompressor_create(4, &s) == ARZ_OK);
        /* The capacity is exactly the content size, so pump() has to find the end of the stream
           with no room left in the buffer. */
        CHECK(pump(s, coded, coded_size, 3u << 20, BIG, restored, BIG, &restored_size) == ARZ_OK);
        CHECK(restored_size == BIG && memcmp(restored, input, BIG) == 0);
    }
    /* Reached when an allocation failed as well; free() accepts the null pointers. */
    free(input);
    free(coded);
    free(restored);
}

/* Threads at once, each with its own input, whole buffers and streams. */
static int worker(void* arg) {
    enum { M = 20000 };
    const unsigned seed = *(const unsigned*)arg;
    /* On the stack and not static as in the other tests, because several threads run this function
       at once and static buffers would be shared. They come to about 62 kB per thread. */
    unsigned char input[M], coded[ARZ_COMPRESS_BOUND(M, 1024)], restored[M];
    size_t coded_size = 0, restored_size = 0;
    arz_stream* s = NULL;
    int round;
    fill_input(input, M, M / 3, seed);
    for (round = 0; round < 3; ++round) {
        /* The two ways of calling are crossed: what the whole-buffer call codes a stream decodes,
           and further down the reverse. */
        CHECK(arz_compress_model(MODEL, 1024, 2, input, M, coded, sizeof coded, &coded_size) == ARZ_OK);
        CHECK(arz_decompressor_create(2, &s) == ARZ_OK);
        CHECK(pump(s, coded, coded_size, 77, 1000, restored, sizeof restored, &restored_size) == ARZ_OK);
        CHECK(restored_size == M && memcmp(restored, input, M) == 0);
        CHECK(arz_compressor_create_model(MODEL, 1024, 1, &s) == ARZ_OK);
        CHECK(pump(s, input, M, 500, 64, coded, sizeof coded, &coded_size) == ARZ_OK);
        CHECK(arz_decompress(1, coded, coded_size, restored, sizeof restored, &restored_size) == ARZ_OK);
        CHECK(restored_size == M && memcmp(restored, input, M) == 0);
    }
    return 0;
}

static void threads_at_once(void) {
    enum { T = 6 };
    thrd_t threads[T];
    /* Each thread gets a pointer to its own element, so the array must outlive the threads; the
       joins below see to that. */
    unsigned seeds[T];
    int i;
    for (i = 0; i < T; ++i) {
        seeds[i] = 100u + (unsigned)i;
        CHECK(thrd_create(&threads[i], worker, &seeds[i]) == thrd_success);
    }
    for (i = 0; i < T; ++i) thrd_join(threads[i], NULL);
}

int main(void) {
    /* Must come before the first CHECK, which locks this mutex when it fails. */
    mtx_init(&failures_lock, mtx_plain);
    round_trips();
    known_frame();
    errors();
    streams();
    big_stream();
    threads_at_once();
    if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
