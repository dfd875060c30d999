// SPDX-License-Identifier: Apache-2.0
// A run that computes a scale fitted to peptides for records longer than it saw gives one note
// at the end of #messages, velmora-cli's, with the count for the whole input: from the text
// area, a file, gzip, or a large file whose parts several engines read. A run with no such
// record, or no such scale, gives none.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const {test} = require('node:test');
const h = require('./harness');
const inputs = require('./inputs');

const session = require('./session').start({scratch: 'notes'});
const {cli, scratch} = session;

// A lab's scale that says it was fitted to peptides of up to 40 residues.
const kLabScale = 'name lab\nc_term 3.1\nasp 3.9\nglu 4.1\ncys 8.5\ntyr 10.1\nhis 6.5\n' +
                  'n_term 8.6\nlys 10.8\narg 12.5\nfitted.longest 40\nfitted.median 11\n';

// From 16 MB on a plain file is read in parts. Long headers make the size, so that the
// records are few and quick under the site model; their lengths, 20 to 150, put long ones in
// every part.
function largeFile() {
  const description = ' description'.repeat(350);
  const next = inputs.peptides(41, 4000).split(/\r\n|\r|\n/).filter((line) => line !== '');
  let text = '';
  for (let i = 0; i < 4000; ++i) {
    const body = (next[i].replace(/[^A-Za-z]/g, '') + 'ACDEFGHIKLMNPQRSTVWY'.repeat(8))
                   .slice(0, 20 + (i * 37) % 131);
    text += '>large_' + i + description + '\n' + body + '\n';
  }
  return text;
}

// A proteome with a zero byte past the middle: the rows end there, and so does the count.
function faulted() {
  const text = inputs.fasta(43, 300);
  const at = text.indexOf('>', Math.floor(text.length * 0.6)) + 3;
  return text.slice(0, at) + '\0' + text.slice(at);
}

const proteome = inputs.fasta(42, 300);
// The length's edges, and texts longer or shorter than their residues, as the packages' tests
// have them: the same count as velmora-cli's, plain and ProForma.
const kEdges = ['A'.repeat(60), 'K'.repeat(61), 'k'.repeat(61), 'D'.repeat(30) + 'd'.repeat(31),
                'E'.repeat(61).split('').join(' '), 'H'.repeat(30) + '\u00a0' + 'H'.repeat(31),
                'X'.repeat(70), 'R'.repeat(61) + '*', '', '[Acetyl]-' + 'S[Phospho]'.repeat(30),
                '<[Carbamidomethyl]@C>' + 'C'.repeat(61), 'M[+15.995]'.repeat(61),
                'PEPTI[Acetyl]DE' + 'K'.repeat(70)].map((text, i) => '>r' + i + '\n' + text + '\n').join('');
const kCases = [
  {name: 'a proteome under Velmora', text: proteome, options: {sets: ['EMBOSS', 'Velmora']}, notes: 1},
  {name: 'a proteome file under Velmora', file: 'proteome.fasta', bytes: proteome,
   options: {sets: ['Velmora']}, notes: 1},
  {name: 'a gzip proteome under Velmora', file: 'proteome.fa.gz', bytes: zlib.gzipSync(proteome),
   options: {sets: ['Velmora']}, notes: 1},
  {name: 'two peptide scales of one length share the line', text: proteome,
   options: {sets: ['IPC2_peptide', 'Velmora']}, notes: 1},
  {name: 'a loaded scale of another length has its own line', text: proteome,
   options: {sets: ['Velmora', 'lab']}, notes: 2},
  {name: 'a faulted file counts the records before the fault', file: 'faulted.fasta',
   bytes: faulted(), options: {sets: ['Velmora']}, notes: 1, faulted: true},
  {name: 'a large file read in parts', file: 'large.fasta', bytes: largeFile(),
   options: {sets: ['Velmora']}, notes: 1, parts: true},
  {name: 'the length\'s edges', text: kEdges, options: {sets: ['Velmora']}, notes: 1},
  {name: 'the length\'s edges in ProForma', text: kEdges, options: {sets: ['Velmora'], proforma: true},
   notes: 1},
  {name: 'peptides under Velmora', text: inputs.peptides(44, 2000),
   options: {input: 'lines', sets: ['Velmora']}, notes: 0},
  {name: 'a proteome under EMBOSS', text: proteome, options: {sets: ['EMBOSS']}, notes: 0},
  {name: 'a proteome under the protein scale', text: proteome, options: {sets: ['IPC2_protein']}, notes: 0},
];

// velmora-cli's options for the page's; the loaded scale by its file.
function cliArgs(options) {
  const args = h.cliArgs(options);
  const at = args.indexOf('lab');
  if (at >= 0)
    args.splice(at - 1, 2, '--pk-file', 'lab.pk');
  return args;
}

async function loadLabScale() {
  const page = session.page;
  if (await page.$('input[name=scale][value=lab]'))
    return;
  fs.writeFileSync(path.join(scratch, 'lab.pk'), kLabScale);
  await (await page.$('#pk-file')).uploadFile(path.join(scratch, 'lab.pk'));
  await page.waitForSelector('input[name=scale][value=lab]');
}

async function runOnPage(c) {
  const page = session.page;
  if (c.options.sets.includes('lab'))
    await loadLabScale();
  if (c.file === undefined) {
    await page.evaluate(() => { document.querySelector('#clear-file').click(); });
    await h.calculateText(page, c.text, c.options);
    fs.writeFileSync(path.join(scratch, 'sequences'), c.text);
    return 'sequences';
  }
  fs.writeFileSync(path.join(scratch, c.file), c.bytes);
  await page.evaluate(() => { document.querySelector('#file').value = ''; });
  await h.setOptions(page, c.options);
  await (await page.$('#file')).uploadFile(path.join(scratch, c.file));
  await h.waitForEnd(page);
  return c.file;
}

for (const c of kCases) {
  test(c.name, async () => {
    if (c.parts)
      assert.ok(c.bytes.length >= 16 << 20, 'large enough to be read in parts');
    const input = await runOnPage(c);
    const got = await h.results(session.page);
    const expected = h.runCli(cli, [...cliArgs(c.options), input], {cwd: scratch});
    assert.equal(got.tsv, expected.stdout);
    assert.equal(got.state, c.faulted ? 'error' : 'done', got.status);
    const notes = got.messages.split('\n').filter((line) => line.startsWith('note: '));
    assert.equal(notes.length, c.notes, got.messages);
    // The count of velmora-cli, the input's whole, at the end.
    assert.equal(got.messages, h.shownMessages(expected.messages));
    for (const line of notes)
      assert.match(line, /^note: [1-9]\d* records? (is|are) longer than \d+ residues/);
    if (c.notes > 0)
      assert.ok(got.messages.endsWith(notes.join('\n')), 'the notes come last');
    assert.deepEqual(session.page.errors, []);
  });
}

test('each scale says what it was fitted to', async () => {
  const titles = await session.page.$$eval('#scales label', (labels) =>
    Object.fromEntries(labels.map((label) => [label.textContent.trim(), label.title])));
  assert.equal(titles.Velmora, 'Fitted to peptides: median 13, longest 60 residues.');
  assert.equal(titles.IPC2_protein, 'Fitted to proteins.');
  assert.equal(titles.EMBOSS, 'From a published table.');
  await loadLabScale();
  const lab = await session.page.$eval('input[value=lab]', (box) => box.parentElement.title);
  assert.equal(lab, 'Read from the pK file lab.pk. Fitted to peptides: median 11, longest 40 residues.');
});
