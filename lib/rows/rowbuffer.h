// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace velmora::rows {

// Output text under construction. Unlike std::string it hands out room to write into without
// filling it first, so a row is written with plain pointer steps after one capacity check.
class RowBuffer
{
public:
    // At least n bytes of room at the end; write there, then commit.
    char *room(std::size_t n)
    {
        if (capacity_ - size_ < n)
            grow(n);
        return data_.get() + size_;
    }
    void commit(char *end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    void append(std::string_view text)
    {
        char *p = room(text.size());
        if (!text.empty())
            std::memcpy(p, text.data(), text.size());
        size_ += text.size();
    }
    void clear() { size_ = 0; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return capacity_; }
    std::string_view view() const { return std::string_view(data_.get(), size_); }

private:
    void grow(std::size_t n)
    {
        std::size_t capacity = capacity_ < 4096 ? 4096 : capacity_ * 2;
        while (capacity - size_ < n)
            capacity *= 2;
        std::unique_ptr<char[]> data(new char[capacity]);
        if (size_ > 0)
            std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace velmora::rows
