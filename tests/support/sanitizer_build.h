// Whether this test program is built with a sanitizer, which slows every
// thread many times over: assertions about time hold in the plain build
// only, while the sanitizer builds run the same paths for faults.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitizerBuild = true;
#else
inline constexpr bool sanitizerBuild = false;
#endif
