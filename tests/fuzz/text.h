// A fuzz input as text in a heap buffer of exactly its length: a read one unit
// past the end lands outside the allocation, where AddressSanitizer sees it
// (a std::string would hand out its terminating NUL instead).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

template <class Char>
class ExactText {
public:
    // The input's bytes as whole units of Char; a trailing partial unit is dropped.
    ExactText(const uint8_t *data, size_t size) : size_(size / sizeof(Char)), units_(new Char[size_])
    {
        if (size_ > 0)
            std::memcpy(units_.get(), data, size_ * sizeof(Char));
    }
    std::basic_string_view<Char> view() const { return {units_.get(), size_}; }

private:
    size_t size_;
    std::unique_ptr<Char[]> units_;
};
