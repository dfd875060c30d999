\name{velmora_table}
\alias{velmora_table}
\title{velmora-cli's table of FASTA files}
\description{
The table velmora-cli writes for the same files and options, as a data frame
of the figures at full precision, made by the same reader and on as many
threads.
}
\usage{
velmora_table(path, scales = "EMBOSS", input = c("fasta", "lines"),
              proforma = FALSE, fixed_mods = character(), mono = FALSE,
              exact = FALSE, charge_at = numeric(), threads = 0L)
}
\arguments{
\item{path}{a FASTA file, plain or gzip, or several, read one after another;
  \code{"-"} is standard input.}
\item{scales}{the scales of the pI columns: names (\code{"all"} for every
  built-in scale) or scales, or a list of them.}
\item{input}{\code{"fasta"}, or \code{"lines"}: a record per line, its first
  word the sequence and the id.}
\item{proforma, fixed_mods, mono, exact, charge_at}{as velmora-cli's
  \code{--proforma}, \code{--fixed-mod}, \code{--mono}, \code{--exact} and
  \code{--charge-at} (pHs).}
\item{threads}{threads to read and compute on, up to 1024; 0 (the default)
  for every core.}
}
\value{A data frame with velmora-cli's columns in its order: \code{id}
  (character), \code{residues} and \code{skipped} (integer), \code{mass}, then
  \code{mono_mass}, \code{pI_<scale>} and \code{charge_pH<pH>_<scale>}
  (double), \code{NA} where velmora-cli writes NA. A file that cannot be read
  is an error in velmora-cli's words, naming the file and the record; each
  record without figures gives a warning with its message. A scale fitted to
  peptides gives one warning (class \code{velmora_long_records}) for the
  records longer than it saw, velmora-cli's note.}
\examples{
path <- tempfile(fileext = ".fasta")
writeLines(c(">one", "PEPTIDE", ">two", "ACDEFGHIKLMNPQRSTVWY"), path)
velmora_table(path, scales = c("EMBOSS", "Bjellqvist"), charge_at = 7.4)
}
