// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "input/bytesource.h"

#include <optional>
#include <string>

namespace velmora::input {

// A file by path, or standard input for "-". Opening a directory fails here rather than at the
// first read, so the message says what is wrong.
class FileSource : public ByteSource
{
public:
    explicit FileSource(const std::string &path);
    ~FileSource() override;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    std::size_t read(char *buffer, std::size_t capacity) override;
    std::uint64_t consumed() const override { return consumed_; }
    // Size of a regular file, for progress; nothing for pipes and terminals.
    std::optional<std::uint64_t> size() const { return size_; }
    // Up to capacity bytes from offset of a regular file, from any thread, without moving the
    // position read() reads from; 0 at the end. Throws InputError when reading fails.
    std::size_t readAt(char *buffer, std::size_t capacity, std::uint64_t offset) const;

private:
    int fd_ = -1;
    bool owned_ = false;
    std::uint64_t consumed_ = 0;
    std::optional<std::uint64_t> size_;
};

} // namespace velmora::input
