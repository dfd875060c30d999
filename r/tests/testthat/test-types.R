# SPDX-License-Identifier: Apache-2.0
# What the functions take and give back: names, NA, factors, Biostrings' sets, the charge's
# matrix, and the errors.

sequences <- c(first = "PEPTIDE", second = "ACDEFGHIKLMNPQRSTVWY", third = "KKKKR")

test_that("every container gives the figures of its texts, named as it is", {
    reference <- pI(unname(sequences), "Bjellqvist")
    expect_type(reference, "double")
    expect_null(names(reference))
    expect_identical(pI(sequences, "Bjellqvist"), stats::setNames(reference, names(sequences)))
    as_factor <- factor(sequences)
    names(as_factor) <- names(sequences)
    expect_identical(pI(as_factor, "Bjellqvist"), pI(sequences, "Bjellqvist"))
    # A factor's levels are not its elements.
    expect_identical(unname(pI(factor(c("KK", "DD", "KK")))), pI(c("KK", "DD", "KK")))
    expect_identical(residues(sequences), c(first = 7L, second = 20L, third = 5L))
    expect_identical(pI(character()), numeric())
    expect_identical(pI(NA), NA_real_)
})

test_that("Biostrings' amino-acid sets and strings are taken, names and all", {
    skip_if_not_installed("Biostrings")
    set <- Biostrings::AAStringSet(sequences)
    expect_identical(pI(set), pI(sequences))
    expect_identical(mass(set, monoisotopic = TRUE), mass(sequences, monoisotopic = TRUE))
    expect_identical(pI(Biostrings::AAString("PEPTIDE")), pI("PEPTIDE"))
    expect_error(pI(Biostrings::DNAStringSet("ACGT")), "DNAStringSet: give amino acids")
})

test_that("charge is a vector at one pH and a matrix of a column per pH", {
    one <- charge(sequences, 7.4)
    expect_identical(names(one), names(sequences))
    several <- charge(sequences, c(3, 7.4, 11))
    expect_identical(dim(several), c(3L, 3L))
    expect_identical(dimnames(several), list(names(sequences), c("pH3", "pH7.4", "pH11")))
    expect_identical(several[, "pH7.4"], one)
    expect_identical(unname(several[, 1]), unname(charge(sequences, 3)))
    expect_error(charge(sequences, 15), "0 to 14")
    expect_error(charge(sequences, NA_real_), "0 to 14")
})

test_that("NA gives NA, and a sequence without residues NA with a warning naming it", {
    expect_identical(pI(c(a = "PEPTIDE", b = NA))[["b"]], NA_real_)
    expect_silent(pI(c("PEPTIDE", NA)))
    expect_identical(residues(c("PEPTIDE", NA, "")), c(7L, NA, 0L))
    for (f in list(pI, function(x) charge(x, 7), mass)) {
        expect_warning(got <- f(c(a = "PEPTIDE", empty = "xyz-")), "element 2 \\(\"empty\"\\)")
        expect_identical(got[["empty"]], NA_real_)
    }
    many <- c(rep("", 7), "K")
    expect_warning(pI(many), "element 1, element 2, .* and 2 more have no residues")
    # Trimethylated lysines keep their charge at any pH and no acid is left to balance it.
    no_root <- "[Acetyl]-K[Trimethyl]K[Trimethyl]-[Amidated]"
    for (exact in c(FALSE, TRUE)) {
        expect_warning(got <- pI(no_root, proforma = TRUE, exact = exact),
                       "never changes sign")
        expect_identical(got, NA_real_)
    }
})

bad <- list(
    # name = list(sequences, the bad one, words the message holds)
    `unknown modification` = list(c("PEPTIDE", x = "PEP[Nonsense]TIDE"), 2,
                                  c("element 2 \\(\"x\"\\)", "column 4",
                                    "unknown modification 'Nonsense'")),
    `open bracket` = list(c("PEPT[Phospho", "K"), 1, c("element 1", "column 5", "unbalanced")),
    `FASTA header` = list(c("PEPTIDE", ">sp|P69905|HBA_HUMAN\nMVLSPADK"), 2,
                          c("element 2", "FASTA header at position 1", "the records as a file")),
    `bytes` = list(c("PEPTIDE", "K\xffK"), 2, c("element 2", "marked as bytes"))
)

for (case in names(bad)) {
    test_that(paste("a bad element is named, or NA with errors = \"na\":", case), {
        texts <- bad[[case]][[1]]
        if (case == "bytes") {
            Encoding(texts) <- c("unknown", "bytes")
        }
        functions <- list(pI = function(x, ...) pI(x, proforma = TRUE, ...),
                          charge = function(x, ...) charge(x, 7.4, proforma = TRUE, ...),
                          mass = function(x, ...) mass(x, proforma = TRUE, ...),
                          residues = function(x, ...) residues(x, proforma = TRUE, ...))
        for (f in names(functions)) {
            raised <- tryCatch({
                functions[[f]](texts)
                "no error"
            }, error = function(e) conditionMessage(e))
            for (word in bad[[case]][[3]]) {
                expect_match(raised, word, label = f)
            }
            got <- functions[[f]](texts, errors = "na")
            expect_true(is.na(got[[bad[[case]][[2]]]]), label = f)
            good <- which(!is.na(got))
            expect_identical(unname(got[good]), unname(functions[[f]](unname(texts)[good])),
                             label = f)
        }
    })
}

test_that("a latin1 string is read as its characters", {
    text <- "caf\xe9K"
    Encoding(text) <- "latin1"
    expect_identical(pI(text), pI(enc2utf8(text)))
    expect_identical(residues(text), 1L)
})

test_that("arguments are checked before anything is computed", {
    expect_error(pI(1:3), "not integer")
    expect_error(pI(list("K")), "not list")
    expect_error(pI("K", scale = "nope"), "unknown pK set 'nope'; valid names: EMBOSS,")
    expect_error(pI("K", scale = "all"), "this function takes one")
    expect_error(pI("K", scale = 3), "scale is")
    expect_error(pI("K", threads = -1), "threads is")
    expect_error(pI("K", threads = 1.5), "threads is")
    expect_error(pI("K", threads = 5000), "up to 1024")
    expect_error(pI("K", exact = NA), "exact is TRUE or FALSE")
    expect_error(pI("K", errors = "nan"), "errors is")
    expect_error(pI("K", fixed_mods = "Nonsense@C"), "fixed_mods 'Nonsense@C': unknown")
    expect_error(pI("K", fixed_mods = NA_character_), "fixed_mods are")
    # A user's text in a message is its first 40 bytes, control characters as \xNN.
    expect_error(pI("K", scale = strrep("x", 100)), paste0("set '", strrep("x", 40), "\\.\\.\\.'"))
    expect_error(pI("K", fixed_mods = "Nonsense\001@C"), "fixed_mods 'Nonsense\\\\x01@C'")
    expect_error(mass("K", monoisotopic = "yes"), "monoisotopic is TRUE or FALSE")
})

test_that("a scale name is taken in any case, as velmora-cli's -s takes it", {
    expect_identical(pI(sequences, "bjellqvist"), pI(sequences, "Bjellqvist"))
})
