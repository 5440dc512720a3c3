/* Codes and decodes a buffer through the C interface. */
#include <stdio.h>
#include <string.h>

#include <ari/ari.h>

/* Compresses a 5000-byte repeating pattern under a settings string, restores it under the matching
   variant number and compares the bytes; either failure exits with 1. */
int main(void) {
    static unsigned char input[5000], coded[ARI_COMPRESS_BOUND(5000)], restored[5000];
    size_t coded_size = 0, restored_size = 0, i;
    ari_status s;
    /* The literal has 11 characters before its terminating zero, so i % 11 stays within 0..10 and
       the zero is never copied. */
    for (i = 0; i < sizeof input; ++i) input[i] = (unsigned char)"aaaabbbcc d"[i % 11];
    s = ari_compress_settings("blend", input, sizeof input, coded, sizeof coded, &coded_size);
    if (s != ARI_OK) {
        fprintf(stderr, "consumer_c: compress: %s\n", ari_status_message(s));
        return 1;
    }
    /* Decoding needs the settings used for coding; "blend" and this variant name the same ones. */
    s = ari_decompress_variant(ARI_VARIANT_BLEND, coded, coded_size, restored, sizeof restored,
                               &restored_size);
    if (s != ARI_OK || restored_size != sizeof input || memcmp(restored, input, sizeof input) != 0) {
        fprintf(stderr, "consumer_c: round trip failed: %s\n", ari_status_message(s));
        return 1;
    }
    printf("consumer_c: %zu -> %zu bytes, restored\n", sizeof input, coded_size);
    return 0;
}
