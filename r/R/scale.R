# SPDX-License-Identifier: Apache-2.0
# pK scales: a built-in one by name, a pK file's, or one made of numbers. A scale holds its pK
# file's text, which the engine reads back to the very same pKs; the functions take a scale or
# a built-in scale's name wherever they take scale =.

group_keys <- c("c_term", "asp", "glu", "cys", "tyr", "his", "n_term", "lys", "arg")

# fitted_to says what the values were fitted to: kind ("peptides", "proteins", "published
# table" or "not stated"), the longest and median length of the sequences (NA where not known)
# and the library's sentence of it. A pK file keeps the lengths as its fitted.* keys, so pks
# holds them too.
new_scale <- function(made) {
    structure(list(name = made$name, pks = stats::setNames(made$values, made$keys),
                   builtin = made$builtin, text = made$text, fitted_to = made$fitted_to),
              class = "velmora_scale")
}

builtin_scale <- function(name) {
    if (!is.character(name) || length(name) != 1L || is.na(name)) {
        stop("scale is a built-in scale's name or a velmora scale", call. = FALSE)
    }
    if (tolower(name) == "all") {
        stop("scale \"all\" is every scale; this function takes one ",
             "(velmora_table(scales = \"all\") gives a column for each)", call. = FALSE)
    }
    new_scale(.Call(velmora_builtin_scale, enc2utf8(name)))
}

# What the compiled functions take: (built in, name, pK file text).
scale_handle <- function(scale) {
    if (inherits(scale, "velmora_scale")) {
        return(list(scale$builtin, scale$name, scale$text))
    }
    if (is.character(scale) && length(scale) == 1L && !is.na(scale) &&
        tolower(scale) != "all") {
        return(list(TRUE, enc2utf8(scale), ""))
    }
    scale_handle(builtin_scale(scale))
}

scales <- function() {
    table <- .Call(velmora_scale_table)
    frame <- data.frame(name = table$name, stringsAsFactors = FALSE)
    for (k in seq_along(group_keys)) {
        frame[[group_keys[k]]] <- table$groups[[k]]
    }
    frame$terminal <- table$terminal
    frame$electrostatic <- table$electrostatic
    frame$fitted_to <- table$fitted_to
    frame$fitted_longest <- table$fitted_longest
    frame$fitted_median <- table$fitted_median
    frame
}

read_scale <- function(path) {
    if (!is.character(path) || length(path) != 1L || is.na(path)) {
        stop("path is the name of a pK file", call. = FALSE)
    }
    new_scale(.Call(velmora_read_scale, path.expand(path)))
}

scale_from_pks <- function(name, pks) {
    if (!is.character(name) || length(name) != 1L || is.na(name)) {
        stop("name is one word", call. = FALSE)
    }
    if (is.list(pks)) {
        if (!all(vapply(pks, function(x) is.numeric(x) && length(x) == 1L, TRUE))) {
            stop("pks holds one number for each of the pK file's keys", call. = FALSE)
        }
        pks <- unlist(pks)
    }
    if (!is.numeric(pks) || is.null(names(pks)) || anyNA(names(pks)) ||
        any(!nzchar(names(pks)))) {
        stop("pks is a named numeric vector (or list) of the pK file's keys, such as ",
             "c(c_term = 3.6, asp = 3.9, ...)", call. = FALSE)
    }
    if (anyNA(pks) || any(!is.finite(pks))) {
        bad <- names(pks)[is.na(pks) | !is.finite(pks)][1]
        stop("the value of '", bad, "' is not a finite number", call. = FALSE)
    }
    new_scale(.Call(velmora_scale_from_pks, enc2utf8(name), enc2utf8(names(pks)),
                    as.double(pks)))
}

print.velmora_scale <- function(x, ...) {
    cat("<velmora scale '", x$name, "'", if (isTRUE(x$builtin)) ", built in", ">\n",
        sep = "")
    print(x$pks[group_keys], ...)
    rest <- setdiff(names(x$pks), group_keys)
    terminal <- grep("^(n_term|c_term)\\.", rest, value = TRUE)
    if (length(terminal) > 0L) {
        cat(length(terminal), " terminal pK", if (length(terminal) != 1L) "s", ": ",
            paste0(terminal, "=", format(x$pks[terminal]), collapse = " "), "\n", sep = "")
    }
    if (any(grepl("^(coupling|map)\\.", rest))) {
        cat("with couplings and a pH map (the electrostatic model)\n")
    }
    # A scale kept from before scales said what they were fitted to has no fitted_to.
    if (!is.null(x$fitted_to) && nzchar(x$fitted_to$text)) {
        cat(x$fitted_to$text, "\n", sep = "")
    }
    invisible(x)
}
