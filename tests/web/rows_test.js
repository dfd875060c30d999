// SPDX-License-Identifier: Apache-2.0
// The page's rows are velmora-cli's: the three downloads, the messages and the table, for
// generated FASTA texts, peptide lists and ProForma under several scale sets and options.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {test} = require('node:test');
const h = require('./harness');
const inputs = require('./inputs');

const session = require('./session').start({scratch: 'rows'});
const {cli, scratch} = session;

const kCases = [
  {name: 'FASTA, one scale', text: inputs.fasta(1, 40), options: {sets: ['EMBOSS']}},
  {name: 'FASTA, four scales', text: inputs.fasta(2, 60),
   options: {sets: ['EMBOSS', 'Solomon', 'Rodwell', 'IPC2_protein']}},
  {name: 'FASTA, exact, scales with terminal rules', text: inputs.fasta(3, 50),
   options: {exact: true, sets: ['DTASelect', 'Bjellqvist', 'Dawson']}},
  {name: 'FASTA, monoisotopic', text: inputs.fasta(4, 30), options: {mono: true, sets: ['Lehninger']}},
  {name: 'peptide list, every scale', text: inputs.peptides(5, 200),
   options: {input: 'lines', sets: 'all'}},
  {name: 'peptide list, exact and monoisotopic', text: inputs.peptides(6, 300),
   options: {input: 'lines', exact: true, mono: true, sets: ['IPC2_peptide', 'Grimsley']}},
  {name: 'ProForma list, monoisotopic', text: inputs.proforma(7, 300),
   options: {input: 'lines', proforma: true, mono: true, sets: ['EMBOSS', 'IPC2_peptide']}},
  {name: 'ProForma list, exact and monoisotopic', text: inputs.proforma(8, 200),
   options: {input: 'lines', proforma: true, exact: true, mono: true, sets: ['Solomon', 'Toseland']}},
  {name: 'FASTA, net charge at three pHs under a plain and a coupled scale', text: inputs.fasta(41, 40),
   options: {chargeAt: ['7.4', '0', '14'], sets: ['EMBOSS', 'Velmora']}},
  {name: 'peptide list, fixed modifications, monoisotopic, charge at pH 7', text: inputs.peptides(42, 200),
   options: {input: 'lines', mono: true, fixedMods: ['Carbamidomethyl@C', 'Oxidation@M'],
             chargeAt: ['7'], sets: ['IPC2_peptide', 'Velmora']}},
  {name: 'ProForma list under a fixed modification', text: inputs.proforma(43, 200),
   options: {input: 'lines', proforma: true, fixedMods: ['Carbamidomethyl@C'], sets: ['EMBOSS']}},
  {name: 'FASTA, exact to 7 decimals', text: inputs.fasta(44, 30),
   options: {exact: true, decimals: 7, chargeAt: ['5.5'], sets: ['Solomon', 'Velmora']}},
  {name: 'ProForma FASTA', text: '>a one\n' + inputs.proforma(9, 3).replace(/\n/g, '') +
                                 '\n>b two\nPEPS[Phospho]T\nIDEK\n>c\n[Acetyl]-AKPD\n',
   options: {proforma: true, sets: ['EMBOSS', 'Wikipedia']}},
];

for (const c of kCases) {
  test(c.name, async () => {
    // The text area plays a file named "sequences".
    fs.writeFileSync(path.join(scratch, 'sequences'), c.text);
    const args = h.cliArgs(c.options);
    const tsv = h.runCli(cli, [...args, 'sequences'], {cwd: scratch});
    const csv = h.runCli(cli, [...args, '-f', 'csv', 'sequences'], {cwd: scratch});
    const json = h.runCli(cli, [...args, '-f', 'json', 'sequences'], {cwd: scratch});

    await h.calculateText(session.page, c.text, c.options);
    const got = await h.results(session.page);
    assert.equal(got.tsv, tsv.stdout);
    assert.equal(got.csv, csv.stdout);
    assert.equal(got.json, json.stdout);
    assert.equal(got.messages, tsv.messages.join('\n'));
    assert.equal(got.state, 'done');
    const lines = tsv.stdout.split('\n').slice(0, -1);
    assert.deepEqual(got.header, lines[0].split('\t'));
    // The table shows the first 200 rows.
    assert.deepEqual(got.rows, lines.slice(1, 201).map((line) => line.split('\t')));
    assert.deepEqual(session.page.errors, []);
  });
}
