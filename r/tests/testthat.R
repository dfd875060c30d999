# SPDX-License-Identifier: Apache-2.0
# R CMD check's entry to the tests; the comparisons with the programs need VELMORA_CLI and
# VELMORA_FIT, which the project's CTest sets, and are skipped without them.
library(testthat)
library(velmora)
test_check("velmora")
