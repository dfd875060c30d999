# SPDX-License-Identifier: Apache-2.0
# velmora_table(): velmora-cli's table of FASTA files as a data frame, by the same reader,
# pipeline and calculator (src/table.cpp), at full precision.

shown_messages <- 20L

scale_list <- function(scales) {
    if (inherits(scales, "velmora_scale")) {
        scales <- list(scales)
    }
    if (is.character(scales)) {
        scales <- as.list(scales)
    }
    if (!is.list(scales) || length(scales) == 0L) {
        stop("scales is one or more built-in scales' names (or \"all\") or velmora scales",
             call. = FALSE)
    }
    chosen <- list()
    for (scale in scales) {
        if (is.character(scale) && length(scale) == 1L && !is.na(scale) &&
            tolower(scale) == "all") {
            chosen <- c(chosen, lapply(.Call(velmora_scale_names), builtin_scale))
        } else if (inherits(scale, "velmora_scale")) {
            chosen <- c(chosen, list(scale))
        } else {
            chosen <- c(chosen, list(builtin_scale(scale)))
        }
    }
    chosen
}

velmora_table <- function(path, scales = "EMBOSS", input = c("fasta", "lines"),
                          proforma = FALSE, fixed_mods = character(), mono = FALSE,
                          exact = FALSE, charge_at = numeric(), threads = 0L) {
    if (!is.character(path) || length(path) == 0L || anyNA(path)) {
        stop("path is the name of a FASTA file, plain or gzip, or several read one after ",
             "another", call. = FALSE)
    }
    if (!is.character(input) || length(input) < 1L ||
        !tolower(input[1]) %in% c("fasta", "lines")) {
        stop("input is \"fasta\" or \"lines\"", call. = FALSE)
    }
    if (length(charge_at) > 0L) {
        charge_at <- check_ph(charge_at, "charge_at")
        # Two columns of one name would be one column.
        named <- format_ph(charge_at)
        twice <- which(duplicated(named))
        if (length(twice) > 0L) {
            first <- match(named[twice[1]], named)
            stop("charge_at ", charge_at[first], " and ", charge_at[twice[1]],
                 " name the same columns (charge_pH", named[first], "_...), which give pH ",
                 "to six significant digits", call. = FALSE)
        }
    }
    files <- ifelse(path == "-", path, path.expand(path))
    handles <- lapply(scale_list(scales), scale_handle)
    got <- .Call(velmora_table_run, enc2native(files), handles, tolower(input[1]),
                 check_flag(proforma, "proforma"), check_fixed(fixed_mods),
                 check_flag(mono, "mono"), check_flag(exact, "exact"),
                 as.double(charge_at), check_threads(threads))
    if (nzchar(got$fault)) {
        stop(got$fault, call. = FALSE)
    }
    messages <- got$messages
    for (line in utils::head(messages, shown_messages)) {
        warning(line, call. = FALSE)
    }
    if (length(messages) > shown_messages) {
        warning("and ", length(messages) - shown_messages, " more records with NA figures",
                call. = FALSE)
    }
    warn_long_records(got$note, sys.call())
    frame <- got$columns
    names(frame) <- got$names
    attr(frame, "row.names") <- .set_row_names(length(frame[[1]]))
    class(frame) <- "data.frame"
    frame
}
