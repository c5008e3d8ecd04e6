// 32-bit machine arithmetic for part two's integer steps: additions and
// products that wrap at 32 bits, and a double-to-integer conversion that
// truncates toward zero and gives INT32_MIN for what does not fit, as the
// processor's conversion does. Inside the ranges the show produces they are
// the plain operations; outside them they stay defined.
#pragma once

#include <cstdint>

inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

inline int32_t truncToInt32(double value) {
    if (value > -2147483649.0 && value < 2147483648.0) {
        return static_cast<int32_t>(value);
    }
    return INT32_MIN;  // out of range or not a number
}
