# SPDX-License-Identifier: Apache-2.0
# velmora_table() against velmora-cli's TSV of the same file and options.

expect_same_table <- function(frame, path, options, exact = FALSE) {
    cli <- run_cli(c(options, path))
    expect_identical(names(frame), names(cli))
    expect_identical(nrow(frame), nrow(cli))
    for (name in names(cli)) {
        x <- frame[[name]]
        got <- if (name == "id") x else if (name %in% c("residues", "skipped")) {
            cli_text(x, "%d")
        } else if (name == "mono_mass") {
            cli_text(x, "%.5f")
        } else if (startsWith(name, "pI_") && exact) {
            cli_text(x, "%.9f")
        } else {
            cli_text(x, "%.6g")
        }
        expect_identical(got, cli[[name]], label = name)
    }
}

table_cases <- list(
    # name = list(sequences, velmora-cli options, arguments)
    default = list(generated_sequences(11), character(), list()),
    `scales, mono, charges` = list(
        generated_sequences(12),
        c("-s", "Bjellqvist", "-s", "ipc2_peptide", "-s", "EMBOSS", "--mono", "--charge-at",
          "7.4", "--charge-at", "3"),
        list(scales = list("Bjellqvist", "ipc2_peptide", velmora:::builtin_scale("EMBOSS")),
             mono = TRUE, charge_at = c(7.4, 3))),
    `exact, all scales` = list(generated_sequences(13), c("-s", "all", "--exact",
                                                          "--decimals", "9"),
                               list(scales = "all", exact = TRUE)),
    `ProForma, fixed modifications` = list(
        c(modified_sequences(14), "PEP[Nonsense]K", "K[Phospho"),
        c("--proforma", "--fixed-mod", "Carbamidomethyl@C", "--mono", "-s", "Bjellqvist"),
        list(proforma = TRUE, fixed_mods = "Carbamidomethyl@C", mono = TRUE,
             scales = "Bjellqvist"))
)

for (case in names(table_cases)) {
    test_that(paste("the frame is velmora-cli's table:", case), {
        sequences <- table_cases[[case]][[1]]
        args <- table_cases[[case]][[3]]
        fasta <- tempfile(fileext = ".fasta")
        write_fasta(fasta, sequences, if (isTRUE(args$proforma)) NULL else 60)
        frame <- suppressWarnings(do.call(velmora_table, c(list(fasta), args)))
        expect_s3_class(frame, "data.frame")
        expect_type(frame$id, "character")
        expect_type(frame$residues, "integer")
        expect_type(frame$skipped, "integer")
        for (name in names(frame)[-(1:3)]) {
            expect_type(frame[[name]], "double")
        }
        expect_same_table(frame, fasta, table_cases[[case]][[2]], isTRUE(args$exact))
    })
}

test_that("the table's figures are the functions' doubles", {
    sequences <- generated_sequences(15)
    fasta <- tempfile(fileext = ".fasta")
    write_fasta(fasta, sequences)
    quietly <- suppressWarnings
    frame <- quietly(velmora_table(fasta, scales = c("EMBOSS", "Bjellqvist"), charge_at = 7.4))
    for (scale in c("EMBOSS", "Bjellqvist")) {
        expect_identical(frame[[paste0("pI_", scale)]], quietly(pI(sequences, scale)))
        expect_identical(frame[[paste0("charge_pH7.4_", scale)]],
                         quietly(charge(sequences, 7.4, scale)))
    }
    exact <- quietly(velmora_table(fasta, scales = "Toseland", exact = TRUE, mono = TRUE))
    expect_identical(exact$pI_Toseland, quietly(pI(sequences, "Toseland", exact = TRUE)))
    expect_identical(exact$mono_mass, quietly(mass(sequences, monoisotopic = TRUE)))
})

test_that("threads and gzip change no row", {
    set.seed(16)
    plain <- tempfile(fileext = ".fasta")
    write_fasta(plain, vapply(1:4000, function(i) plain_sequence(50, 1200), ""), wrap = 60)
    packed <- tempfile(fileext = ".fasta.gz")
    out <- gzfile(packed, "wb")
    writeBin(readBin(plain, "raw", file.size(plain)), out)
    close(out)
    one <- velmora_table(plain, scales = c("EMBOSS", "Nozaki"), threads = 1L)
    expect_identical(nrow(one), 4000L)
    for (run in list(list(plain, 0L), list(plain, 3L), list(packed, 1L), list(packed, 0L))) {
        expect_identical(velmora_table(run[[1]], scales = c("EMBOSS", "Nozaki"),
                                       threads = run[[2]]), one)
    }
    expect_same_table(one, plain, c("-s", "EMBOSS", "-s", "Nozaki"))
    both <- velmora_table(c(plain, packed), threads = 2L)
    expect_identical(nrow(both), 8000L)
    expect_identical(both$id[4001], "r0")
})

test_that("lines input reads one record a line", {
    path <- tempfile(fileext = ".txt")
    writeLines(c("PEPTIDE 12 rest", "", "KKR", "  DDE"), path)
    frame <- velmora_table(path, input = "lines")
    expect_identical(frame$id, c("PEPTIDE", "KKR", "DDE"))
    expect_same_table(frame, path, c("--input", "lines"))
    expect_identical(velmora_table(path, input = "Lines"), frame)
})

test_that("records without figures warn with velmora-cli's words", {
    path <- tempfile(fileext = ".fasta")
    writeLines(c(">full", "PEPTIDE", ">empty", ">letters", "xyz"), path)
    messages <- character()
    frame <- withCallingHandlers(velmora_table(path), warning = function(w) {
        messages <<- c(messages, conditionMessage(w))
        invokeRestart("muffleWarning")
    })
    expect_identical(messages, paste0(path, ": record ", c("empty", "letters"),
                                      ": no residue letters; mass and pI are NA"))
    expect_identical(is.na(frame$mass), c(FALSE, TRUE, TRUE))
    expect_identical(attr(run_cli(path), "stderr"), paste0("velmora-cli: ", messages))
})

test_that("input faults are errors naming file and record, in velmora-cli's words", {
    dir <- tempfile()
    dir.create(dir)
    binary <- file.path(dir, "binary.fasta")
    writeBin(c(charToRaw(">one\nPEPTIDE\n>two\nPEP"), as.raw(0), charToRaw("TIDE\n")), binary)
    cut <- file.path(dir, "cut.fasta.gz")
    out <- gzfile(cut, "wb")
    writeLines(rep(c(">one", "PEPTIDE"), 1000), out)
    close(out)
    bytes <- readBin(cut, "raw", file.size(cut))
    writeBin(bytes[seq_len(length(bytes) - 20)], cut)
    folder <- file.path(dir, "folder")
    dir.create(folder)
    cases <- list(list(file.path(dir, "absent.fasta"), c("absent.fasta", "No such file")),
                  list(binary, c("binary.fasta", "record two")),
                  list(cut, "cut.fasta.gz"),
                  list(folder, "folder"))
    for (case in cases) {
        message <- tryCatch({
            velmora_table(case[[1]])
            "no error"
        }, error = conditionMessage)
        for (word in case[[2]]) {
            expect_match(message, word, fixed = TRUE)
        }
        expect_true(paste0("velmora-cli: ", message) %in% attr(run_cli(case[[1]]), "stderr"),
                    label = message)
    }
})

test_that("bad arguments are refused", {
    cases <- list(
        list(list(scales = character()), "scales is"),
        list(list(scales = "Nope"), "valid names"),
        list(list(input = "csv"), "\"fasta\" or \"lines\""),
        list(list(charge_at = c(7, 7.0000001)), "same columns"),
        list(list(charge_at = 15), "0 to 14"),
        list(list(fixed_mods = "Nope@C"), "Nope@C"),
        list(list(threads = -2), "threads"),
        list(list(threads = 1025), "up to 1024"),
        list(list(proforma = "no"), "proforma is TRUE or FALSE"),
        list(list(scales = list(scale_from_pks("Own", velmora:::builtin_scale("Nozaki")$pks),
                                scale_from_pks("own", velmora:::builtin_scale("EMBOSS")$pks))),
             "two different scales are named 'own'"))
    for (case in cases) {
        expect_error(do.call(velmora_table, c(list("whatever.fasta"), case[[1]])), case[[2]])
    }
    expect_error(velmora_table(NA_character_), "path is")
})
