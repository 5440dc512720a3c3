/* arz.h: a buffer coded as one frame at the default level on every core,
 * then restored. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <arz/arz.h>

/* Codes 1 MiB of repeating text into one frame and compares what it decodes to with the original.
   The first failure stays in s and skips the steps after it, leaving one report and one cleanup. */
int main(void) {
    enum { N = 1 << 20 };
    unsigned char* data = malloc(N);
    unsigned char* frame = malloc(arz_compress_bound(N, 0));
    unsigned char* restored = malloc(N);
    size_t frame_size = 0, restored_size = 0, i;
    uint64_t content = 0;
    arz_status s = data && frame && restored ? ARZ_OK : ARZ_ERROR_NO_MEMORY;

    /* The literal has 12 characters before its NUL, so i % 12 never picks the NUL. */
    for (i = 0; s == ARZ_OK && i < N; ++i) data[i] = (unsigned char)"abracadabra "[i % 12];
    if (s == ARZ_OK) s = arz_compress(ARZ_DEFAULT_LEVEL, 0, data, N, frame, arz_compress_bound(N, 0), &frame_size);
    if (s == ARZ_OK) s = arz_decompressed_size(frame, frame_size, &content);
    /* restored holds exactly N bytes, so another size stops here. */
    if (s == ARZ_OK && content != N) s = ARZ_ERROR_INTERNAL;
    if (s == ARZ_OK) s = arz_decompress(0, frame, frame_size, restored, N, &restored_size);
    if (s == ARZ_OK && (restored_size != N || memcmp(restored, data, N) != 0)) s = ARZ_ERROR_INTERNAL;
    if (s == ARZ_OK) printf("%d bytes -> %zu -> %zu\n", N, frame_size, restored_size);
    else fprintf(stderr, "arz: %s\n", arz_status_message((int)s));
    free(data);
    free(frame);
    free(restored);
    return s == ARZ_OK ? 0 : 1;
}
