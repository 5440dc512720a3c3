/* The shared library as a foreign-function interface sees it: loaded at
 * run time by path, each function looked up by name and called through a
 * pointer, with no header of ari's. Codes and decodes a buffer.
 *   ffi PATH/libari.so */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

typedef int (*code_fn)(int, const void*, size_t, void*, size_t, size_t*);
typedef size_t (*bound_fn)(size_t);
typedef const char* (*message_fn)(int);

int main(int argc, char** argv) {
    static unsigned char input[4000], coded[9000], restored[4000];
    size_t coded_size = 0, restored_size = 0, i;
    void* lib;
    code_fn compress, decompress;
    bound_fn bound;
    message_fn message;
    int s;
    if (argc != 2) return 2;
    lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "ffi: %s\n", dlerror());
        return 1;
    }
    /* The object-to-function pointer conversion that every dlsym user makes. */
    *(void**)&compress = dlsym(lib, "ari_compress_variant");
    *(void**)&decompress = dlsym(lib, "ari_decompress_variant");
    *(void**)&bound = dlsym(lib, "ari_compress_bound");
    *(void**)&message = dlsym(lib, "ari_status_message");
    if (!compress || !decompress || !bound || !message) {
        fprintf(stderr, "ffi: a function is missing from %s\n", argv[1]);
        return 1;
    }
    for (i = 0; i < sizeof input; ++i) input[i] = (unsigned char)(i % 7 == 0 ? 'x' : 'y');
    if (bound(sizeof input) > sizeof coded) return 1;
    s = compress(0, input, sizeof input, coded, sizeof coded, &coded_size);
    if (s == 0) s = decompress(0, coded, coded_size, restored, sizeof restored, &restored_size);
    if (s != 0 || restored_size != sizeof input || memcmp(restored, input, sizeof input) != 0) {
        fprintf(stderr, "ffi: round trip failed: %s\n", message(s));
        return 1;
    }
    printf("ffi: %zu -> %zu bytes through %s, restored\n", sizeof input, coded_size, argv[1]);
    dlclose(lib);
    return 0;
}
