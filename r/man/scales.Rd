\name{scales}
\alias{scales}
\alias{read_scale}
\alias{scale_from_pks}
\alias{print.velmora_scale}
\title{pK scales}
\description{
\code{scales()} is the table of built-in scales (velmora-cli
\code{--list-sets}). \code{read_scale} reads a pK file, the format of
velmora-cli \code{--pk-file}; \code{scale_from_pks} makes a scale of numbers.
Every function that takes \code{scale} takes such a scale or a built-in one's
name.
}
\usage{
scales()
read_scale(path)
scale_from_pks(name, pks)
\method{print}{velmora_scale}(x, ...)
}
\arguments{
\item{path}{a pK file: \code{# comments} and \code{key value} lines:
  \code{name}, the nine group pKs \code{c_term asp glu cys tyr his n_term lys
  arg}, per-residue terminal pKs \code{n_term.X} and \code{c_term.X}, and the
  electrostatic model's \code{coupling.D} and \code{map.PH}; a fitted scale
  may say what it was fitted to by \code{fitted.longest} and
  \code{fitted.median}, the longest and median length in residues of the
  sequences of its fit (whole numbers, both or neither).}
\item{name}{the scale's name, one word.}
\item{pks}{a named numeric vector (or list) of the pK file's keys, such as a
  scale's \code{pks}.}
\item{x}{a scale.}
\item{...}{passed to \code{print} for the pKs.}
}
\value{\code{scales()}: a data frame with the name, the nine group pKs, the
  terminal rules (\code{"n_term.A=7.59, ..."}, empty for none) and whether the
  scale has the electrostatic model's couplings, and what it was fitted to:
  \code{fitted_to} (\code{"peptides"}, \code{"proteins"} or
  \code{"published table"}), \code{fitted_longest} and \code{fitted_median}
  (the lengths of the fit's sequences in residues, \code{NA} where not known).
  The others: a scale, a list of \code{name}, \code{pks} (every key of its pK
  file), \code{builtin}, \code{text} (its pK file), which reads back to the
  very same pKs, and \code{fitted_to}: a list of \code{kind} (as above, or
  \code{"not stated"}), \code{longest}, \code{median} and \code{text}, the
  sentence the print gives. A scale fitted to peptides of a known longest
  length (\code{Velmora}, \code{IPC2_peptide}, a \code{\link{velmora_fit}}
  to peptides) makes \code{\link{pI}}, \code{\link{charge}} and
  \code{\link{velmora_table}} warn once when records are longer.}
\examples{
head(scales())
pks <- scales()[1, 2:10]
mine <- scale_from_pks("my_emboss", c(unlist(pks[1, ]), n_term.P = 8.36))
mine
pI("PEPTIDE", mine)
path <- tempfile(fileext = ".pk")
writeLines(mine$text, path, sep = "")
read_scale(path)$pks
scales()[, c("name", "fitted_to", "fitted_longest")]
}
