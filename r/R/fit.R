# SPDX-License-Identifier: Apache-2.0
# velmora_fit(): a pK scale calibrated to measured pIs by velmora-fit's code (src/fit.cpp).

velmora_fit <- function(seq, measured, model = c("terminal", "nine", "electrostatic"),
                        folds = 5L, loss = c("huber", "squared"), seed = 1, proforma = FALSE,
                        fixed_mods = character(), name = "fitted",
                        errors = c("error", "skip"), map = TRUE) {
    texts <- sequence_texts(seq)
    if (!is.numeric(measured) && !all(is.na(measured))) {
        stop("measured are numbers, one per sequence", call. = FALSE)
    }
    measured <- as.double(measured)
    if (length(texts) != length(measured)) {
        stop(length(texts), " sequences but ", length(measured), " measured pIs",
             call. = FALSE)
    }
    one_of <- function(value, choices, what) {
        if (!is.character(value) || length(value) < 1L || is.na(value[1]) ||
            !tolower(value[1]) %in% choices) {
            stop(what, " is one of ", paste0("\"", choices, "\"", collapse = ", "),
                 call. = FALSE)
        }
        tolower(value[1])
    }
    model <- one_of(model, c("terminal", "nine", "electrostatic"), "model")
    loss <- one_of(loss, c("huber", "squared"), "loss")
    errors <- one_of(errors, c("error", "skip"), "errors")
    if (!is.numeric(folds) || length(folds) != 1L || is.na(folds) ||
        folds != trunc(folds)) {
        stop("folds is a whole number from 2 to 1000", call. = FALSE)
    }
    if (!is.numeric(seed) || length(seed) != 1L || is.na(seed) || seed != trunc(seed) ||
        seed < 0 || seed > 2^53) {
        stop("seed is a whole number from 0 to 2^53", call. = FALSE)
    }
    if (!is.character(name) || length(name) != 1L || is.na(name)) {
        stop("name is one word", call. = FALSE)
    }
    raw <- .Call(velmora_fit_run, unname(texts), measured, model, loss, as.double(folds),
                 as.double(seed), check_flag(proforma, "proforma"), check_fixed(fixed_mods),
                 enc2utf8(name), errors == "skip", check_flag(map, "map"))
    skipped <- data.frame(row = raw$skipped_rows, reason = raw$skipped_reasons,
                          stringsAsFactors = FALSE)
    if (is.null(raw$scale)) {
        first <- skipped$row[1]
        more <- nrow(skipped) - 1L
        stop("row ", first, if (!is.null(names(texts))) paste0(" (", names(texts)[first], ")"),
             ": ", skipped$reason[1],
             if (more > 0L) paste0(" (", more, " more rows cannot be used)"),
             "; errors = \"skip\" leaves such rows out", call. = FALSE)
    }
    for (k in utils::head(seq_len(nrow(skipped)), shown_messages)) {
        warning("row ", skipped$row[k], " skipped: ", skipped$reason[k], call. = FALSE)
    }
    if (nrow(skipped) > shown_messages) {
        warning("and ", nrow(skipped) - shown_messages, " more rows skipped (the result's ",
                "$skipped lists them all)", call. = FALSE)
    }
    error_list <- function(e) list(rmse = e[[1]], mae = e[[2]], max_error = e[[3]],
                                   within = e[[4]])
    predictions <- data.frame(sequence = raw$sequences, measured = raw$measured,
                              start = raw$start_predictions, fitted = raw$training_predictions,
                              cv = raw$cv_predictions, fold = raw$fold,
                              stringsAsFactors = FALSE)
    names(predictions)[3:5] <- c(paste0("pI_", raw$start), "pI_fitted", "pI_cv")
    row.names(predictions) <- if (is.null(names(texts))) raw$rows else
        make.unique(names(texts)[raw$rows])
    structure(list(scale = new_scale(raw$scale), start = raw$start,
                   training_rmse = raw$training[[1]], cv_rmse = raw$cross_validated[[1]],
                   training = error_list(raw$training),
                   cross_validated = error_list(raw$cross_validated),
                   scores = data.frame(name = raw$score_names, rmse = raw$score_rmse,
                                       mae = raw$score_mae, max_error = raw$score_max_error,
                                       within = raw$score_within, stringsAsFactors = FALSE),
                   predictions = predictions, noise = raw$noise, penalty = raw$penalty,
                   converged = raw$converged, model = model, skipped = skipped,
                   proforma = proforma, fixed_mods = check_fixed(fixed_mods)),
              class = "velmora_fit")
}

print.velmora_fit <- function(x, ...) {
    cat("<velmora fit '", x$scale$name, "': the ", x$model, " model from ", x$start, ", ",
        nrow(x$predictions), " rows", if (nrow(x$skipped) > 0L)
            paste0(" (", nrow(x$skipped), " skipped)"), ">\n", sep = "")
    cat(sprintf("training RMSE %.4f, cross-validated RMSE %.4f%s\n", x$training_rmse,
                x$cv_rmse, if (isTRUE(x$converged)) "" else " (some fits did not converge)"))
    best <- utils::head(x$scores, 3L)
    cat("best built-in scales: ",
        paste(sprintf("%s %.4f", best$name, best$rmse), collapse = ", "), "\n", sep = "")
    print(x$scale, ...)
    invisible(x)
}

predict.velmora_fit <- function(object, newseq, exact = FALSE, threads = 1L, ...) {
    if (missing(newseq)) {
        return(stats::setNames(object$predictions$pI_fitted, row.names(object$predictions)))
    }
    # What ... may hold of pI()'s arguments; any other is an error, as pI() would give.
    rest <- function(errors = c("error", "na")) errors
    pI_of(newseq, object$scale, exact, object$proforma, object$fixed_mods, threads,
          rest(...), sys.call())
}
