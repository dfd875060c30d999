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
  electrostatic model's \code{coupling.D} and \code{map.PH}.}
\item{name}{the scale's name, one word.}
\item{pks}{a named numeric vector (or list) of the pK file's keys, such as a
  scale's \code{pks}.}
\item{x}{a scale.}
\item{...}{passed to \code{print} for the pKs.}
}
\value{\code{scales()}: a data frame with the name, the nine group pKs, the
  terminal rules (\code{"n_term.A=7.59, ..."}, empty for none) and whether the
  scale has the electrostatic model's couplings. The others: a scale, a list
  of \code{name}, \code{pks} (every key of its pK file), \code{builtin} and
  \code{text} (its pK file), which reads back to the very same pKs.}
\examples{
head(scales())
pks <- scales()[1, 2:10]
mine <- scale_from_pks("my_emboss", c(unlist(pks[1, ]), n_term.P = 8.36))
mine
pI("PEPTIDE", mine)
path <- tempfile(fileext = ".pk")
writeLines(mine$text, path, sep = "")
read_scale(path)$pks
}
