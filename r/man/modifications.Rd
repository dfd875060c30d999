\name{modifications}
\alias{modifications}
\title{The modifications known}
\description{
The modifications that \code{proforma = TRUE} and \code{fixed_mods} know, as
velmora-cli \code{--help} lists them: a line per modification and site, with
its name, Unimod number, site, average and monoisotopic mass shifts and what it
does to the charge.
}
\usage{modifications()}
\value{One character string of lines.}
\examples{
cat(modifications())
}
