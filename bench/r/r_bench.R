#!/usr/bin/env Rscript
# SPDX-License-Identifier: Apache-2.0
# Times the velmora R package against its goals and prints them as a Markdown table:
#   - pI() of 1,000,000 generated tryptic peptides (6 to 30 residues), one thread: at least
#     3 M peptides/s, and within 1.3 times the Python package's isoelectric_point() of the same
#     list in the same run;
#   - at least 100 times a plain-R implementation of the same ten-step search, vectorised over
#     the residue counts as an R user would write it (timed on --sample of the peptides, its
#     rate taken as the whole list's; its pIs are checked against pI()'s);
#   - threads = 0 at least 5 times one thread.
# Each figure is the best of --runs. The peptides are bench/cli/make_peptides.py's with its
# default seed, cached in --data (build/bench), as bench/python/python_bench.py reads them.
#
#   bench/r/r_bench.R [--build build/release] [--runs 5] [--sample 100000]

args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", args, value = TRUE))))
root <- dirname(dirname(here))
option <- function(name, default) {
    given <- commandArgs(trailingOnly = TRUE)
    at <- match(paste0("--", name), given)
    if (is.na(at)) default else given[at + 1]
}
build <- option("build", file.path(root, "build", "release"))
data <- option("data", file.path(root, "build", "bench"))
runs <- as.integer(option("runs", "5"))
sample_size <- as.integer(option("sample", "100000"))

library(velmora, lib.loc = file.path(build, "r", "library"))

peptides_path <- file.path(data, "peptides_1m_plain.txt")
if (!file.exists(peptides_path)) {
    dir.create(data, showWarnings = FALSE, recursive = TRUE)
    status <- system2("/usr/bin/python3", c(file.path(root, "bench", "cli", "make_peptides.py"),
                                   "--plain", "1000000"), stdout = paste0(peptides_path, ".part"))
    stopifnot(status == 0)
    file.rename(paste0(peptides_path, ".part"), peptides_path)
}
peptides <- readLines(peptides_path)
count <- length(peptides)
cores <- parallel::detectCores()

# Seconds of the fastest of times runs, by the clock's microseconds (system.time() counts
# milliseconds, a tenth of a threaded run).
best <- function(work, times = runs) {
    min(vapply(seq_len(times), function(i) {
        start <- Sys.time()
        work()
        as.numeric(Sys.time() - start, units = "secs")
    }, 0))
}

# The ten-step search over the residue counts, vectorised as an R user would write it: the
# counts by nchar() and gsub(), the charge as one expression of vectors, a bisection step for
# every peptide whose bracket is still wide.
plain_r_pi <- function(sequences, pk) {
    counted <- function(letter) nchar(sequences) - nchar(gsub(letter, "", sequences, fixed = TRUE))
    asp <- counted("D")
    glu <- counted("E")
    cys <- counted("C")
    tyr <- counted("Y")
    his <- counted("H")
    lys <- counted("K")
    arg <- counted("R")
    charge <- function(pH, k) {
        -1 / (1 + 10^(pk[["c_term"]] - pH)) - asp[k] / (1 + 10^(pk[["asp"]] - pH)) -
            glu[k] / (1 + 10^(pk[["glu"]] - pH)) - cys[k] / (1 + 10^(pk[["cys"]] - pH)) -
            tyr[k] / (1 + 10^(pk[["tyr"]] - pH)) + his[k] / (1 + 10^(pH - pk[["his"]])) +
            1 / (1 + 10^(pH - pk[["n_term"]])) + lys[k] / (1 + 10^(pH - pk[["lys"]])) +
            arg[k] / (1 + 10^(pH - pk[["arg"]]))
    }
    n <- length(sequences)
    pH <- rep(6.5, n)
    low <- rep(0, n)
    high <- rep(14, n)
    open <- seq_len(n)
    while (length(open) > 0) {
        up <- charge(pH[open], open) >= 0
        rising <- open[up]
        falling <- open[!up]
        low[rising] <- pH[rising]
        pH[rising] <- pH[rising] + (high[rising] - pH[rising]) * 0.5
        high[falling] <- pH[falling]
        pH[falling] <- pH[falling] - (pH[falling] - low[falling]) * 0.5
        open <- open[pH[open] - low[open] >= 0.01 | high[open] - pH[open] >= 0.01]
    }
    pH
}

rows <- list()
goal <- function(text, figure, met) {
    rows[[length(rows) + 1]] <<- c(text, figure, if (met) "met" else "**not met**")
}

one <- best(function() pI(peptides, threads = 1L))
rate <- count / one
goal("pI(), 1 thread: at least 3 M peptides/s", sprintf("%.2f M/s", rate / 1e6), rate >= 3e6)

python <- system2("/usr/bin/python3", c("-c", shQuote(paste(
    "import sys, time, velmora",
    "peptides = open(sys.argv[1]).read().split()",
    "times = []",
    "for _ in range(int(sys.argv[2])):",
    "    start = time.perf_counter(); velmora.isoelectric_point(peptides, threads=1)",
    "    times.append(time.perf_counter() - start)",
    "print(min(times))", sep = "\n")), peptides_path, runs),
    stdout = TRUE, env = paste0("PYTHONPATH=", file.path(build, "python")))
python_time <- as.numeric(python)
goal("pI(), 1 thread: within 1.3 times the Python package's isoelectric_point()",
     sprintf("%.2fx (%.3f s vs %.3f s)", one / python_time, one, python_time),
     one <= 1.3 * python_time)

sample <- peptides[seq_len(min(sample_size, count))]
pk <- scales()[1, ]
stopifnot(pk$name == "EMBOSS")
plain <- plain_r_pi(sample, pk)
same <- sum(plain == pI(sample))
loop <- best(function() plain_r_pi(sample, pk), max(1L, runs %/% 2L))
ratio <- rate / (length(sample) / loop)
goal("at least 100 times a plain-R ten-step search",
     sprintf("%.0fx (plain R %.0f k/s on %s, %s of its pIs equal to pI()'s)", ratio,
             length(sample) / loop / 1e3, format(length(sample), big.mark = ","),
             format(same, big.mark = ",")), ratio >= 100 && same == length(sample))

every <- best(function() pI(peptides, threads = 0L))
goal(sprintf("threads = 0 (%d): at least 5 times one thread", cores),
     sprintf("%.1fx (%.1f M/s)", one / every, count / every / 1e6), one / every >= 5)

model <- grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1]
message(sprintf("velmora %s from %s; %s peptides; %s, %d cores; load %s",
                format(packageVersion("velmora")), file.path(build, "r", "library"),
                format(count, big.mark = ","), sub(".*: ", "", model), cores,
                strsplit(readLines("/proc/loadavg"), " ")[[1]][1]))
cat("| goal | figure | |\n|---|---|---|\n")
for (row in rows) {
    cat("| ", paste(row, collapse = " | "), " |\n", sep = "")
}
