\name{residues}
\alias{residues}
\title{Residue count}
\description{The residues counted in each sequence: velmora-cli's residues column.}
\usage{
residues(seq, proforma = FALSE, threads = 1L, errors = c("error", "na"))
}
\arguments{
\item{seq, proforma, threads, errors}{as for \code{\link{pI}}.}
}
\value{An integer vector with the names of \code{seq}; 0 for a sequence without
  residues, \code{NA} for \code{NA}.}
\examples{
residues(c("PEPT IDE", "xyz", NA))
}
