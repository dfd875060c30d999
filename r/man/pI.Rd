\name{pI}
\alias{pI}
\title{Isoelectric point}
\description{
The isoelectric point of each sequence: velmora-cli's pI column for the same
sequence, scale and options, as the double the program rounds when it prints it
(to six significant digits; nine decimals with \code{exact}).
}
\usage{
pI(seq, scale = "EMBOSS", exact = FALSE, proforma = FALSE,
   fixed_mods = character(), threads = 1L, errors = c("error", "na"))
}
\arguments{
\item{seq}{a character vector, a factor, or a Biostrings \code{AAStringSet} or
  \code{AAString}. Each element is read as velmora-cli reads the sequence lines
  of a FASTA record: upper-case residue letters count, anything else is
  skipped (with \code{proforma}, the notation decides).}
\item{scale}{a built-in scale's name, in any case (see \code{\link{scales}}), or
  a scale of \code{\link{read_scale}} or \code{\link{scale_from_pks}}.}
\item{exact}{the true root of the charge instead of the ten-step search's value
  (velmora-cli's \code{--exact}).}
\item{proforma}{read the sequences as ProForma: modifications such as
  \code{PEPT[Phospho]IDE} (see \code{\link{modifications}}).}
\item{fixed_mods}{modifications on every residue of a kind, as
  \code{--fixed-mod} takes them: \code{"Carbamidomethyl@C"}.}
\item{threads}{threads to compute on, up to 1024; 0 for every core.}
\item{errors}{\code{"error"}: an element that cannot be read (no valid
  ProForma, a FASTA header in it, bytes of no encoding) is an error naming it
  and the column at fault; \code{"na"}: it gives \code{NA}.}
}
\value{A double vector with the names of \code{seq}. \code{NA} gives
  \code{NA}; a sequence without residues gives \code{NA} with a warning naming
  it, and so does a modified chain whose charge never changes sign. A scale
  fitted to peptides (\code{Velmora}, \code{IPC2_peptide}, a lab's with
  \code{fitted.longest}) gives one warning of class
  \code{velmora_long_records} for the sequences longer than the longest it was
  fitted to, in velmora-cli's words: their pIs are extrapolated, and
  \code{IPC2_protein} is the scale fitted to proteins. The figures are the
  same with or without it.}
\seealso{\code{\link{charge}}, \code{\link{velmora_table}}}
\examples{
pI("ACDEFGHIKLMNPQRSTVWY")
pI(c(first = "PEPTIDE", second = "KKKK"), scale = "Bjellqvist")
pI("PEPT[Phospho]IDE", proforma = TRUE, exact = TRUE)
pI(c("PEPTIDE", "PEP[Nonsense]TIDE"), proforma = TRUE, errors = "na")
}
