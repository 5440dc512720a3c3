/* Codes a buffer into an arz frame and back through arz.h, whole and as a
 * stream. */
#include <stdio.h>
#include <string.h>

#include <arz/arz.h>

int main(void) {
    static unsigned char input[5000], coded[ARZ_COMPRESS_BOUND(5000, 1000)], restored[5000];
    size_t coded_size = 0, restored_size = 0, used = 0, produced = 0, i;
    arz_stream* s = NULL;
    arz_status st;
    for (i = 0; i < sizeof input; ++i) input[i] = (unsigned char)"aaaabbbcc d"[i % 11];
    st = arz_compress_model("seed:adaptive", 1000, 2, input, sizeof input, coded, sizeof coded, &coded_size);
    if (st == ARZ_OK) st = arz_decompressor_create(1, &s);
    if (st == ARZ_OK) st = arz_stream_feed(s, coded, coded_size, &used);
    if (st == ARZ_OK && used == coded_size) st = arz_stream_end(s);
    /* Output comes as it is decoded; the end says that all of it came. */
    while (st == ARZ_OK) {
        st = arz_stream_drain(s, restored + restored_size, sizeof restored - restored_size, &produced);
        restored_size += produced;
    }
    arz_stream_free(s);
    if (st != ARZ_STREAM_END || restored_size != sizeof input || memcmp(restored, input, sizeof input) != 0) {
        fprintf(stderr, "consumer_arz: round trip failed: %s\n", arz_status_message(st));
        return 1;
    }
    printf("consumer_arz: %zu -> %zu bytes, restored\n", sizeof input, coded_size);
    return 0;
}
