# SPDX-License-Identifier: Apache-2.0
# What the tests share: the programs to compare with, and generated records.

program <- function(variable) {
    path <- Sys.getenv(variable)
    if (!nzchar(path)) {
        skip(paste(variable, "is not set (the comparisons run through CTest)"))
    }
    path
}

# velmora-cli's TSV as a data frame of texts, as it prints them.
run_cli <- function(args, status = c(0L, 1L)) {
    out <- tempfile()
    err <- tempfile()
    on.exit(unlink(c(out, err)))
    got <- system2(program("VELMORA_CLI"), shQuote(args), stdout = out, stderr = err)
    if (!got %in% status) {
        stop("velmora-cli exited ", got, ": ", paste(readLines(err), collapse = "\n"))
    }
    lines <- readLines(out, encoding = "UTF-8")
    fields <- strsplit(lines, "\t", fixed = TRUE)
    header <- fields[[1]]
    rows <- fields[-1]
    frame <- as.data.frame(
        lapply(seq_along(header), function(k) vapply(rows, function(r) r[k], "")),
        stringsAsFactors = FALSE, col.names = header, check.names = FALSE)
    attr(frame, "stderr") <- readLines(err)
    frame
}

residue_letters <- strsplit("ACDEFGHIKLMNPQRSTVWY", "")[[1]]
modified <- c(S = "[Phospho]", T = "[Phospho]", Y = "[Phospho]", M = "[Oxidation]",
              C = "[Carbamidomethyl]", N = "[Deamidated]", K = "[Acetyl]")

plain_sequence <- function(low, high) {
    paste(sample(residue_letters, sample(low:high, 1), replace = TRUE), collapse = "")
}

# Peptides and proteins as a FASTA file has them: mostly residue letters, some with letters the
# table lacks, lower case, blanks, or nothing at all.
generated_sequences <- function(seed, count = 300) {
    set.seed(seed)
    vapply(seq_len(count) - 1L, function(i) {
        kind <- i %% 10
        if (kind < 6) {
            plain_sequence(6, 30)
        } else if (kind < 8) {
            plain_sequence(200, 1500)
        } else if (kind == 8) {
            paste0(plain_sequence(1, 12), sample(strsplit("XBZUOJ*-", "")[[1]], 1),
                   plain_sequence(1, 9))
        } else {
            c("", "K", "D", "xyz", tolower(plain_sequence(3, 8)), strrep("C", 40))[i %/% 10 %% 6 + 1]
        }
    }, "")
}

# ProForma peptides: modifications on their residues, an acetylated N-terminus, mass shifts.
modified_sequences <- function(seed, count = 200) {
    set.seed(seed)
    vapply(seq_len(count) - 1L, function(i) {
        tokens <- strsplit(plain_sequence(5, 25), "")[[1]]
        for (k in seq_along(tokens)) {
            if (tokens[k] %in% names(modified) && stats::runif(1) < 0.3) {
                tokens[k] <- paste0(tokens[k], modified[[tokens[k]]])
            }
        }
        if (i %% 11 == 0) {
            tokens[3] <- paste0(tokens[3], "[+15.9949]")
        }
        text <- paste(tokens, collapse = "")
        if (i %% 7 == 0) paste0("[Acetyl]-", text) else text
    }, "")
}

write_fasta <- function(path, sequences, wrap = NULL) {
    lines <- character()
    for (i in seq_along(sequences)) {
        text <- sequences[i]
        body <- if (!is.null(wrap) && nzchar(text)) {
            starts <- seq(1, nchar(text), by = wrap)
            substring(text, starts, pmin(starts + wrap - 1, nchar(text)))
        } else {
            text
        }
        lines <- c(lines, paste0(">r", i - 1), body)
    }
    writeLines(lines, path, useBytes = TRUE)
}

# A figure as velmora-cli prints it.
cli_text <- function(x, format) {
    ifelse(is.na(x), "NA", sprintf(format, x))
}
