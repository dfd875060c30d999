# SPDX-License-Identifier: Apache-2.0
# Every figure of the functions against velmora-cli's table of the same records and options,
# under every built-in scale and one of a pK file's.

bad_proforma <- c("PEP[Nonsense]TIDE", "PEPT[Phospho", "(PEP)TIDE", "[Acetyl]-", "PEP{glycan}K")
charge_at <- c(7.4, 2)

cases <- list(
    # name = list(sequences, wrap the FASTA lines at, velmora-cli options, arguments)
    plain = list(generated_sequences(1), 60, character(), list()),
    exact = list(generated_sequences(2), 50, c("--exact", "--decimals", "9"),
                 list(exact = TRUE)),
    `fixed modification without ProForma` = list(
        generated_sequences(3), 60, c("--fixed-mod", "Carbamidomethyl@C"),
        list(fixed_mods = "Carbamidomethyl@C")),
    ProForma = list(c(modified_sequences(4), bad_proforma), NULL, "--proforma",
                    list(proforma = TRUE)),
    `ProForma, exact, fixed modifications` = list(
        c(modified_sequences(5), bad_proforma), NULL,
        c("--proforma", "--exact", "--decimals", "9", "--fixed-mod", "Oxidation@M",
          "--fixed-mod", "Acetyl@N-term"),
        list(proforma = TRUE, exact = TRUE, fixed_mods = c("Oxidation@M", "Acetyl@N-term")))
)

# What R is given: each record's sequence lines, line ends and all.
record_texts <- function(sequences, wrap) {
    if (is.null(wrap)) {
        return(sequences)
    }
    vapply(sequences, function(text) {
        if (!nzchar(text)) return(text)
        starts <- seq(1, nchar(text), by = wrap)
        paste(substring(text, starts, pmin(starts + wrap - 1, nchar(text))), collapse = "\n")
    }, "", USE.NAMES = FALSE)
}

own_scale <- function() {
    pks <- read_scale_text("Bjellqvist")
    pks[c("his", "lys", "c_term.K")] <- c(6.25, 10.125, 3.3)
    scale_from_pks("Own_1", pks)
}

read_scale_text <- function(name) {
    velmora:::builtin_scale(name)$pks
}

for (case in names(cases)) {
    test_that(paste("every figure is velmora-cli's:", case), {
        sequences <- cases[[case]][[1]]
        wrap <- cases[[case]][[2]]
        options <- cases[[case]][[3]]
        args <- cases[[case]][[4]]
        scale <- own_scale()
        scale_file <- tempfile(fileext = ".pk")
        writeLines(scale$text, scale_file, sep = "")
        fasta <- tempfile(fileext = ".fasta")
        write_fasta(fasta, sequences, wrap)
        cli <- run_cli(c("-s", "all", "--pk-file", scale_file, "--mono",
                         as.vector(rbind("--charge-at", charge_at)), options, fasta))
        expect_equal(nrow(cli), length(sequences))
        texts <- record_texts(sequences, wrap)
        proforma <- isTRUE(args$proforma)
        fixed <- if (is.null(args$fixed_mods)) character() else args$fixed_mods
        exact <- isTRUE(args$exact)
        quietly <- function(expr) suppressWarnings(expr)

        counts <- residues(texts, proforma = proforma, errors = "na")
        masses <- quietly(mass(texts, proforma = proforma, fixed_mods = fixed, errors = "na"))
        # residues() takes no fixed modifications: a record that they leave unread has
        # residues but no mass, and NA in the table.
        unread <- length(fixed) > 0 & !is.na(counts) & counts > 0 & is.na(masses)
        expect_identical(ifelse(unread, "NA", cli_text(counts, "%d")), cli$residues)
        expect_identical(cli_text(masses, "%.6g"), cli$mass)
        mono <- quietly(mass(texts, monoisotopic = TRUE, proforma = proforma,
                             fixed_mods = fixed, errors = "na"))
        expect_identical(cli_text(mono, "%.5f"), cli$mono_mass)

        for (s in c(as.list(scales()$name), list(scale))) {
            label <- if (is.character(s)) s else s$name
            pis <- quietly(pI(texts, s, exact = exact, proforma = proforma, fixed_mods = fixed,
                              errors = "na"))
            expect_identical(cli_text(pis, if (exact) "%.9f" else "%.6g"),
                             cli[[paste0("pI_", label)]], label = label)
            charges <- quietly(charge(texts, charge_at, s, proforma = proforma,
                                      fixed_mods = fixed, errors = "na"))
            for (k in seq_along(charge_at)) {
                expect_identical(cli_text(charges[, k], "%.6g"),
                                 cli[[sprintf("charge_pH%g_%s", charge_at[k], label)]],
                                 label = paste(label, charge_at[k]))
            }
        }
    })
}

test_that("one sequence at a time gives the same doubles as many", {
    texts <- c(generated_sequences(6, 60), modified_sequences(6, 20))
    for (scale in c("EMBOSS", "Bjellqvist", "IPC2_peptide")) {
        together <- suppressWarnings(pI(texts, scale, proforma = TRUE, errors = "na"))
        alone <- vapply(texts, function(t) {
            suppressWarnings(pI(t, scale, proforma = TRUE, errors = "na"))
        }, 0, USE.NAMES = FALSE)
        expect_identical(together, alone)
    }
})

test_that("threads change no figure", {
    texts <- generated_sequences(7, 30000)
    figures <- list(
        function(...) pI(texts, "Bjellqvist", ...),
        function(...) pI(texts, exact = TRUE, ...),
        function(...) charge(texts, c(7.4, 3), ...),
        function(...) mass(texts, ...))
    for (figure in figures) {
        one <- suppressWarnings(figure(threads = 1L))
        expect_identical(suppressWarnings(figure(threads = 0L)), one)
        expect_identical(suppressWarnings(figure(threads = 3L)), one)
    }
})
