#pragma once
// The failure code a piece of the program throws, for tests of its FATAL paths.

#include <utility>

namespace vandra::test {

// The int code that f throws, or 0 when it returns.
template <class F>
int thrown_code(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (int code) {
        return code;
    }
    return 0;
}

}  // namespace vandra::test
