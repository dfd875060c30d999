// SPDX-License-Identifier: Apache-2.0
#include "input/inputstream.h"

#include "input/inputerror.h"

#include <cstdint>
#include <cstring>
#if VELMORA_GZIP
#include <isa-l/igzip_lib.h>
#endif
#include <string>

namespace velmora::input {
namespace {

#if VELMORA_GZIP
// Inflated text is made in pieces of this size whatever the reads ask for, and from input read
// in whole pieces of kRawSize: a corrupt stream then gives the same text before its fault
// however the reads and the source are cut.
constexpr std::size_t kOutSize = 64 * 1024;
#endif

bool startsWith(const char *p, std::size_t n, std::string_view magic)
{
    return n >= magic.size() && std::memcmp(p, magic.data(), magic.size()) == 0;
}

#if VELMORA_GZIP
// In zlib's words, which users of gzip tools have seen before.
const char *decoderError(int status)
{
    switch (status) {
    case ISAL_INCORRECT_CHECKSUM:
        return "incorrect data check";
    case ISAL_INVALID_WRAPPER:
        return "incorrect header check";
    case ISAL_UNSUPPORTED_METHOD:
        return "unknown compression method";
    case ISAL_INVALID_LOOKBACK:
        return "invalid distance too far back";
    case ISAL_INVALID_SYMBOL:
        return "invalid code";
    case ISAL_INVALID_BLOCK:
        return "invalid block";
    default:
        return "bad data";
    }
}
#endif

} // namespace

#if VELMORA_GZIP
// ISA-L's streaming inflate: about twice zlib's speed, the same bytes and checks.
class InputStream::Inflater
{
public:
    Inflater() { startMember(); }

    // A gzip member: its header parsed, its CRC-32 and length checked at its end. The output
    // room of the read under way stays as it is.
    void startMember()
    {
        std::uint8_t *const next = state_.next_out;
        const std::uint32_t room = state_.avail_out;
        isal_inflate_init(&state_);
        state_.crc_flag = ISAL_GZIP;
        state_.next_out = next;
        state_.avail_out = room;
    }

    inflate_state state_{};
    bool inMember_ = true;
    bool sourceEnded_ = false;
    bool padding_ = false; // zero bytes after the last member, as tape and disk copies leave
    std::unique_ptr<char[]> out_{new char[kOutSize]};
    std::size_t outBegin_ = 0;
    std::size_t outEnd_ = 0;
    std::string error_; // to be thrown once the text before it has been read
    InputError::Text errorText_ = InputError::Text::Cut;
};
#else
// Without ISA-L, whose inflate is assembly that WebAssembly cannot take, gzip data is refused:
// the web page inflates it with the browser's own decoder before the reader sees it.
class InputStream::Inflater
{
};
#endif

InputStream::InputStream(ByteSource &source) : source_(source), raw_(new char[kRawSize])
{
}

InputStream::~InputStream() = default;

bool InputStream::compressed() const
{
    return inflater_ != nullptr;
}

bool InputStream::marksCompression(std::string_view firstBytes)
{
    const char *p = firstBytes.data();
    const std::size_t n = firstBytes.size();
    return startsWith(p, n, "\x1f\x8b") || startsWith(p, n, "BZh") ||
           startsWith(p, n,
                      std::string_view("\xfd"
                                       "7zXZ\0",
                                       6)) ||
           startsWith(p, n, "\x28\xb5\x2f\xfd");
}

std::size_t InputStream::readRaw(char *buffer, std::size_t capacity)
{
    if (rawBegin_ < rawEnd_) {
        const std::size_t n = std::min(capacity, rawEnd_ - rawBegin_);
        std::memcpy(buffer, raw_.get() + rawBegin_, n);
        rawBegin_ += n;
        return n;
    }
    return source_.read(buffer, capacity);
}

std::size_t InputStream::read(char *buffer, std::size_t capacity)
{
    if (capacity == 0)
        return 0;
    if (!sniffed_) {
        sniffed_ = true;
        // Enough bytes to tell the formats apart, unless the input is shorter.
        while (rawEnd_ < 6) {
            const std::size_t n = source_.read(raw_.get() + rawEnd_, kRawSize - rawEnd_);
            if (n == 0)
                break;
            rawEnd_ += n;
        }
        const char *p = raw_.get();
        if (startsWith(p, rawEnd_, "\x1f\x8b")) {
#if VELMORA_GZIP
            inflater_ = std::make_unique<Inflater>();
            rawEnd_ += fillRaw(raw_.get() + rawEnd_, kRawSize - rawEnd_);
#else
            throw InputError("gzip-compressed data is not read by this build; decompress it first");
#endif
        } else if (startsWith(p, rawEnd_, "BZh"))
            throw InputError("bzip2-compressed data is not supported; decompress it first");
        else if (startsWith(p, rawEnd_,
                            std::string_view("\xfd"
                                             "7zXZ\0",
                                             6)))
            throw InputError("xz-compressed data is not supported; decompress it first");
        else if (startsWith(p, rawEnd_, "\x28\xb5\x2f\xfd"))
            throw InputError("zstd-compressed data is not supported; decompress it first");
    }
#if VELMORA_GZIP
    if (inflater_)
        return readInflated(buffer, capacity);
#endif
    return readRaw(buffer, capacity);
}

#if VELMORA_GZIP
std::size_t InputStream::readInflated(char *buffer, std::size_t capacity)
{
    Inflater &f = *inflater_;
    if (f.outBegin_ == f.outEnd_) {
        if (!f.error_.empty())
            throw InputError(f.error_, f.errorText_);
        f.outBegin_ = 0;
        f.outEnd_ = inflate(f.out_.get(), kOutSize);
    }
    const std::size_t n = std::min(capacity, f.outEnd_ - f.outBegin_);
    if (n > 0)
        std::memcpy(buffer, f.out_.get() + f.outBegin_, n);
    f.outBegin_ += n;
    return n;
}
#endif

std::size_t InputStream::fillRaw(char *buffer, std::size_t capacity)
{
    std::size_t have = 0;
    while (have < capacity) {
        const std::size_t n = source_.read(buffer + have, capacity - have);
        if (n == 0)
            break;
        have += n;
    }
    return have;
}

#if VELMORA_GZIP
std::size_t InputStream::inflate(char *buffer, std::size_t capacity)
{
    inflate_state &z = inflater_->state_;
    // An error is reported after the text that came before it has been handed out, so that
    // where the reads are cut changes nothing.
    const auto failAfterOutput = [&](std::string message,
                                     InputError::Text text = InputError::Text::Cut) {
        if (z.avail_out < capacity) {
            inflater_->error_ = std::move(message);
            inflater_->errorText_ = text;
            return;
        }
        throw InputError(message, text);
    };
    z.next_out = reinterpret_cast<std::uint8_t *>(buffer);
    z.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(capacity, 1u << 30));
    while (z.avail_out > 0) {
        if (rawBegin_ == rawEnd_ && !inflater_->sourceEnded_) {
            rawBegin_ = 0;
            rawEnd_ = fillRaw(raw_.get(), kRawSize);
            inflater_->sourceEnded_ = rawEnd_ == 0;
        }
        const bool noInput = rawBegin_ == rawEnd_;
        if (noInput && !inflater_->inMember_)
            break;
        if (!noInput && !inflater_->inMember_ && (inflater_->padding_ || raw_[rawBegin_] == '\0')) {
            // Zero padding may end the data (gzip -t accepts it); nothing else may follow it.
            inflater_->padding_ = true;
            while (rawBegin_ < rawEnd_ && raw_[rawBegin_] == '\0')
                ++rawBegin_;
            if (rawBegin_ < rawEnd_) {
                failAfterOutput("unexpected data after the end of the gzip stream",
                                InputError::Text::Whole);
                break;
            }
            continue;
        }
        if (!noInput && !inflater_->inMember_) {
            // Another member may follow, as `cat a.gz b.gz` makes; anything else is not ours
            // to ignore. Both magic bytes are looked at, wherever the reads were cut.
            if (rawEnd_ - rawBegin_ == 1 && !inflater_->sourceEnded_) {
                raw_[0] = raw_[rawBegin_];
                rawBegin_ = 0;
                const std::size_t n = fillRaw(raw_.get() + 1, kRawSize - 1);
                rawEnd_ = 1 + n;
                inflater_->sourceEnded_ = n == 0;
            }
            if (rawEnd_ - rawBegin_ < 2 || raw_[rawBegin_] != '\x1f' ||
                raw_[rawBegin_ + 1] != '\x8b') {
                failAfterOutput("unexpected data after the end of the gzip stream",
                                InputError::Text::Whole);
                break;
            }
            inflater_->startMember();
            inflater_->inMember_ = true;
        }
        const std::uint32_t before = z.avail_out;
        z.next_in = reinterpret_cast<std::uint8_t *>(raw_.get() + rawBegin_);
        z.avail_in = static_cast<std::uint32_t>(rawEnd_ - rawBegin_);
        // With the input used up this still hands out what the decoder holds back.
        const int status = isal_inflate(&z);
        rawBegin_ = rawEnd_ - z.avail_in;
        if (status < 0) {
            failAfterOutput(std::string("corrupt gzip data (") + decoderError(status) + ")");
            break;
        }
        if (z.block_state == ISAL_BLOCK_FINISH) {
            inflater_->inMember_ = false;
        } else if (noInput && z.avail_out == before) {
            failAfterOutput("truncated gzip data (the stream ends early)");
            break;
        }
    }
    return capacity - z.avail_out;
}
#endif

bool looksBinary(std::string_view firstBytes)
{
    const std::string_view sample = firstBytes.substr(0, 4096);
    std::size_t control = 0;
    for (const char c : sample) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && !(u >= 0x09 && u <= 0x0d)) || u == 0x7f)
            ++control;
    }
    return control * 8 > sample.size();
}

} // namespace velmora::input
