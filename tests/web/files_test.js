// SPDX-License-Identifier: Apache-2.0
// A file chosen in #file is read in place of the text, at once, as velmora-cli reads it: plain
// or gzip, its name in the messages, its faults reported as velmora-cli reports them; a large
// result shows its first rows and is whole in the downloads.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const {test} = require('node:test');
const h = require('./harness');
const inputs = require('./inputs');

const session = require('./session').start({scratch: 'files'});
const {cli, scratch} = session;

// Chooses the file in #file, which starts the run, and returns what the page shows.
async function choose(name, bytes, options) {
  const file = path.join(scratch, name);
  fs.writeFileSync(file, bytes);
  await session.page.evaluate(() => { document.querySelector('#file').value = ''; });
  await h.setOptions(session.page, options);
  const input = await session.page.$('#file');
  await input.uploadFile(file);
  await h.waitForEnd(session.page);
  return h.results(session.page);
}

const proteome = inputs.fasta(11, 300);
const kCases = [
  {name: 'proteome.fasta', bytes: proteome, options: {sets: ['EMBOSS', 'IPC2_protein']}},
  {name: 'proteome.fasta.gz', bytes: zlib.gzipSync(proteome), options: {exact: true}},
  {name: 'two-members.fa.gz', options: {},
   bytes: Buffer.concat([zlib.gzipSync(inputs.fasta(12, 20)), zlib.gzipSync(inputs.fasta(13, 20))])},
  // A member of a long repeat, which inflates many times over, then another or zero bytes.
  {name: 'repeat-then-member.fa.gz', options: {},
   bytes: Buffer.concat([zlib.gzipSync('>a\n' + 'PEPTIDEKR'.repeat(2e6) + '\n'), zlib.gzipSync('>b\nKKK\n')])},
  {name: 'repeat-padded.fa.gz', options: {},
   bytes: Buffer.concat([zlib.gzipSync('>a\n' + 'PEPTIDEKR'.repeat(2e6) + '\n'), Buffer.alloc(16)])},
  {name: 'padded.fa.gz', options: {},
   bytes: Buffer.concat([zlib.gzipSync(inputs.fasta(17, 20)), Buffer.alloc(16)])},
  {name: 'junk.fa.gz', options: {}, faulted: true,
   bytes: Buffer.concat([zlib.gzipSync(inputs.fasta(18, 20)), Buffer.from('junk\n')])},
  // As bgzip writes them: many members, cut anywhere in the text.
  {name: 'blocks.fa.gz', options: {},
   bytes: Buffer.concat(Array.from({length: 12}, (_, i) => zlib.gzipSync(proteome.slice(i * 977, (i + 1) * 977))))},
  {name: 'empty.fa.gz', options: {}, faulted: true,
   bytes: Buffer.concat([zlib.gzipSync(''), zlib.gzipSync('')])},
  {name: 'peptides.txt', bytes: inputs.peptides(14, 2500), options: {input: 'lines', mono: true}},
  {name: 'bom.fasta', bytes: '\ufeff>a\nPEPTIDE\n>b\nKKKK\n', options: {}},
  {name: 'headerless.txt', bytes: 'MKWVTFISLLLLFSSAYS\nACDEFGHIKLMNPQ\n', options: {}},
  {name: 'binary.dat', bytes: Buffer.from([0, 1, 2, 3, 4, 5, 0x41, 0, 0, 7, 8, 9]), options: {},
   faulted: true},
  {name: 'empty.fasta', bytes: '', options: {}, faulted: true},
  {name: 'blank.fasta', bytes: '  \n\n\t\n', options: {}, faulted: true},
  {name: 'zero-byte.fasta', bytes: '>a\nPEP\n>b\nPE\0P\n>c\nKK\n', options: {}, faulted: true},
  {name: 'utf16.fasta', bytes: Buffer.from('\ufeff>a\nPEPTIDE\n', 'utf16le'), options: {},
   faulted: true},
];

for (const c of kCases) {
  test(c.name, async () => {
    const got = await choose(c.name, c.bytes, c.options);
    const args = h.cliArgs(c.options);
    for (const [format, text] of [['tsv', got.tsv], ['csv', got.csv], ['json', got.json]]) {
      const expected = h.runCli(cli, [...args, '-f', format, c.name], {cwd: scratch});
      assert.equal(text, expected.stdout, format);
    }
    const expected = h.runCli(cli, [...args, c.name], {cwd: scratch});
    assert.equal(got.messages, expected.messages.join('\n'));
    assert.equal(got.state, c.faulted ? 'error' : 'done');
    const rows = expected.stdout.split('\n').length - 2;
    assert.equal(got.rows.length, Math.min(rows, 200));
    assert.match(got.status, new RegExp('^' + rows.toLocaleString('en-US') + ' record'));
    assert.deepEqual(session.page.errors, []);
  });
}

test('a large result shows its first rows and says how many the table leaves out', async () => {
  const got = await choose('many.txt', inputs.peptides(15, 1500), {input: 'lines'});
  assert.equal(got.rows.length, 200);
  assert.equal(got.tsv.split('\n').length - 2, 1500);
  const note = await session.page.$eval('#table-note', (p) => p.textContent);
  assert.match(note, /first 200 of 1,500 rows/);
});

test('a truncated gzip file gives the rows before the cut and a fault', async () => {
  const whole = inputs.fasta(16, 400);
  const gzip = zlib.gzipSync(whole);
  const got = await choose('cut.fa.gz', gzip.subarray(0, Math.floor(gzip.length * 0.6)), {});
  assert.equal(got.state, 'error');
  assert.match(got.messages, /^cut\.fa\.gz: corrupt or truncated gzip data \(/m);
  // The whole file under the same name, for the ids of records without a header.
  const wholeDir = fs.mkdtempSync(path.join(scratch, 'whole-'));
  fs.writeFileSync(path.join(wholeDir, 'cut.fa.gz'), gzip);
  const complete = h.runCli(cli, ['cut.fa.gz'], {cwd: wholeDir}).stdout;
  // What came before the fault, less the record it cut.
  assert.ok(got.tsv.length > 100 && complete.startsWith(got.tsv), 'rows before the cut');
  assert.ok(got.tsv.length < complete.length);
});

test('the text area is read again once the file is dropped', async () => {
  await choose('one.fasta', '>from_file\nKKKK\n', {});
  await session.page.click('#clear-file');
  await h.calculateText(session.page, '>from_text\nDDDD\n', {});
  const got = await h.results(session.page);
  assert.match(got.tsv, /^from_text\t/m);
  assert.doesNotMatch(got.tsv, /from_file/);
});

// From 16 MB on a plain file is read in parts by several engines at once; what the page shows
// must still be velmora-cli's, faults and their place included.
const kLarge = [
  {name: 'large.fasta', make: () => inputs.fasta(31, 90000), options: {sets: ['EMBOSS', 'Grimsley']}},
  {name: 'large-crlf.fasta', make: () => inputs.fasta(33, 90000).replace(/\r?\n/g, '\r\n'),
   options: {exact: true}},
  {name: 'large.txt', make: () => inputs.peptides(32, 900000), options: {input: 'lines', mono: true}},
  // A zero byte in the last part: velmora-cli stops there.
  {name: 'late-fault.fasta', faulted: true, options: {},
   make: () => {
     const text = inputs.fasta(34, 90000);
     const at = text.indexOf('>', Math.floor(text.length * 0.9)) + 3;
     return text.slice(0, at) + '\0' + text.slice(at);
   }},
  // A zero byte in the first part: nothing of the later parts is shown.
  {name: 'early-fault.fasta', faulted: true, options: {},
   make: () => {
     const text = inputs.fasta(35, 90000);
     const at = text.indexOf('>', Math.floor(text.length * 0.1)) + 3;
     return text.slice(0, at) + '\0' + text.slice(at);
   }},
];

for (const c of kLarge) {
  test('a large file read in parts: ' + c.name, async () => {
    const bytes = c.make();
    assert.ok(bytes.length >= 16 << 20, 'large enough to be read in parts');
    const got = await choose(c.name, bytes, c.options);
    const args = h.cliArgs(c.options);
    for (const [format, text] of [['tsv', got.tsv], ['csv', got.csv], ['json', got.json]]) {
      const expected = h.runCli(cli, [...args, '-f', format, c.name], {cwd: scratch});
      assert.ok(text === expected.stdout, format + ' differs from velmora-cli');
    }
    const expected = h.runCli(cli, [...args, '--gel', 'large-gel.svg', c.name], {cwd: scratch});
    assert.equal(got.messages, h.shownMessages(expected.messages.filter((m) => !/^large-gel/.test(m))));
    assert.equal(got.state, c.faulted ? 'error' : 'done');
    const gel = await session.page.evaluate((text) => {
      const parsed = document.createElement('div');
      parsed.innerHTML = text;
      const s = new XMLSerializer();
      return s.serializeToString(document.querySelector('#gel > svg')) === s.serializeToString(parsed.firstElementChild);
    }, fs.readFileSync(path.join(scratch, 'large-gel.svg'), 'utf8'));
    assert.ok(gel, 'the gel is velmora-cli --gel');
    assert.deepEqual(session.page.errors, []);
  });
}

test('a large file of long records: rows and curves of the later parts', async () => {
  // 300 records of 80,000 residues: the first part holds fewer records than the table shows,
  // however many parts there are.
  const unit = inputs.fasta(36, 800).replace(/>[^\n\r]*[\n\r]+/g, '').replace(/[^A-Z]/g, '');
  let text = '';
  for (let i = 0; i < 300; ++i) {
    const from = (i * 7919) % (unit.length - 80000);
    const body = unit.slice(from, from + 80000);
    text += '>long_' + i + '\n' + body.replace(/(.{80})/g, '$1\n') + '\n';
  }
  assert.ok(text.length >= 16 << 20);
  const options = {sets: ['EMBOSS', 'Lehninger']};
  const got = await choose('long.fasta', text, options);
  const expected = h.runCli(cli, [...h.cliArgs(options), 'long.fasta'], {cwd: scratch});
  assert.ok(got.tsv === expected.stdout, 'the TSV is velmora-cli');
  const lines = expected.stdout.split('\n').slice(1, 201);
  assert.deepEqual(got.rows, lines.map((line) => line.split('\t')));
  // A row of the last part: its curve is the one velmora-cli draws for that record alone.
  const index = 180;
  await session.page.click('#results tbody tr:nth-child(' + (index + 1) + ')');
  await session.page.waitForFunction(() => document.querySelector('#curve title')?.textContent.includes('long_180'));
  const alone = text.split(/(?=^>)/m)[index];
  fs.writeFileSync(path.join(scratch, 'alone.fasta'), alone);
  h.runCli(cli, [...h.cliArgs(options), '--plot', 'alone.svg', 'alone.fasta'], {cwd: scratch});
  const same = await session.page.evaluate((svg) => {
    const parsed = document.createElement('div');
    parsed.innerHTML = svg;
    const s = new XMLSerializer();
    return s.serializeToString(document.querySelector('#curve > svg')) === s.serializeToString(parsed.firstElementChild);
  }, fs.readFileSync(path.join(scratch, 'alone.svg'), 'utf8'));
  assert.ok(same, 'the curve is velmora-cli --plot of the record');
});

test('a record too long for the engine is named with its reason, the rows around it kept', async () => {
  // Under a scale with couplings the site model's memory grows with the chain, and the page's
  // engine has at most 2 GB (rows_unheld_tests makes the allocation fail on request).
  const unit = inputs.fasta(37, 400).replace(/>[^\n\r]*[\n\r]+/g, '').replace(/[^A-Z]/g, '');
  const body = unit.repeat(Math.ceil(3e6 / unit.length)).slice(0, 3e6);
  const text = '>before\nPEPTIDEKR\n>long\n' + body + '\n>after\nKKKDDDHC\n';
  const options = {sets: ['EMBOSS', 'Velmora']};
  const got = await choose('long-record.fasta', text, options);
  const expected = h.runCli(cli, [...h.cliArgs(options), 'long-record.fasta'], {cwd: scratch});
  assert.equal(got.state, 'done', got.status);
  assert.doesNotMatch(got.status, /Failed/);
  const rows = got.tsv.split('\n');
  const cliRows = expected.stdout.split('\n');
  assert.equal(rows.length, cliRows.length);
  // The rows before and after are velmora-cli's; so is the long one, unless a message names
  // it with the reason, and then its own figures stay and only the pI it could not hold is NA.
  for (const i of [0, 1, 3, 4])
    assert.equal(rows[i], cliRows[i]);
  if (rows[2] !== cliRows[2]) {
    const cells = rows[2].split('\t');
    const cliCells = cliRows[2].split('\t');
    // The run's note still counts it: it has residues.
    const notes = expected.messages.filter((m) => m.startsWith('note: '));
    assert.equal(got.messages, ['long-record.fasta: record long: not enough memory for the site ' +
                                'model of its ' + cliCells[1] + ' residues under Velmora; that pI is NA',
                                ...notes].join('\n'));
    assert.deepEqual(cells.slice(0, -1), cliCells.slice(0, -1));
    assert.equal(cells.at(-1), 'NA');
  } else {
    assert.equal(got.messages, expected.messages.join('\n'));
  }
});
