# SPDX-License-Identifier: Apache-2.0
# pI(), charge(), mass() and residues(): the sequences become one character vector here, the
# figures come from the compiled engine (src/compute.cpp), the names and warnings are added
# back here.

# The texts of seq, whatever R holds them in: a character vector, a factor, or Biostrings'
# AAStringSet and AAString (which need Biostrings only when they are given).
sequence_texts <- function(seq) {
    if (is.factor(seq)) {
        texts <- as.character(seq)
        names(texts) <- names(seq)
        return(texts)
    }
    if (is.character(seq)) {
        return(seq)
    }
    if (methods::is(seq, "XStringSet") || methods::is(seq, "XString")) {
        if (!requireNamespace("Biostrings", quietly = TRUE)) {
            stop("seq is a Biostrings object but Biostrings is not installed", call. = FALSE)
        }
        if (!methods::is(seq, "AAStringSet") && !methods::is(seq, "AAString")) {
            stop("seq is a ", class(seq)[1], ": give amino acids (an AAStringSet or AAString)",
                 call. = FALSE)
        }
        texts <- as.character(seq)
        if (methods::is(seq, "XStringSet")) {
            names(texts) <- names(seq)
        }
        return(texts)
    }
    if (is.logical(seq) && all(is.na(seq))) {
        return(as.character(seq))
    }
    stop("seq is a character vector, a factor or an AAStringSet, not ",
         paste(class(seq), collapse = "/"), call. = FALSE)
}

# Whether the session's own encoding is UTF-8: its unmarked strings are then UTF-8 as they are.
utf8_session <- NULL

.onLoad <- function(libname, pkgname) {
    utf8_session <<- isTRUE(l10n_info()[["UTF-8"]])
}

check_flag <- function(value, what) {
    if (!is.logical(value) || length(value) != 1L || is.na(value)) {
        stop(what, " is TRUE or FALSE", call. = FALSE)
    }
    value
}

check_threads <- function(threads) {
    most <- .Call(velmora_most_threads)
    if (!is.numeric(threads) || length(threads) != 1L || is.na(threads) ||
        threads != trunc(threads) || threads < 0 || threads > most) {
        stop("threads is a count of threads up to ", most, ", or 0 for every core",
             call. = FALSE)
    }
    as.integer(threads)
}

check_fixed <- function(fixed_mods) {
    if (is.null(fixed_mods)) {
        return(character())
    }
    if (!is.character(fixed_mods) || anyNA(fixed_mods)) {
        stop("fixed_mods are character strings such as \"Carbamidomethyl@C\"", call. = FALSE)
    }
    enc2utf8(fixed_mods)
}

check_errors <- function(errors) {
    if (!is.character(errors) || length(errors) < 1L ||
        !errors[1] %in% c("error", "na")) {
        stop("errors is \"error\" or \"na\"", call. = FALSE)
    }
    errors[1] == "na"
}

check_ph <- function(pH, what = "pH") {
    if (!is.numeric(pH) || length(pH) < 1L || anyNA(pH) || any(pH < 0 | pH > 14)) {
        stop(what, " is one or more numbers from 0 to 14", call. = FALSE)
    }
    as.double(pH) + 0 # -0 is 0
}

# Where an element is in the user's vector: its position (from 1) and its name.
element_name <- function(texts, i) {
    label <- paste("element", i)
    if (!is.null(names(texts)) && !is.na(names(texts)[i]) && nzchar(names(texts)[i])) {
        label <- paste0(label, " (", encodeString(names(texts)[i], quote = "\""), ")")
    }
    label
}

shown_elements <- 5L

# A warning naming the sequences that have residues but no figure, or no residues at all.
warn_missing <- function(texts, missing, proforma, figure) {
    if (length(missing) == 0L) {
        return(invisible())
    }
    counts <- residue_counts(texts[missing], proforma)
    empty <- missing[!is.na(counts) & counts == 0]
    if (length(empty) > 0L) {
        warning(listed(texts, empty),
                if (length(empty) == 1L) " has no residues: its " else
                    " have no residues: their ", figure, " is NA", call. = FALSE)
    }
    rootless <- if (figure == "pI") missing[!is.na(counts) & counts > 0] else integer()
    if (length(rootless) > 0L) {
        warning(listed(texts, rootless), ": the charge never changes sign, so there is no pI",
                call. = FALSE)
    }
}

listed <- function(texts, at) {
    words <- vapply(utils::head(at, shown_elements), function(i) element_name(texts, i), "")
    more <- length(at) - length(words)
    paste0("sequence ", paste(words, collapse = ", "),
           if (more > 0L) paste0(" and ", more, " more") else "")
}

residue_counts <- function(texts, proforma) {
    got <- .Call(velmora_compute, "residues", unname(texts), NULL, 7, FALSE, proforma,
                 character(), 1L, TRUE, utf8_session)
    got$values
}

# The library's note on records longer than a scale fitted to peptides saw, once for the
# call that named the user's function; its class lets one muffle it alone.
warn_long_records <- function(note, call) {
    if (nzchar(note)) {
        warning(warningCondition(note, class = "velmora_long_records", call = call))
    }
}

# One figure of every text; a fault becomes an error naming the element. call is the user's,
# for the note.
compute_figure <- function(figure, texts, scale = NULL, pH = 7, exact = FALSE,
                           proforma = FALSE, fixed_mods = character(), threads = 1L,
                           errors = "error", call = NULL) {
    nan <- check_errors(errors)
    proforma <- check_flag(proforma, "proforma")
    exact <- check_flag(exact, "exact")
    threads <- check_threads(threads)
    fixed <- check_fixed(fixed_mods)
    handle <- if (is.null(scale)) NULL else scale_handle(scale)
    got <- .Call(velmora_compute, figure, unname(texts), handle, pH, exact, proforma, fixed,
                 threads, nan, utf8_session)
    if (!is.null(got$fault)) {
        stop("sequence ", element_name(texts, got$fault), ": ", got$message,
             "; errors = \"na\" gives NA instead", call. = FALSE)
    }
    values <- got$values
    if (figure != "residues") {
        named <- c(pI = "pI", charge = "charge", mass = "mass", mono_mass = "mass")[[figure]]
        warn_missing(texts, got$missing, proforma, named)
    }
    warn_long_records(got$note, call)
    values
}

pI <- function(seq, scale = "EMBOSS", exact = FALSE, proforma = FALSE,
               fixed_mods = character(), threads = 1L, errors = c("error", "na")) {
    pI_of(seq, scale, exact, proforma, fixed_mods, threads, errors, sys.call())
}

# pI() for the functions that call it on the user's behalf (predict()), naming theirs.
pI_of <- function(seq, scale, exact, proforma, fixed_mods, threads, errors, call) {
    texts <- sequence_texts(seq)
    values <- compute_figure("pI", texts, scale, exact = exact, proforma = proforma,
                             fixed_mods = fixed_mods, threads = threads, errors = errors,
                             call = call)
    names(values) <- names(texts)
    values
}

charge <- function(seq, pH = 7, scale = "EMBOSS", proforma = FALSE, fixed_mods = character(),
                   threads = 1L, errors = c("error", "na")) {
    pH <- check_ph(pH)
    texts <- sequence_texts(seq)
    values <- compute_figure("charge", texts, scale, pH = pH, proforma = proforma,
                             fixed_mods = fixed_mods, threads = threads, errors = errors,
                             call = sys.call())
    if (length(pH) == 1L) {
        names(values) <- names(texts)
        return(values)
    }
    matrix(values, nrow = length(texts), ncol = length(pH),
           dimnames = list(names(texts), paste0("pH", format_ph(pH))))
}

# A pH as the columns of velmora-cli --charge-at name it: six significant digits.
format_ph <- function(pH) {
    sprintf("%.6g", pH)
}

mass <- function(seq, monoisotopic = FALSE, proforma = FALSE, fixed_mods = character(),
                 threads = 1L, errors = c("error", "na")) {
    figure <- if (check_flag(monoisotopic, "monoisotopic")) "mono_mass" else "mass"
    texts <- sequence_texts(seq)
    values <- compute_figure(figure, texts, proforma = proforma, fixed_mods = fixed_mods,
                             threads = threads, errors = errors)
    names(values) <- names(texts)
    values
}

residues <- function(seq, proforma = FALSE, threads = 1L, errors = c("error", "na")) {
    texts <- sequence_texts(seq)
    values <- compute_figure("residues", texts, proforma = proforma, threads = threads,
                             errors = errors)
    # A count past R's integers (2^31 residues in one text) stays a double.
    out <- if (all(is.na(values) | values <= .Machine$integer.max)) as.integer(values)
           else values
    names(out) <- names(texts)
    out
}

modifications <- function() {
    .Call(velmora_modification_table)
}
