// SPDX-License-Identifier: Apache-2.0
#pragma once

// A pK file with every key once and nothing else: the parser's tests and the file reader's
// start from it.

namespace velmora::testfiles {

inline const char *const kCompletePkFile = "name mine\n"
                                           "c_term 3.1\n"
                                           "asp 3.9\n"
                                           "glu 4.1\n"
                                           "cys 8.5\n"
                                           "tyr 10.1\n"
                                           "his 6.5\n"
                                           "n_term 8.6\n"
                                           "lys 10.8\n"
                                           "arg 12.5\n";

} // namespace velmora::testfiles
