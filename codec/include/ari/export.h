/* ARI_API marks what the shared library exports: the C functions of ari.h
 * and the C++ names of the headers beside it. Everything else in the
 * library is built with hidden visibility, so its internals can change
 * without touching the ABI. */
#ifndef ARI_EXPORT_H
#define ARI_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define ARI_API __attribute__((visibility("default")))
#else
#define ARI_API
#endif

#endif /* ARI_EXPORT_H */
