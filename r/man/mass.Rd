\name{mass}
\alias{mass}
\title{Mass}
\description{
The mass of each sequence in daltons: average (velmora-cli's mass column) or
monoisotopic (its mono_mass column), modifications included.
}
\usage{
mass(seq, monoisotopic = FALSE, proforma = FALSE, fixed_mods = character(),
     threads = 1L, errors = c("error", "na"))
}
\arguments{
\item{seq, proforma, fixed_mods, threads, errors}{as for \code{\link{pI}}.}
\item{monoisotopic}{the monoisotopic mass instead of the average one.}
}
\value{A double vector with the names of \code{seq}; a sequence without
  residues gives \code{NA} with a warning.}
\examples{
mass("PEPTIDE")
mass("PEPT[Phospho]IDE", monoisotopic = TRUE, proforma = TRUE)
}
