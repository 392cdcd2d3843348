#pragma once

// Where a failure is located: the return address of the function that raised it, so that a check
// reports the point in its caller just after the call. The compiler's own means live here alone;
// the flags that keep such calls honest (no tail calls, which would return into the caller's
// caller) are in cmake/CompilerFlags.cmake.
#if defined(__GNUC__) || defined(__clang__)
#define TARNWICK_NOINLINE [[gnu::noinline]]
#define TARNWICK_RETURN_ADDRESS() __builtin_extract_return_addr(__builtin_return_address(0))
#else
#error "code_address.h knows GCC and Clang; add this compiler's return-address intrinsic here"
#endif
