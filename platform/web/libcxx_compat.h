// Included before every C++ file of the web build: the C++ library that
// Debian's Emscripten brings (libc++ 13) lacks std::bit_cast, which the
// compiler has built in.
#pragma once

#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
