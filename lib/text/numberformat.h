// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace velmora::text {

// Room for any text the two functions below write.
inline constexpr int kNumberBufferSize = 40;

// The text printf("%.6g") gives, which is also what the window shows (QString::number(x, 'g', 6)).
// Returns one past the last character written; nothing is terminated.
char *formatG6(double x, char *out);

// The text printf("%.4f") gives.
char *formatFixed4(double x, char *out);

// The text printf("%.*f", decimals, x) gives, for decimals 0 to 9.
char *formatFixed(double x, int decimals, char *out);

// The text printf("%.5f") gives: monoisotopic masses, as mass spectrometrists read them.
char *formatFixed5(double x, char *out);

} // namespace velmora::text
