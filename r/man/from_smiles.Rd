\name{from_smiles}
\alias{from_smiles}
\title{Structures (SMILES) as velmora-cli --input smiles gives them}
\description{
The columns velmora-cli writes for structures, as a data frame of the
figures at full precision, made by the same library: RDKit reads each SMILES,
a table of SMARTS rules finds its ionisable groups (a peptide's residues take
the scale's pKs, so a peptide written as SMILES has its sequence's pI), and
the engine of the sequences gives the pI and charges. A scale with couplings
(Velmora) gives a structure its plain model.
}
\usage{
from_smiles(smiles, scales = "EMBOSS", names = NULL, mono = FALSE,
            exact = FALSE, charge_at = numeric(), groups = FALSE,
            group_files = character(), threads = 1L,
            errors = c("stop", "na"))
}
\arguments{
\item{smiles}{a character vector, one SMILES each.}
\item{scales}{the scales of the pI columns: names (\code{"all"} for every
  built-in scale) or scales, or a list of them.}
\item{names}{the records' names, as long as \code{smiles}; else (and where
  empty) the SMILES name them.}
\item{mono, exact, charge_at}{as velmora-cli's \code{--mono}, \code{--exact}
  and \code{--charge-at} (pHs).}
\item{groups}{a column per scale listing the groups found, name and pK, in
  atom order, as \code{--groups}.}
\item{group_files}{files of rules, as \code{--group-file}, read in order.}
\item{threads}{threads to compute on, up to 1024; 0 for every core.}
\item{errors}{\code{"stop"}: a SMILES RDKit refuses is an error naming the
  element and RDKit's reason; \code{"na"}: its figures are NA, with a
  warning.}
}
\value{A data frame with velmora-cli's columns in its order: \code{id}
  (character), \code{atoms} (integer, heavy atoms), \code{mass} (IUPAC atomic
  weights), then \code{mono_mass}, \code{pI_<scale>},
  \code{charge_pH<pH>_<scale>} (double) and \code{groups_<scale>}
  (character). A structure without an ionisable group, or whose charge keeps
  one sign, has an NA pI and gives a warning. A group file that cannot be read
  or has a bad line is an error naming the file and line.}
\examples{
# An error on a build without RDKit.
try(from_smiles("CC(C)C[C@H](NC(=O)[C@@H](N)CCCCN)C(=O)O", names = "KL",
                groups = TRUE))
}
