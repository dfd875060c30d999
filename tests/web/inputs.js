// SPDX-License-Identifier: Apache-2.0
// Inputs for the browser tests, made from a seed: the same text for the same seed. They mix
// what the reader has to get right: lower case, letters that are not residues, line ends of
// every kind, records without residues and text before the first header.
'use strict';

function random(seed) {
  let state = seed >>> 0 || 1;
  return () => {
    // xorshift32: plenty for test data.
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state / 4294967296;
  };
}

const kResidues = 'ACDEFGHIKLMNPQRSTVWYACDEGKLRSTV';
const kOdd = 'XBZUOJ*-. 1';
const kLineEnds = ['\n', '\r\n', '\r'];

function pick(next, text) {
  return text[Math.floor(next() * text.length)];
}

function sequence(next, length) {
  let s = '';
  for (let i = 0; i < length; ++i) {
    const r = next();
    const c = r < 0.04 ? pick(next, kOdd) : pick(next, kResidues);
    s += r > 0.97 ? c.toLowerCase() : c;
  }
  return s;
}

// A FASTA text of about `records` entries.
function fasta(seed, records) {
  const next = random(seed);
  const end = kLineEnds[seed % 3];
  let text = next() < 0.5 ? sequence(next, 12) + end : '';
  for (let i = 0; i < records; ++i) {
    text += '>sp|P' + (10000 + i) + '|TEST_' + i + ' protein ' + i + end;
    const length = next() < 0.08 ? 0 : 1 + Math.floor(next() * 400);
    const body = sequence(next, length);
    for (let at = 0; at < body.length; at += 60)
      text += body.slice(at, at + 60) + end;
    if (next() < 0.1)
      text += end;
  }
  return text;
}

// A peptide list: one per line, some lines with more words, some blank.
function peptides(seed, count) {
  const next = random(seed);
  let text = '';
  for (let i = 0; i < count; ++i) {
    text += sequence(next, 4 + Math.floor(next() * 30)).replace(/[ .]/g, 'G');
    if (next() < 0.2)
      text += '\tcharge ' + (1 + Math.floor(next() * 4));
    text += kLineEnds[i % 3];
    if (next() < 0.05)
      text += '\n';
  }
  return text;
}

// Where each modification may sit, so that most generated peptides are valid; a few are put
// anywhere, for the messages of the ones that are not.
const kModifications = [
  ['[Phospho]', 'STY'], ['[UNIMOD:21]', 'STY'], ['[Oxidation]', 'MWP'], ['[Acetyl]', 'K'],
  ['[Deamidated]', 'NQR'], ['[Carbamidomethyl]', 'C'], ['[Methyl]', 'KRDE'],
  ['[+15.995]', 'ACDEFGHIKLMNPQRSTVWY'], ['[-1.5]', 'ACDEFGHIKLMNPQRSTVWY'],
];

// ProForma peptides, one per line: modified residues and termini, a few fixed-modification
// prefixes.
function proforma(seed, count) {
  const next = random(seed);
  const lines = [];
  for (let i = 0; i < count; ++i) {
    let peptide = '';
    const length = 4 + Math.floor(next() * 20);
    for (let j = 0; j < length; ++j) {
      const residue = pick(next, 'ACDEGHKMNQRSTWY');
      peptide += residue;
      const [name, sites] = kModifications[Math.floor(next() * kModifications.length)];
      if (next() < 0.2 && (sites.includes(residue) || next() < 0.03))
        peptide += name;
    }
    if (next() < 0.2)
      peptide = '[Acetyl]-' + peptide;
    if (next() < 0.15)
      peptide += '-[Amidated]';
    if (next() < 0.1)
      peptide = '<[Carbamidomethyl]@C>' + peptide;
    lines.push(peptide);
  }
  return lines.join('\n') + '\n';
}

module.exports = {fasta, peptides, proforma};
