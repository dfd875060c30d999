# SPDX-License-Identifier: Apache-2.0
# from_smiles(): structures (SMILES) as velmora-cli --input smiles gives them, as a data frame,
# by the same library (src/structures.cpp).

from_smiles <- function(smiles, scales = "EMBOSS", names = NULL, mono = FALSE, exact = FALSE,
                        charge_at = numeric(), groups = FALSE, group_files = character(),
                        threads = 1L, errors = c("stop", "na")) {
    if (!is.character(smiles) || anyNA(smiles)) {
        stop("smiles is a character vector of SMILES, without NA", call. = FALSE)
    }
    if (is.null(names)) {
        names <- character()
    } else if (!is.character(names) || length(names) != length(smiles)) {
        stop("names is a character vector as long as smiles (", length(smiles), ")",
             call. = FALSE)
    }
    errors <- match.arg(errors)
    if (length(charge_at) > 0L) {
        charge_at <- check_ph(charge_at, "charge_at")
    }
    if (!is.character(group_files) || anyNA(group_files)) {
        stop("group_files is a character vector of file names", call. = FALSE)
    }
    handles <- lapply(scale_list(scales), scale_handle)
    got <- .Call(velmora_from_smiles, enc2utf8(smiles), enc2utf8(names), handles,
                 check_flag(mono, "mono"), check_flag(exact, "exact"), as.double(charge_at),
                 check_flag(groups, "groups"), enc2native(path.expand(group_files)),
                 check_threads(threads))
    if (nzchar(got$fault)) {
        stop(got$fault, call. = FALSE)
    }
    for (k in seq_along(got$refused_at)) {
        i <- got$refused_at[k]
        message <- paste0("element ", i, " of smiles, '", smiles[i],
                          "', is not a structure RDKit reads: ", got$refused_why[k])
        if (errors == "stop") {
            stop(message, call. = FALSE)
        }
        warning(message, "; its figures are NA", call. = FALSE)
    }
    for (k in utils::head(seq_along(got$noted_at), shown_messages)) {
        i <- got$noted_at[k]
        warning("element ", i, " of smiles, '", smiles[i], "': ", got$noted_why[k],
                call. = FALSE)
    }
    frame <- got$columns
    names(frame) <- got$names
    attr(frame, "row.names") <- .set_row_names(length(smiles))
    class(frame) <- "data.frame"
    frame
}
