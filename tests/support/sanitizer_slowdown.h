#pragma once
// An instrumented build runs the same code several times slower: a test's guard against a hang,
// or its "at once", stretches by this factor there. CTest's own deadlines stretch by the same.

namespace ferrowhistle::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kInstrumentedBuild = true;
#else
inline constexpr bool kInstrumentedBuild = false;
#endif

inline constexpr int kSanitizerSlowdown = kInstrumentedBuild ? 3 : 1;

}  // namespace ferrowhistle::test
