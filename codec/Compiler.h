// Compiler hints for the codecs' hot loops, in one place: branch weights,
// prefetches and forced inlining. Each is only a hint: without the
// compiler's support it is the plain expression, and the output never
// depends on it.
#pragma once

#if defined(__GNUC__)
#define COMPRESS_LIKELY(x) __builtin_expect(!!(x), 1)
#define COMPRESS_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define COMPRESS_PREFETCH(p) __builtin_prefetch(p)
#define COMPRESS_FORCE_INLINE inline __attribute__((always_inline))
#else
#define COMPRESS_LIKELY(x) (x)
#define COMPRESS_UNLIKELY(x) (x)
#define COMPRESS_PREFETCH(p) ((void)(p))
#define COMPRESS_FORCE_INLINE inline
#endif
