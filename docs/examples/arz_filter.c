/* arz.h's streams as a filter: arz_filter < FILE > FILE.arz codes standard
 * input into one frame, arz_filter -d < FILE.arz > FILE decodes it. */
#include <stdio.h>
#include <string.h>

#include <arz/arz.h>

int main(int argc, char** argv) {
    static unsigned char in[1 << 16], out[1 << 16];
    const int decode = argc > 1 && strcmp(argv[1], "-d") == 0;
    size_t have = 0, at = 0, used = 0, produced = 0;
    int ended = 0;
    arz_stream* s = NULL;
    arz_status st = decode ? arz_decompressor_create(0, &s) : arz_compressor_create(ARZ_DEFAULT_LEVEL, 0, &s);

    while (st == ARZ_OK) {
        if (at == have && !ended) {
            have = fread(in, 1, sizeof in, stdin);
            at = 0;
            if (have == 0) {
                if (ferror(stdin)) break;
                st = arz_stream_end(s);
                ended = 1;
            }
        }
        /* Feeding may take nothing while the output waits to be drained. */
        if (st == ARZ_OK && at < have) {
            st = arz_stream_feed(s, in + at, have - at, &used);
            at += used;
        }
        if (st == ARZ_OK) {
            st = arz_stream_drain(s, out, sizeof out, &produced);
            if (fwrite(out, 1, produced, stdout) != produced) break;
        }
    }
    if (st != ARZ_STREAM_END && st != ARZ_OK) {
        const char* detail = s ? arz_stream_error_message(s) : "";
        fprintf(stderr, "arz_filter: %s\n", detail[0] ? detail : arz_status_message((int)st));
    } else if (st != ARZ_STREAM_END) {
        fprintf(stderr, "arz_filter: read or write error\n");
    }
    arz_stream_free(s);
    return st == ARZ_STREAM_END && fflush(stdout) == 0 ? 0 : 1;
}
