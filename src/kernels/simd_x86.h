// Kernel forms for x86-64 instruction sets beyond the baseline are compiled through target
// attributes into ordinary translation units, so that nothing else in them needs the newer
// instructions; an engine's dispatch table picks them only on machines that run them.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DOTGEN_KERNELS_X86 1
#define DOTGEN_TARGET_SSE41 __attribute__((target("sse4.1")))
#define DOTGEN_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define DOTGEN_KERNELS_X86 0
#endif
