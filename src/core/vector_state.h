#pragma once
// Some library code leaves the upper halves of the AVX registers in use when
// it returns (Qt's start-up does, on this kind of machine). From then on every
// plain SSE instruction pays a state-transition penalty: exp() ran twenty
// times slower in the program than in a bare test. Clearing the upper halves
// before a hot loop restores full speed and changes no value.

namespace core {

inline void clear_upper_vector_state() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) __asm__ volatile("vzeroupper" ::: "memory");
#endif
}

} // namespace core
