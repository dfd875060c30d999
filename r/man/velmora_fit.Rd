\name{velmora_fit}
\alias{velmora_fit}
\alias{print.velmora_fit}
\alias{predict.velmora_fit}
\title{A pK scale calibrated to measured isoelectric points}
\description{
The fit of velmora-fit: every built-in scale scored on the measurements, a
model fitted from the best and cross-validated; its figures are velmora-fit's
report on a table of the same rows.
}
\usage{
velmora_fit(seq, measured, model = c("terminal", "nine", "electrostatic"),
            folds = 5L, loss = c("huber", "squared"), seed = 1,
            proforma = FALSE, fixed_mods = character(), name = "fitted",
            errors = c("error", "skip"), map = TRUE)
\method{print}{velmora_fit}(x, ...)
\method{predict}{velmora_fit}(object, newseq, exact = FALSE, threads = 1L, ...)
}
\arguments{
\item{seq}{the peptides, as for \code{\link{pI}}: one-letter sequences, or
  ProForma with \code{proforma = TRUE}.}
\item{measured}{their measured pIs, 0 to 14, as many.}
\item{model}{\code{"terminal"} (the nine group pKs and per-residue terminal
  pKs), \code{"nine"}, or \code{"electrostatic"} (the terminal model's pKs,
  each group's pH shifted by the charges of the groups up to 8 residues away,
  and a map of the lab's pH scale); in any case.}
\item{folds}{cross-validation folds, 2 to 1000; \code{seed} draws the rows'
  folds.}
\item{loss}{\code{"huber"} or \code{"squared"}.}
\item{seed}{a whole number.}
\item{proforma, fixed_mods}{as for \code{\link{pI}}; \code{fixed_mods} need
  \code{proforma}.}
\item{name}{the fitted scale's name.}
\item{errors}{\code{"error"}: a row that cannot be used is an error naming it;
  \code{"skip"}: it is left out with a warning, as velmora-fit skips it.}
\item{map}{with the electrostatic model, \code{FALSE} fits no pH-scale map.}
\item{x, object}{a fit.}
\item{newseq}{sequences to predict; without them, the fitted pIs of the rows.}
\item{exact}{the true root instead of the ten-step search's value.}
\item{threads}{as for \code{\link{pI}}.}
\item{...}{for \code{predict}, passed to \code{\link{pI}}.}
}
\value{A \code{velmora_fit}: \code{scale} (the fitted scale), \code{start}
  (the built-in scale the fit started from), \code{training_rmse},
  \code{cv_rmse}, \code{training} and \code{cross_validated} (lists of
  \code{rmse}, \code{mae}, \code{max_error} and \code{within}, the share within
  0.5), \code{scores} (each built-in scale's errors, best first),
  \code{predictions} (a row per row used: sequence, measured, the start
  scale's, fitted and cross-validated pIs and fold), \code{noise},
  \code{penalty}, \code{converged} and \code{skipped} (row and reason).}
\examples{
set.seed(1)
peptides <- replicate(40, paste(sample(strsplit("ACDEFGHIKLMNPQRSTVWY", "")[[1]],
                                       12, replace = TRUE), collapse = ""))
measured <- pI(peptides, "Bjellqvist", exact = TRUE) + rnorm(40, 0, 0.05)
fit <- velmora_fit(peptides, measured, model = "nine")
fit
predict(fit, "PEPTIDEK")
}
