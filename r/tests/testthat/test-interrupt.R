# SPDX-License-Identifier: Apache-2.0
# An interrupt (Ctrl+C, SIGINT) stops a long call between its chunks and leaves R usable: a
# child R is sent one while it computes tens of millions of pIs, or a table that takes it
# seconds, and says what came of the call.

interrupted_child <- function(call, setup = character()) {
    dir <- tempfile()
    dir.create(dir)
    pid_file <- file.path(dir, "pid")
    out_file <- file.path(dir, "out")
    script <- file.path(dir, "child.R")
    writeLines(c(
        sprintf(".libPaths(c(%s, .libPaths()))", deparse(.libPaths()[1])),
        "library(velmora)",
        setup,
        sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(pid_file)),
        "warned <- FALSE",
        "muffle <- function(w) { warned <<- TRUE; invokeRestart('muffleWarning') }",
        sprintf("got <- tryCatch({ x <- withCallingHandlers(%s, warning = muffle); 'completed' },",
                call),
        "                interrupt = function(e) 'interrupted')",
        # What R does next: it is usable, and the call left nothing behind, not even the
        # note on long records it would have given.
        sprintf("writeLines(c(got, exists('x'), warned, format(pI('PEPTIDE'))), %s)",
                deparse(out_file))), script)
    system2(file.path(R.home("bin"), "Rscript"), shQuote(script), wait = FALSE)
    for (i in 1:600) {
        if (file.exists(pid_file) && length(readLines(pid_file)) == 1L) break
        Sys.sleep(0.05)
    }
    pid <- as.integer(readLines(pid_file))
    Sys.sleep(0.3)
    tools::pskill(pid, tools::SIGINT)
    for (i in 1:1200) {
        if (file.exists(out_file) && length(readLines(out_file)) == 4L) break
        Sys.sleep(0.05)
    }
    readLines(out_file)
}

expected <- c("interrupted", "FALSE", "FALSE", format(pI("PEPTIDE")))

test_that("an interrupt stops pI on one thread or many, and R goes on", {
    skip_on_os("windows")
    # Long texts under the site model: seconds even on every core of a large machine, so that
    # the call cannot end before the interrupt comes. They are longer than the scale was fitted
    # to: a call that ended would warn.
    texts <- paste("texts <- rep(c(strrep('ACDEFGHIKLMNPQRSTVWY', 5), 'PEPTIDEKPEPTIDEK',",
                   "'KKRDEKKRDE'), length.out = 3e7)")
    for (threads in c(1L, 0L)) {
        call <- sprintf("pI(texts, scale = 'Velmora', threads = %dL)", threads)
        expect_identical(interrupted_child(call, texts), expected, label = threads)
    }
})

test_that("an interrupt stops velmora_table between blocks", {
    skip_on_os("windows")
    # Five million peptides under the site model, exact: several seconds on one thread. One
    # is longer than the scale was fitted to.
    path <- tempfile(fileext = ".txt")
    writeLines(c(strrep("KDE", 30),
                 rep(c("PEPTIDEK", "ACDEFGHIKLMNPQRSTVWY", "KKRDE"), length.out = 5e6)), path)
    call <- sprintf("velmora_table(%s, input = 'lines', scales = 'Velmora', exact = TRUE, %s)",
                    deparse(path), "threads = 1L")
    expect_identical(interrupted_child(call), expected)
})
