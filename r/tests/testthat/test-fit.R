# SPDX-License-Identifier: Apache-2.0
# velmora_fit() against velmora-fit's JSON report and predictions on a table of the same rows.

# Peptides with pIs of a known scale plus noise.
measurements <- function(seed, count, proforma = FALSE) {
    set.seed(seed)
    pks <- velmora:::builtin_scale("Bjellqvist")$pks
    pks[c("lys", "his", "n_term.S")] <- c(10.4, 6.2, 7.1)
    truth <- scale_from_pks("Truth", pks)
    sequences <- vapply(seq_len(count), function(i) {
        text <- plain_sequence(7, 22)
        if (proforma) {
            tokens <- strsplit(text, "")[[1]]
            for (k in seq_along(tokens)) {
                if (tokens[k] %in% c("S", "T", "M") && stats::runif(1) < 0.3) {
                    tokens[k] <- paste0(tokens[k], modified[[tokens[k]]])
                }
            }
            text <- paste(tokens, collapse = "")
        }
        text
    }, "")
    exact <- pI(sequences, truth, exact = TRUE, proforma = proforma)
    list(sequences, round(exact + stats::rnorm(count, 0, 0.08), 3))
}

fit_cases <- list(
    # name = list(rows, velmora-fit options, arguments)
    defaults = list(measurements(1, 60), character(), list()),
    `nine pKs, squared loss, ten folds` = list(
        measurements(2, 50), c("--model", "nine", "--loss", "squared", "--folds", "10",
                               "--seed", "7"),
        list(model = "nine", loss = "squared", folds = 10, seed = 7)),
    `ProForma with a fixed modification` = list(
        measurements(3, 40, proforma = TRUE), c("--proforma", "--fixed-mod", "Oxidation@M"),
        list(proforma = TRUE, fixed_mods = "Oxidation@M")),
    electrostatic = list(measurements(4, 60), c("--model", "electrostatic", "--folds", "2"),
                         list(model = "electrostatic", folds = 2))
)

run_fit <- function(rows, options) {
    table <- tempfile(fileext = ".tsv")
    writeLines(c("sequence\tpI", paste0(rows[[1]], "\t", sprintf("%.17g", rows[[2]]))), table)
    predictions <- tempfile(fileext = ".tsv")
    pk_file <- tempfile(fileext = ".pk")
    report <- system2(program("VELMORA_FIT"), shQuote(c("--format", "json", "--predictions",
                                                        predictions, "-o", pk_file, options,
                                                        table)),
                      stdout = TRUE, stderr = FALSE)
    # JSON has numbers, which jsonlite makes integers where they are whole.
    report <- jsonlite::fromJSON(paste(report, collapse = "\n"), simplifyVector = FALSE)
    list(report = rapply(report, as.double, classes = "integer", how = "replace"),
         predictions = utils::read.delim(predictions, colClasses = "character",
                                         check.names = FALSE),
         scale = read_scale(pk_file))
}

errors_of <- function(report) {
    list(rmse = report$rmse, mae = report$mae, max_error = report$max_error,
         within = report$within_0_5)
}

for (case in names(fit_cases)) {
    test_that(paste("the fit is velmora-fit's:", case), {
        skip_if_not_installed("jsonlite")
        rows <- fit_cases[[case]][[1]]
        run <- run_fit(rows, fit_cases[[case]][[2]])
        fitted <- run$report$fit
        result <- do.call(velmora_fit, c(rows, fit_cases[[case]][[3]]))
        expect_s3_class(result, "velmora_fit")
        expect_identical(result$start, fitted$start)
        expect_identical(result$training, errors_of(fitted$training))
        expect_identical(result$cross_validated, errors_of(fitted$cross_validated))
        expect_identical(result$training_rmse, fitted$training$rmse)
        expect_identical(result$cv_rmse, fitted$cross_validated$rmse)
        expect_identical(result$noise, fitted$noise)
        expect_identical(result$converged, fitted$converged)
        expect_identical(result$scale$name, "fitted")
        expect_identical(as.list(result$scale$pks[names(fitted$pk)]), fitted$pk)
        # The pK file's keys, the lengths of the rows used among them.
        expect_identical(result$scale$pks, run$scale$pks)
        expect_identical(result$scale$fitted_to, run$scale$fitted_to)
        scores <- run$report$scales
        expect_identical(result$scores$name, vapply(scores, function(s) s$name, ""))
        expect_identical(result$scores$rmse, vapply(scores, function(s) s$errors$rmse, 0))
        expect_identical(result$scores$within,
                         vapply(scores, function(s) s$errors$within_0_5, 0))
        frame <- result$predictions
        start <- paste0("pI_", result$start)
        expect_identical(names(frame), c("sequence", "measured", start, "pI_fitted", "pI_cv",
                                         "fold"))
        expect_identical(frame$sequence, run$predictions$sequence)
        for (column in c(start, "pI_fitted", "pI_cv")) {
            expect_identical(sprintf("%.6f", frame[[column]]), run$predictions[[column]],
                             label = column)
        }
        expect_identical(frame$fold, as.integer(run$predictions$fold))
        expect_output(print(result), "cross-validated RMSE")
    })
}

test_that("the fitted scale predicts its own pIs", {
    rows <- fit_cases$defaults[[1]]
    result <- velmora_fit(rows[[1]], rows[[2]])
    exact <- predict(result, rows[[1]], exact = TRUE)
    # The fit's own root finder and the library's agree to far below the reported digits.
    expect_lt(max(abs(exact - result$predictions$pI_fitted)), 1e-6)
    expect_identical(predict(result, "PEPTIDE"), pI("PEPTIDE", result$scale))
})

test_that("the fitted scale says what it was fitted to, and warns on longer records", {
    rows <- fit_cases$defaults[[1]]
    lengths <- nchar(rows[[1]])
    result <- velmora_fit(rows[[1]], rows[[2]], name = "lab")
    # The median of an even count is the lower middle one.
    expect_identical(result$scale$fitted_to[c("kind", "longest", "median")],
                     list(kind = "peptides", longest = max(lengths),
                          median = sort(lengths)[length(lengths) / 2]))
    expect_output(print(result), "Fitted to peptides: median")
    longer <- c(strrep("ACDEFGHIKLMNPQRSTVWY", 2), "PEPTIDEK", strrep("KDE", 20))
    note <- paste0("2 records are longer than ", max(lengths), " residues, the longest ",
                   "peptide lab was fitted to: pIs past that length are extrapolated ",
                   "(IPC2_protein is the scale fitted to proteins)")
    expect_warning(pI(longer, result$scale), note, fixed = TRUE, class = "velmora_long_records")
    got <- tryCatch(predict(result, longer), warning = function(w) w)
    expect_identical(conditionMessage(got), note)
    expect_identical(conditionCall(got)[[1]], quote(predict.velmora_fit))
    expect_no_warning(predict(result, rows[[1]]))
    expect_error(predict(result, longer, scale = "EMBOSS"), "unused argument")
})

test_that("rows that cannot be used are named, or skipped as velmora-fit skips them", {
    skip_if_not_installed("jsonlite")
    rows <- fit_cases$defaults[[1]]
    sequences <- append(rows[[1]], c("PEPT[Phospho]IDE", "", "ACDK"), after = 30)
    measured <- append(rows[[2]], c(4, 5, 17), after = 30)
    expect_error(velmora_fit(sequences, measured),
                 "row 31: the sequence 'PEPT\\[Phospho\\]IDE' holds .*2 more rows")
    warnings <- character()
    result <- withCallingHandlers(velmora_fit(sequences, measured, errors = "skip"),
                                  warning = function(w) {
                                      warnings <<- c(warnings, conditionMessage(w))
                                      invokeRestart("muffleWarning")
                                  })
    expect_match(warnings, "^row 3[123] skipped: ")
    expect_match(warnings[3], "the measured pI '17' is outside 0 to 14")
    expect_identical(result$skipped$row, 31:33)
    run <- run_fit(list(sequences, measured), character())
    expect_identical(run$report$skipped, 3)
    expect_identical(result$cv_rmse, run$report$fit$cross_validated$rmse)
    expect_false("31" %in% row.names(result$predictions))
    # A missing measurement is a row to skip too.
    expect_warning(gap <- velmora_fit(rows[[1]], c(NA, rows[[2]][-1]), errors = "skip"),
                   "row 1 skipped")
    kept <- velmora_fit(rows[[1]][-1], rows[[2]][-1])
    expect_identical(c(gap$training_rmse, gap$cv_rmse), c(kept$training_rmse, kept$cv_rmse))
})

test_that("too little to fit and bad arguments are refused", {
    rows <- fit_cases$defaults[[1]]
    s <- rows[[1]]
    m <- rows[[2]]
    expect_error(velmora_fit(s[1:19], m[1:19]), "19 usable rows; a fit needs at least 20")
    expect_error(velmora_fit(s, m[-1]), "60 sequences but 59 measured pIs")
    expect_error(velmora_fit(s, m, model = "ten"), "model is one of")
    expect_error(velmora_fit(s, m, map = FALSE), "needs model = \"electrostatic\"")
    expect_error(velmora_fit(s, m, folds = 1), "not 2 to 1000")
    expect_error(velmora_fit(s, m, name = "EMBOSS"), "name 'EMBOSS'")
    expect_error(velmora_fit(s, m, fixed_mods = "Oxidation@M"), "proforma = TRUE only")
    expect_error(velmora_fit(s, m, seed = -1), "seed is")
    expect_error(velmora_fit(s, as.character(m)), "measured are numbers")
    nine <- velmora_fit(s, m, model = "nine", loss = "squared")
    shouted <- velmora_fit(s, m, model = "NINE", loss = "Squared")
    expect_identical(shouted$cv_rmse, nine$cv_rmse)
})
