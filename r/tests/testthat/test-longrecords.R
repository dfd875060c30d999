# SPDX-License-Identifier: Apache-2.0
# A scale fitted to peptides on longer records: one warning per call, velmora-cli's note in its
# words, and the figures as they were.

# The messages of the long-records warnings expr raises; every warning is muffled.
long_notes <- function(expr) {
    notes <- character()
    withCallingHandlers(expr, warning = function(w) {
        if (inherits(w, "velmora_long_records")) {
            notes <<- c(notes, conditionMessage(w))
        }
        invokeRestart("muffleWarning")
    })
    notes
}

# velmora-cli's note on the same file, its lines as one text.
cli_note <- function(args) {
    lines <- attr(run_cli(args), "stderr")
    notes <- sub("^velmora-cli: note: ", "", grep("^velmora-cli: note: ", lines, value = TRUE))
    if (length(notes) == 0L) character() else paste(notes, collapse = "\n")
}

proteome <- c(generated_sequences(21), NA)
proteome_fasta <- tempfile(fileext = ".fasta")
write_fasta(proteome_fasta, proteome[!is.na(proteome)], 60)

test_that("a peptide-fitted scale warns once on a proteome, with velmora-cli's note", {
    note <- cli_note(c("-s", "Velmora", proteome_fasta))
    expect_match(note, "^[1-9][0-9]* records are longer than 60 residues, the longest peptide ")
    expect_identical(long_notes(pI(proteome, "Velmora")), note)
    calls <- list(
        `two threads` = quote(pI(proteome, "Velmora", threads = 2L)),
        `every core` = quote(pI(proteome, "Velmora", threads = 0L)),
        exact = quote(pI(proteome, "Velmora", exact = TRUE)),
        factor = quote(pI(factor(proteome), "velmora")),
        `the scale itself` = quote(pI(proteome, velmora:::builtin_scale("Velmora"))),
        `three pHs, one note` = quote(charge(proteome, c(3, 7.4, 11), "Velmora")),
        `the table` = quote(velmora_table(proteome_fasta, "Velmora", threads = 3L)),
        `the table, with another scale` = quote(
            velmora_table(proteome_fasta, c("EMBOSS", "Velmora"), charge_at = 7)))
    for (name in names(calls)) {
        expect_identical(long_notes(eval(calls[[name]])), note, label = name)
    }
    copy <- scale_from_pks("Velmora_copy", velmora:::builtin_scale("Velmora")$pks)
    expect_identical(long_notes(pI(proteome, copy)),
                     sub("peptide Velmora was", "peptide Velmora_copy was", note, fixed = TRUE))
    figures <- suppressWarnings(pI(proteome, "Velmora"))
    expect_identical(suppressWarnings(pI(proteome, "Velmora", threads = 0L)), figures)
    expect_identical(
        withCallingHandlers(pI(proteome, "Velmora"),
                            velmora_long_records = function(w) invokeRestart("muffleWarning"),
                            warning = function(w) invokeRestart("muffleWarning")),
        figures)
})

test_that("the warning names the user's call", {
    long <- strrep("ACDEFGHIKLMNPQRSTVWY", 4)
    for (call in list(quote(pI(long, "Velmora")), quote(charge(long, 7, "IPC2_peptide")))) {
        got <- tryCatch(eval(call), warning = function(w) w)
        expect_s3_class(got, "velmora_long_records")
        expect_identical(conditionCall(got), call)
    }
})

test_that("scales of several lengths give one warning of a line each, as velmora-cli", {
    lab <- tempfile(fileext = ".pk")
    pks <- velmora:::builtin_scale("EMBOSS")$pks
    writeLines(scale_from_pks("lab", c(pks, fitted.longest = 300, fitted.median = 12))$text,
               lab, sep = "")
    note <- cli_note(c("-s", "Velmora", "-s", "IPC2_peptide", "--pk-file", lab,
                       proteome_fasta))
    expect_length(strsplit(note, "\n")[[1]], 2L)
    expect_match(note, "the longest peptide Velmora and IPC2_peptide were fitted to")
    expect_identical(long_notes(velmora_table(proteome_fasta, list("Velmora", "IPC2_peptide",
                                                                   read_scale(lab)))),
                     note)
})

test_that("no warning for peptides, other scales, mass or residues", {
    peptides <- c("PEPTIDEK", strrep("K", 60), NA, "", "ACDK", generated_sequences(22, 30)[1:6])
    fasta <- tempfile(fileext = ".fasta")
    write_fasta(fasta, peptides[!is.na(peptides)])
    calls <- list(
        quote(pI(peptides, "Velmora")),
        quote(charge(peptides, c(3, 7), "IPC2_peptide", threads = 0L)),
        quote(velmora_table(fasta, "Velmora")),
        # Residues count, not characters: 300 of them, 30 residues.
        quote(pI(strrep("S[Phospho]", 30), "Velmora", proforma = TRUE)),
        quote(pI(proteome, "IPC2_protein")),
        quote(pI(proteome, "IPC_peptide")),
        quote(velmora_table(proteome_fasta, "EMBOSS")),
        quote(mass(proteome)),
        quote(mass(proteome, monoisotopic = TRUE)),
        quote(residues(proteome)))
    for (call in calls) {
        expect_identical(long_notes(eval(call)), character(), label = deparse(call))
    }
    expect_identical(cli_note(c("-s", "Velmora", fasta)), character())
    expect_silent(pI(c("PEPTIDEK", strrep("K", 60), NA), "Velmora"))
    # A call that stops at a fault gives its error alone.
    faulty <- c(strrep("K", 100), "PEP[Nonsense]K")
    expect_identical(long_notes(expect_error(pI(faulty, "Velmora", proforma = TRUE),
                                             "element 2")),
                     character())
    expect_identical(long_notes(pI(faulty, "Velmora", proforma = TRUE, errors = "na")),
                     sub("^[0-9]+ records are", "1 record is", long_notes(pI(proteome, "Velmora"))))
})

test_that("a file's records as strings give velmora-cli's note on the file", {
    # Text and residues of different lengths either way, and the edges of the length.
    edges <- c(strrep("A", 60), strrep("K", 61), strrep("k", 61),
               paste0(strrep("D", 30), strrep("d", 31)),
               paste(strsplit(strrep("E", 61), "")[[1]], collapse = " "),
               paste0(strrep("H", 30), "\u00a0", strrep("H", 31)), strrep("X", 70),
               paste0(strrep("R", 61), "*"), "", paste0("[Acetyl]-", strrep("S[Phospho]", 30)),
               paste0("<[Carbamidomethyl]@C>", strrep("C", 61)), strrep("M[+15.995]", 61),
               paste0("PEP[Nonsense]", strrep("K", 70)))
    fasta <- tempfile(fileext = ".fasta")
    write_fasta(fasta, edges)
    for (proforma in c(FALSE, TRUE)) {
        note <- cli_note(c("-s", "Velmora", if (proforma) "--proforma", fasta))
        expect_length(note, 1L)
        expect_identical(long_notes(pI(edges, "Velmora", proforma = proforma, errors = "na")),
                         note, label = paste("proforma", proforma))
        expect_identical(long_notes(velmora_table(fasta, "Velmora", proforma = proforma)), note)
    }
})
