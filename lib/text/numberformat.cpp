// SPDX-License-Identifier: Apache-2.0
#include "text/numberformat.h"

#include "analysis/numbertext.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Why not just snprintf: it costs more than scanning a whole protein (bench/cli rows_bench:
// BM_Fixed4 against BM_Fixed4Snprintf, BM_G6 against BM_G6Snprintf). The fast paths below
// scale by an exact power of ten, so the scaled value is off the true one by at most one
// rounding, and they give up to the library whenever that could move the rounded digits.

namespace velmora::text {
namespace {

constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
// 10^(e + 1) for e = -4 .. 5: a value at or above kAbove[e + 4] has more than e + 1 digits
// before the point.
constexpr double kAbove[] = {1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};

// "00" .. "99": two digits per step, and one multiplication instead of a division per digit.
constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233"
                          "34353637383940414243444546474849505152535455565758596061626364656667"
                          "6869707172737475767778798081828384858687888990919293949596979899";

// Six digits of n (100000..999999) with the decimal point after `point` digits (may be <= 0),
// trailing zeros of the fraction dropped.
char *placeDigits(std::uint32_t n, int point, char *out)
{
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    char digits[6];
    for (int i = 5; i >= 0; --i, n /= 10)
        digits[i] = static_cast<char>('0' + n % 10);
    int last = 5;
    while (last >= point && digits[last] == '0')
        --last;
    if (point <= 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = point; i < 0; ++i)
            *out++ = '0';
    }
    for (int i = 0; i <= last || i < point; ++i) {
        if (i == point)
            *out++ = '.';
        *out++ = digits[i];
    }
    return out;
#else
    const std::uint32_t high = n / 10000;
    const std::uint32_t low = n - high * 10000;
    const std::uint32_t middle = low / 100;
    std::uint16_t pair[3];
    std::memcpy(&pair[0], kPairs + 2 * high, 2);
    std::memcpy(&pair[1], kPairs + 2 * middle, 2);
    std::memcpy(&pair[2], kPairs + 2 * (low - middle * 100), 2);
    // The six digits as the low bytes of one word, first digit lowest (little-endian).
    const std::uint64_t digits =
        std::uint64_t{pair[0]} | std::uint64_t{pair[1]} << 16 | std::uint64_t{pair[2]} << 32;
    // The last digit that is not '0' (the first never is).
    const std::uint64_t nonZero = digits ^ 0x303030303030u;
    const int last = (63 - __builtin_clzll(nonZero)) / 8;
    if (point <= 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = point; i < 0; ++i)
            *out++ = '0';
        std::memcpy(out, &digits, 8);
        return out + last + 1;
    }
    // The point put in by shifts, the text then moved in one fixed-size store.
    const int shift = 8 * point;
    const std::uint64_t below = (std::uint64_t{1} << shift) - 1;
    const std::uint64_t text =
        (digits & below) | (std::uint64_t{'.'} << shift) | ((digits & ~below) << 8);
    std::memcpy(out, &text, 8);
    return out + (last >= point ? last + 2 : point);
#endif
}

char *slowG6(double x, char *out)
{
    return writeGeneral(x, 6, out);
}

} // namespace

char *formatG6(double x, char *out)
{
    double a = std::fabs(x);
    if (!(a >= 1e-4 && a < 999999.0))
        return slowG6(x, out);
    // The digits before the point, counted without branches: masses of peptides change
    // their digit count from row to row, which a loop's exit branch would mispredict.
    int e = -4;
    for (int i = 0; i < 9; ++i)
        e += a >= kAbove[i];
    // a * 10^(5 - e), with 5 - e in 0..9: one rounding away from the exact product.
    const double scaled = a * kPow10[5 - e];
    if (!(scaled >= 100000.001 && scaled < 999999.499))
        return slowG6(x, out);
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < 1e-6)
        return slowG6(x, out);
    const auto n = static_cast<std::uint32_t>(whole) + (fraction > 0.5 ? 1u : 0u);
    if (x < 0)
        *out++ = '-';
    return placeDigits(n, e + 1, out);
}

namespace {

template <int kDecimals> char *formatFixed(double x, char *out)
{
    constexpr double kScale = kPow10[kDecimals];
    constexpr std::uint64_t kUnit = static_cast<std::uint64_t>(kScale);
    constexpr char kFormat[] = {'%', '.', static_cast<char>('0' + kDecimals), 'f', '\0'};
    const double a = std::fabs(x);
    // Below 1e5, and scaled below 1e12, the scaled value is within 1e-4 of exact at worst, inside
    // the tie margin.
    constexpr double kFast = kScale > 1e7 ? 1e12 / kScale : 1e5;
    if (!(a < kFast)) {
        const int n = std::snprintf(out, kNumberBufferSize, kFormat, x);
        return out + (n > 0 ? n : 0);
    }
    const double scaled = a * kScale;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < 1e-4) {
        const int n = std::snprintf(out, kNumberBufferSize, kFormat, x);
        return out + n;
    }
    const auto n = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1u : 0u);
    if (std::signbit(x))
        *out++ = '-';
    const auto integral = std::to_chars(out, out + 20, n / kUnit);
    out = integral.ptr;
    if (kDecimals == 0)
        return out;
    *out++ = '.';
    std::uint64_t frac = n % kUnit;
    for (int i = kDecimals - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + frac % 10);
        frac /= 10;
    }
    return out + kDecimals;
}

} // namespace

char *formatFixed4(double x, char *out)
{
    return formatFixed<4>(x, out);
}

char *formatFixed5(double x, char *out)
{
    return formatFixed<5>(x, out);
}

char *formatFixed(double x, int decimals, char *out)
{
    switch (decimals) {
    case 0:
        return formatFixed<0>(x, out);
    case 1:
        return formatFixed<1>(x, out);
    case 2:
        return formatFixed<2>(x, out);
    case 3:
        return formatFixed<3>(x, out);
    case 4:
        return formatFixed<4>(x, out);
    case 5:
        return formatFixed<5>(x, out);
    case 6:
        return formatFixed<6>(x, out);
    case 7:
        return formatFixed<7>(x, out);
    case 8:
        return formatFixed<8>(x, out);
    default:
        return formatFixed<9>(x, out);
    }
}

} // namespace velmora::text
