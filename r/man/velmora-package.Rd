\name{velmora-package}
\alias{velmora-package}
\alias{velmora}
\docType{package}
\title{Isoelectric point, charge and mass of peptides and proteins}
\description{
The figures of the Velmora programs in R, made by the same compiled engine:
\code{\link{pI}}, \code{\link{charge}}, \code{\link{mass}} and
\code{\link{residues}} of character vectors, factors or Biostrings'
\code{AAStringSet}s; \code{\link{velmora_table}} for FASTA files, plain or
gzip; \code{\link{velmora_fit}} to calibrate a pK scale to measured pIs;
\code{\link{scales}}, \code{\link{read_scale}} and \code{\link{scale_from_pks}}
for the pK scales.

Long calls run on as many threads as asked (\code{threads = 0} for every core)
and stop at an interrupt (Ctrl+C) within a fraction of a second.
}
\examples{
pI("ACDEFGHIKLMNPQRSTVWY")
}
