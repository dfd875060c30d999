\name{charge}
\alias{charge}
\title{Net charge at a pH}
\description{
The net charge of each sequence at each pH: velmora-cli's
\code{--charge-at} columns.
}
\usage{
charge(seq, pH = 7, scale = "EMBOSS", proforma = FALSE,
       fixed_mods = character(), threads = 1L, errors = c("error", "na"))
}
\arguments{
\item{seq, scale, proforma, fixed_mods, threads, errors}{as for \code{\link{pI}}.}
\item{pH}{one or more pHs from 0 to 14.}
}
\value{For one pH a double vector with the names of \code{seq}; for several a
  matrix with a row per sequence and a column per pH, named \code{pH7.4} and
  so on as velmora-cli names its columns. A sequence without residues gives
  \code{NA} with a warning. A scale fitted to peptides warns once of the
  longer sequences, as \code{\link{pI}} does.}
\examples{
charge("KKKK")
charge(c(a = "KKKK", b = "DDEE"), pH = c(3, 7.4, 11))
}
