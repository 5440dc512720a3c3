/* The C interface (ari.h) from C: round trips under every variant and a
 * settings string, the exact files of tiny inputs, every way a call fails,
 * that a call refused before coding writes nothing, and that a decode that
 * fails writes within the length field's count. Prints each failed check; the
 * status is the number of failures. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <ari/ari.h>

/* Raised by CHECK, which prints and carries on, so one run shows all failed checks. main turns a
   nonzero count into EXIT_FAILURE. */
static int failures = 0;

/* The do-while wrapper makes the macro a single statement, so it can be the body of an unbraced
   loop, as in messages. The condition is evaluated once, so a call inside it runs once. */
#define CHECK(cond)                                                         \
    do {                                                                    \
        if (!(cond)) {                                                      \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                     \
        }                                                                   \
    } while (0)

/* Text with runs, like a block-sorted file, deterministic. */
static void fill_input(unsigned char* buf, size_t n) {
    unsigned state = 12345u;
    size_t i = 0;
    while (i < n) {
        /* Unsigned arithmetic wraps, which the generator needs. The byte and run length come from
           higher bits because the low bits of such a generator repeat after short periods. */
        state = state * 1103515245u + 12345u;
        const unsigned char b = (unsigned char)('a' + (state >> 16) % 20u);
        /* Runs are 1 to 40 bytes of a letter from 'a' to 't'. The i < n test cuts the last run at
           the end of the buffer. */
        size_t run = 1 + (state >> 8) % 40u;
        while (run-- > 0 && i < n) buf[i++] = b;
    }
}

static void round_trips(void) {
    /* An enum constant because C requires constant expressions for the sizes of static arrays, and
       a const int is not one. */
    enum { N = 20000 };
    static unsigned char input[N], coded[ARI_COMPRESS_BOUND(N)], restored[N];
    static unsigned char by_name[ARI_COMPRESS_BOUND(N)];
    /* As a C caller spells them; c_api_builtins_test holds the numbers to the codec's table. */
    static const char* const names[] = {"adaptive", "blend", "order1", "order0"};
    size_t coded_size = 0, restored_size = 0, named_size = 0;
    int v;
    fill_input(input, N);
    CHECK(ari_compress_bound(N) == sizeof coded);
    /* Relies on the variants being consecutive, starting at 0 and in the order of names, since v
       indexes that array as well. */
    for (v = ARI_VARIANT_ADAPTIVE; v <= ARI_VARIANT_ORDER0; ++v) {
        uint64_t length = 0;
        CHECK(ari_compress_variant(v, input, N, coded, sizeof coded, &coded_size) == ARI_OK);
        /* More than nine bytes means something was coded beyond the empty file; fewer than N means
           the runs really were compressed. */
        CHECK(coded_size > 9 && coded_size < N);
        CHECK(ari_decompressed_size(coded, coded_size, &length) == ARI_OK && length == N);
        CHECK(ari_decompress_variant(v, coded, coded_size, restored, sizeof restored, &restored_size) ==
              ARI_OK);
        CHECK(restored_size == N && memcmp(restored, input, N) == 0);
        /* A built-in name is the same settings as the variant. */
        CHECK(ari_compress_settings(names[v], input, N, by_name, sizeof by_name, &named_size) == ARI_OK);
        CHECK(named_size == coded_size && memcmp(by_name, coded, coded_size) == 0);
    }

    /* Custom settings code differently and decode only under themselves. */
    CHECK(ari_compress_settings("adaptive,target=25000,rate=1500", input, N, by_name, sizeof by_name,
                                &named_size) == ARI_OK);
    CHECK(ari_compress_variant(ARI_VARIANT_ADAPTIVE, input, N, coded, sizeof coded, &coded_size) == ARI_OK);
    /* memcmp runs only when the sizes are equal, so it never compares past the end of the shorter
       file. */
    CHECK(named_size != coded_size || memcmp(by_name, coded, coded_size) != 0);
    /* The buffer still holds the input from the loop above, and without clearing it a call that
       wrote nothing would pass the comparison. */
    memset(restored, 0, sizeof restored);
    /* The fields are given in the opposite order from compression: the order in the string must
       not matter. */
    CHECK(ari_decompress_settings("adaptive,rate=1500,target=25000", by_name, named_size, restored,
                                  sizeof restored, &restored_size) == ARI_OK);
    CHECK(restored_size == N && memcmp(restored, input, N) == 0);
}

static void tiny_files(void) {
    /* The files every program writes for the empty input and for "A". */
    static const unsigned char empty[9] = {0};
    static const unsigned char one[10] = {1, 0, 0, 0, 0x00, 0x41, 0, 0, 0, 0};
    unsigned char out[32], back[4];
    /* A value no call here should produce, so a size left unset is noticed. */
    size_t size = 99;
    /* A null source is accepted when the length is 0; failures_write_nothing checks that a null
       source of length 1 is refused. */
    CHECK(ari_compress_variant(ARI_VARIANT_BLEND, NULL, 0, out, sizeof out, &size) == ARI_OK);
    CHECK(size == sizeof empty && memcmp(out, empty, size) == 0);
    /* size is both the input length and the result. The length is passed by value, so storing the
       result cannot disturb it. */
    CHECK(ari_decompress_variant(ARI_VARIANT_BLEND, out, size, NULL, 0, &size) == ARI_OK && size == 0);
    CHECK(ari_compress_variant(ARI_VARIANT_ORDER0, "A", 1, out, sizeof out, &size) == ARI_OK);
    CHECK(size == sizeof one && memcmp(out, one, size) == 0);
    CHECK(ari_decompress_variant(ARI_VARIANT_ORDER0, one, sizeof one, back, sizeof back, &size) == ARI_OK);
    CHECK(size == 1 && back[0] == 'A');
}

static void failures_write_nothing(void) {
    enum { N = 3000 };
    static unsigned char input[N], coded[ARI_COMPRESS_BOUND(N) + 1], out[N], wide[N + 64];
    /* A target equal to the total: damaged under every variant. */
    static const unsigned char beyond[9] = {1, 0, 0, 0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    unsigned char canary[N + 64];
    size_t coded_size = 0, size = 0;
    uint64_t length = 0;
    fill_input(input, N);
    CHECK(ari_compress_variant(ARI_VARIANT_ADAPTIVE, input, N, coded, sizeof coded, &coded_size) == ARI_OK);

    /* Too small a buffer: the size needed, and nothing written. */
    memset(out, 0xAA, sizeof out);
    memset(canary, 0xAA, sizeof canary);
    CHECK(ari_compress_variant(ARI_VARIANT_ADAPTIVE, input, N, out, coded_size - 1, &size) ==
          ARI_ERROR_DST_TOO_SMALL);
    CHECK(size == coded_size && memcmp(out, canary, sizeof out) == 0);
    CHECK(ari_compress_variant(ARI_VARIANT_ADAPTIVE, input, N, NULL, 0, &size) == ARI_ERROR_DST_TOO_SMALL);
    CHECK(size == coded_size);
    /* Exactly the size needed, below the bound: the same file. */
    CHECK(ari_compress_variant(ARI_VARIANT_ADAPTIVE, input, N, wide, coded_size, &size) == ARI_OK);
    CHECK(size == coded_size && memcmp(wide, coded, coded_size) == 0);
    CHECK(ari_decompress_variant(ARI_VARIANT_ADAPTIVE, coded, coded_size, out, N - 1, &size) ==
          ARI_ERROR_DST_TOO_SMALL);
    CHECK(size == N && memcmp(out, canary, sizeof out) == 0);

    /* Headerless data is refused before decoding. */
    CHECK(ari_decompress_variant(ARI_VARIANT_ADAPTIVE, coded, 3, out, N, &size) == ARI_ERROR_SHORT_HEADER);
    CHECK(ari_decompressed_size(coded, 3, &length) == ARI_ERROR_SHORT_HEADER);
    CHECK(memcmp(out, canary, sizeof out) == 0);

    /* Truncated, trailing and damaged data decode into dst until the fault
     * shows, and never beyond the length field's count, however wide dst. */
    memset(wide, 0xAA, sizeof wide);
    CHECK(ari_decompress_variant(ARI_VARIANT_ADAPTIVE, coded, coded_size - 1, wide, sizeof wide, &size) ==
          ARI_ERROR_TRUNCATED);
    CHECK(memcmp(wide + N, canary, sizeof wide - N) == 0);
    coded[coded_size] = 0;
    CHECK(ari_decompress_variant(ARI_VARIANT_ADAPTIVE, coded, coded_size + 1, wide, sizeof wide, &size) ==
          ARI_ERROR_TRAILING_BYTES);
    CHECK(memcmp(wide, input, N) == 0 && memcmp(wide + N, canary, sizeof wide - N) == 0);
    memset(wide, 0xAA, sizeof wide);
    CHECK(ari_decompress_variant(ARI_VARIANT_ORDER1, beyond, sizeof beyond, wide, sizeof wide, &size) ==
          ARI_ERROR_DAMAGED);
    CHECK(memcmp(wide + 1, canary, sizeof wide - 1) == 0);

    /* Settings: unknown variants, malformed strings, fields out of range. */
    CHECK(ari_compress_variant(4, input, N, out, sizeof out, &size) == ARI_ERROR_SETTINGS);
    CHECK(ari_compress_variant(-1, input, N, out, sizeof out, &size) == ARI_ERROR_SETTINGS);
    CHECK(ari_decompress_variant(7, coded, coded_size, out, N, &size) == ARI_ERROR_SETTINGS);
    CHECK(ari_compress_settings("adaptive,rate=70000", input, N, out, sizeof out, &size) ==
          ARI_ERROR_SETTINGS);
    CHECK(ari_decompress_settings("adaptive,", coded, coded_size, out, N, &size) == ARI_ERROR_SETTINGS);
    CHECK(ari_compress_settings("", input, N, out, sizeof out, &size) == ARI_ERROR_SETTINGS);
    CHECK(memcmp(out, canary, sizeof out) == 0);

    /* Null pointers where a buffer or string is needed. */
    CHECK(ari_compress_variant(ARI_VARIANT_ADAPTIVE, NULL, 1, out, sizeof out, &size) == ARI_ERROR_ARGUMENT);
    CHECK(ari_compress_variant(ARI_VARIANT_ADAPTIVE, input, N, NULL, 5, &size) == ARI_ERROR_ARGUMENT);
    CHECK(ari_compress_variant(ARI_VARIANT_ADAPTIVE, input, N, out, sizeof out, NULL) == ARI_ERROR_ARGUMENT);
    CHECK(ari_compress_settings(NULL, input, N, out, sizeof out, &size) == ARI_ERROR_ARGUMENT);
    CHECK(ari_decompress_settings(NULL, coded, coded_size, out, N, &size) == ARI_ERROR_ARGUMENT);
    CHECK(ari_decompressed_size(coded, coded_size, NULL) == ARI_ERROR_ARGUMENT);
}

static void messages(void) {
    char msg[128];
    char shortmsg[5];
    int s, t;
    /* msg is uninitialised here, so an empty string shows that success writes a terminator. */
    CHECK(ari_check_settings("blend,order0_limit=2000", msg, sizeof msg) == ARI_OK && msg[0] == '\0');
    CHECK(ari_check_settings("adaptive,rate=70000", msg, sizeof msg) == ARI_ERROR_SETTINGS);
    /* The upper limit for the rate depends on the dead zone, so the message quotes both: 4454
       applies with a dead zone of 2226. */
    CHECK(strcmp(msg, "rate=70000: rate must be in 0..4454 (with dead_zone=2226)") == 0);
    CHECK(ari_check_settings("adaptive,rate=70000", shortmsg, sizeof shortmsg) == ARI_ERROR_SETTINGS);
    /* Five bytes hold four characters and the terminator, so a long message is cut but still ends
       properly. */
    CHECK(strcmp(shortmsg, "rate") == 0);
    CHECK(ari_check_settings("nonsense", NULL, 0) == ARI_ERROR_SETTINGS);
    /* The settings are valid, so the error comes from the null buffer with a nonzero capacity;
       with capacity 0 above, null is allowed and the settings are judged. */
    CHECK(ari_check_settings("adaptive", NULL, 1) == ARI_ERROR_ARGUMENT);

    /* Every status has its own phrase; anything else is "unknown status". */
    for (s = ARI_OK; s <= ARI_ERROR_INTERNAL; ++s) {
        CHECK(ari_status_message(s) != NULL && ari_status_message(s)[0] != '\0');
        CHECK(strcmp(ari_status_message(s), "unknown status") != 0);
        /* Comparing only with smaller codes covers each pair once. */
        for (t = ARI_OK; t < s; ++t) CHECK(strcmp(ari_status_message(s), ari_status_message(t)) != 0);
    }
    CHECK(strcmp(ari_status_message(ARI_ERROR_INTERNAL + 1), "unknown status") == 0);
    CHECK(strcmp(ari_status_message(-1), "unknown status") == 0);
    CHECK(strcmp(ari_status_message(ARI_ERROR_TRUNCATED), "coded data ends early (truncated)") == 0);
}

static void version(void) {
    char expect[32];
    CHECK(ari_version_number() == ARI_VERSION_NUMBER);
    CHECK(ARI_VERSION_NUMBER == ARI_VERSION_MAJOR * 10000 + ARI_VERSION_MINOR * 100 + ARI_VERSION_PATCH);
    CHECK(strcmp(ari_version_string(), ARI_VERSION_STRING) == 0);
    snprintf(expect, sizeof expect, "%d.%d.%d", ARI_VERSION_MAJOR, ARI_VERSION_MINOR, ARI_VERSION_PATCH);
    CHECK(strcmp(ARI_VERSION_STRING, expect) == 0);
    CHECK(strcmp(ARI_VERSION_STRING, ARI_PROJECT_VERSION) == 0);
}

int main(void) {
    version();
    round_trips();
    tiny_files();
    failures_write_nothing();
    messages();
    if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
