# SPDX-License-Identifier: Apache-2.0
# from_smiles(): structures as velmora-cli --input smiles gives them.

kl <- "CC(C)C[C@H](NC(=O)[C@@H](N)CCCCN)C(=O)O"

# A build without RDKit has from_smiles() say so, and nothing else here applies.
built <- tryCatch({
    suppressWarnings(from_smiles("C"))
    TRUE
}, error = function(e) !grepl("built without RDKit", conditionMessage(e)))
if (!built) {
    skip("built without RDKit")
}

test_that("a peptide as SMILES has its sequence's pI under each scale", {
    peptides <- c(KL = kl,
                  GDE = "NCC(=O)N[C@@H](CC(=O)O)C(=O)N[C@@H](CCC(=O)O)C(=O)O",
                  CHY = "N[C@@H](CS)C(=O)N[C@@H](Cc1c[nH]cn1)C(=O)N[C@@H](Cc1ccc(O)cc1)C(=O)O")
    for (scale in c("EMBOSS", "Bjellqvist", "IPC2_peptide")) {
        got <- from_smiles(unname(peptides), scale, names = names(peptides))
        expect_equal(got$id, names(peptides))
        expect_identical(got[[paste0("pI_", scale)]], pI(names(peptides), scale))
        exact <- from_smiles(unname(peptides), scale, exact = TRUE)
        expect_identical(exact[[paste0("pI_", scale)]], pI(names(peptides), scale, exact = TRUE))
    }
})

test_that("every figure is velmora-cli's", {
    lines <- c(paste0(kl, "\tKL"), "CC(=O)O\tacetic acid", "C[N+](C)(C)CCOP(=O)(O)O",
               "c1ccccc1")
    input <- tempfile()
    on.exit(unlink(input))
    writeLines(lines, input)
    cli <- run_cli(c("--input", "smiles", "-s", "EMBOSS", "-s", "Lehninger", "--mono",
                     "--charge-at", "7.4", "--groups", "--exact", "--decimals", "9", input))
    got <- suppressWarnings(from_smiles(sub("\t.*", "", lines), c("EMBOSS", "Lehninger"),
                                        names = c("KL", "acetic acid", "", ""), mono = TRUE,
                                        charge_at = 7.4, groups = TRUE, exact = TRUE))
    expect_equal(names(got), names(cli))
    expect_equal(got$id, cli$id)
    expect_equal(as.character(got$atoms), cli$atoms)
    expect_equal(sprintf("%.6g", got$mass), cli$mass)
    expect_equal(sprintf("%.5f", got$mono_mass), cli$mono_mass)
    for (scale in c("EMBOSS", "Lehninger")) {
        p <- got[[paste0("pI_", scale)]]
        expect_equal(ifelse(is.na(p), "NA", sprintf("%.9f", p)), cli[[paste0("pI_", scale)]])
        expect_equal(sprintf("%.6g", got[[paste0("charge_pH7.4_", scale)]]),
                     cli[[paste0("charge_pH7.4_", scale)]])
        # strsplit() drops a last empty field: benzene's empty list of groups.
        listed <- cli[[paste0("groups_", scale)]]
        expect_equal(got[[paste0("groups_", scale)]], ifelse(is.na(listed), "", listed))
    }
})

test_that("a SMILES RDKit refuses stops, or gives NA with a warning", {
    expect_error(from_smiles(c("CCO", "C1CC(")),
                 "element 2 of smiles, 'C1CC\\(', is not a structure RDKit reads: SMILES Parse")
    # Acetic acid's charge keeps one sign: its note comes too.
    expect_warning(expect_warning(got <- from_smiles(c("CN(C)(C)(C)C", "CC(=O)O"),
                                                     errors = "na"), "valence"), "one sign")
    expect_true(is.na(got$mass[1]))
    expect_equal(got$mass[2], 60.052, tolerance = 1e-5)
})

test_that("group files add rules, and a bad one names its line", {
    own <- tempfile(fileext = ".tsv")
    bad <- tempfile(fileext = ".tsv")
    on.exit(unlink(c(own, bad)))
    writeLines("carboxylic acid\t[CX3:1](=O)[OX2H1,OX1-]\tacid\t5.0\t-\tlab", own)
    expect_warning(got <- from_smiles("CC(=O)O", charge_at = 5, group_files = own), "one sign")
    expect_equal(got$charge_pH5_EMBOSS, -0.5)
    writeLines(c("# ours", "lab\t[N:1\tbase\t9\t-\tlab"), bad)
    expect_error(from_smiles("CCN", group_files = bad), "line 2: bad SMARTS")
})
