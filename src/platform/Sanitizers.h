#pragma once

// Whether the build runs under AddressSanitizer (QZ_ADDRESS_SANITIZER), and under a leak check
// at exit, AddressSanitizer's or LeakSanitizer's alone (QZ_LEAK_SANITIZER): GCC says so by a
// macro, clang by feature tests. The engine's own checks (a free under engine work, a load's
// progress steps) stop only such a build.
#if defined(__SANITIZE_ADDRESS__)
#define QZ_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(QZ_ADDRESS_SANITIZER)
#define QZ_LEAK_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(leak_sanitizer)
#define QZ_LEAK_SANITIZER 1
#endif
#endif

namespace platform {

#if defined(QZ_ADDRESS_SANITIZER)
inline constexpr bool addressSanitizer = true;
#else
inline constexpr bool addressSanitizer = false;
#endif

}  // namespace platform
