/* ari.h: a buffer coded under a settings string, then restored into a
 * buffer sized from the file's length field. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <ari/ari.h>

/* Runs one round trip through ari.h with a single status, s, that holds the first failure. Each
   later coding step runs only while s is ARI_OK, so one place reports the outcome and both buffers
   are freed on every path. */
int main(void) {
    static const char text[] = "to be or not to be; to be or not to be; to be or not to be";
    /* Leaves out the terminating NUL, so n is 58. */
    const size_t n = sizeof text - 1;
    const size_t bound = ari_compress_bound(n);
    unsigned char* coded = malloc(bound);
    unsigned char* restored = NULL;
    size_t coded_size = 0, restored_size = 0;
    uint64_t length = 0;
    char reason[128];
    ari_status s = coded ? ARI_OK : ARI_ERROR_NO_MEMORY;

    printf("ari %s\n", ari_version_string());
    /* A refusal is only printed and leaves s alone. */
    if (ari_check_settings("adaptive,rate=70000", reason, sizeof reason) != ARI_OK)
        printf("refused: %s\n", reason);
    if (s == ARI_OK) s = ari_compress_settings("adaptive,rate=1500", text, n, coded, bound, &coded_size);
    if (s == ARI_OK) s = ari_decompressed_size(coded, coded_size, &length);
    /* The extra byte keeps the request nonzero for a length of 0, where malloc may return NULL
       without having failed. */
    if (s == ARI_OK && !(restored = malloc(length + 1))) s = ARI_ERROR_NO_MEMORY;
    if (s == ARI_OK)
        s = ari_decompress_settings("adaptive,rate=1500", coded, coded_size, restored, length, &restored_size);
    if (s == ARI_OK && (restored_size != n || memcmp(restored, text, n) != 0)) s = ARI_ERROR_INTERNAL;
    if (s == ARI_OK) printf("%zu bytes -> %zu -> %zu\n", n, coded_size, restored_size);
    else fprintf(stderr, "ari: %s\n", ari_status_message((int)s));
    free(coded);
    free(restored);
    return s == ARI_OK ? 0 : 1;
}
