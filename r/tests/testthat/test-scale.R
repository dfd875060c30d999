# SPDX-License-Identifier: Apache-2.0
# pK scales: the built-in table against velmora-cli --list-sets, pK files, scales of numbers.

test_that("scales() is velmora-cli's table of scales", {
    listed <- run_cli("--list-sets")
    table <- scales()
    expect_identical(table$name, listed$name)
    for (key in c("c_term", "asp", "glu", "cys", "tyr", "his", "n_term", "lys", "arg")) {
        expect_identical(table[[key]], as.numeric(listed[[key]]), label = key)
    }
    expect_identical(ifelse(nzchar(table$terminal), "yes", "no"), listed$terminal)
    expect_type(table$electrostatic, "logical")
    expect_identical(table$fitted_to, listed$fitted_to)
    # Each scale's own fitted_to is the table's row, whichever way it is made.
    for (row in seq_len(nrow(table))) {
        builtin <- velmora:::builtin_scale(table$name[row])
        expect_identical(builtin$fitted_to[c("kind", "longest", "median")],
                         list(kind = table$fitted_to[row], longest = table$fitted_longest[row],
                              median = table$fitted_median[row]), label = table$name[row])
    }
})

test_that("the fitted lengths go with a scale's keys and back, and are checked", {
    velmora_scale <- velmora:::builtin_scale("Velmora")
    expect_identical(unname(velmora_scale$pks[c("fitted.longest", "fitted.median")]), c(60, 13))
    copy <- scale_from_pks("Mine", velmora_scale$pks)
    expect_identical(copy$fitted_to, velmora_scale$fitted_to)
    path <- tempfile(fileext = ".pk")
    writeLines(copy$text, path, sep = "")
    read <- read_scale(path)
    expect_identical(read, copy)
    expect_output(print(read), "Fitted to peptides: median 13, longest 60 residues.",
                  fixed = TRUE)
    # Without the lengths a file says nothing of its fit.
    plain <- velmora_scale$pks[!startsWith(names(velmora_scale$pks), "fitted.")]
    unstated <- scale_from_pks("Mine", plain)
    expect_identical(unstated$fitted_to,
                     list(kind = "not stated", longest = NA_integer_, median = NA_integer_,
                          text = ""))
    expect_false(identical(unstated, copy))
    expect_no_warning(pI(strrep("K", 100), unstated))
    proteins <- scale_from_pks("Mine", c(plain, fitted.longest = 900, fitted.median = 400))
    expect_identical(proteins$fitted_to$kind, "proteins")
    expect_output(print(proteins), "Fitted to proteins")
    expect_no_warning(pI(strrep("K", 1000), proteins))
    refused <- list(
        list(c(plain, fitted.longest = 60), "'fitted.longest' without 'fitted.median'"),
        list(c(plain, fitted.longest = 60, fitted.median = 13.5), "no whole number"),
        list(c(plain, fitted.longest = 10, fitted.median = 13), "is longer than"),
        list(c(plain, fitted.longest = 0, fitted.median = 0), "no whole number"))
    for (case in refused) {
        expect_error(scale_from_pks("Mine", case[[1]]), case[[2]], fixed = TRUE)
    }
    # A key twice: no line of the file the package writes for it.
    expect_error(scale_from_pks("Mine", c(plain, fitted.longest = 60, fitted.median = 13,
                                          fitted.median = 14)),
                 "^'fitted.median' is given again$")
    # A scale kept from before scales said what they were fitted to still prints and counts.
    old <- unclass(copy)
    old$fitted_to <- NULL
    old <- structure(old, class = "velmora_scale")
    expect_output(print(old), "couplings and a pH map")
    expect_identical(pI("PEPTIDEK", old), pI("PEPTIDEK", copy))
})

test_that("a pK file's scale reads back to the same pKs, and from its numbers too", {
    pks <- velmora:::builtin_scale("Bjellqvist")$pks
    pks[c("his", "c_term.K")] <- c(6.25, 3.3)
    made <- scale_from_pks("Own_2", pks)
    path <- tempfile(fileext = ".pk")
    writeLines(made$text, path, sep = "")
    read <- read_scale(path)
    expect_identical(read$pks, made$pks)
    expect_identical(read$name, "Own_2")
    expect_false(read$builtin)
    expect_identical(scale_from_pks("Own_2", as.list(read$pks))$text, made$text)
    expect_identical(pI("PEPTIDEK", read), pI("PEPTIDEK", made))
    expect_output(print(read), "<velmora scale 'Own_2'>")
    expect_output(print(read), "terminal pKs: .*c_term.K=3.3")
    expect_output(print(velmora:::builtin_scale("Velmora")), "couplings and a pH map")
    # Every built-in scale, couplings and pH map included, reads back from its numbers.
    for (name in scales()$name) {
        builtin <- velmora:::builtin_scale(name)
        again <- scale_from_pks(paste0(name, "_copy"), builtin$pks)
        texts <- generated_sequences(9, 40)
        suppressWarnings(expect_identical(pI(texts, again, exact = TRUE),
                                          pI(texts, name, exact = TRUE), label = name))
    }
})

test_that("a file that is no pK file is an error naming its line", {
    path <- tempfile(fileext = ".pk")
    writeLines(c("name Broken", "c_term 3.6", "asp three"), path)
    expect_error(read_scale(path), paste0(basename(path), ":3"))
    expect_error(read_scale(file.path(tempdir(), "absent.pk")), "absent.pk")
    expect_error(scale_from_pks("two words", c(asp = 3)), "one word")
    expect_error(scale_from_pks("x", c(asp = 3)), "missing 'c_term'")
    expect_error(scale_from_pks("x", c(3, 4)), "named numeric vector")
    expect_error(scale_from_pks("x", c(asp = NA_real_)), "'asp' is not a finite number")
    expect_error(scale_from_pks("x", c(name = 1)), "name is given apart")
})
