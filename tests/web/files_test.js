// SPDX-License-Identifier: Apache-2.0
// A file chosen in #file is read in place of the text, at once, as velmora-cli reads it: plain
// or gzip, its name in the messages, its faults reported as velmora-cli reports them; a large
// result shows its first rows and is whole in the downloads.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const {test, before, after} = require('node:test');
const h = require('./harness');
const inputs = require('./inputs');

const site = process.env.VELMORA_SITE;
const cli = process.env.VELMORA_CLI;
const why = h.missing(site, cli);
if (why) {
  console.log('skipped: ' + why);
  process.exit(77);
}

let browser;
let served;
let page;
let scratch;

before(async () => {
  served = await h.serve(site);
  browser = await h.launch();
  page = await h.openPage(browser, served.url);
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-web-files-'));
});

after(async () => {
  await h.close(browser);
  served.server.close();
  fs.rmSync(scratch, {recursive: true, force: true});
});

// Chooses the file in #file, which starts the run, and returns what the page shows.
async function choose(name, bytes, options) {
  const file = path.join(scratch, name);
  fs.writeFileSync(file, bytes);
  await page.evaluate(() => { document.querySelector('#file').value = ''; });
  await h.setOptions(page, options);
  const input = await page.$('#file');
  await input.uploadFile(file);
  await h.waitForEnd(page);
  return h.results(page);
}

const proteome = inputs.fasta(11, 300);
const kCases = [
  {name: 'proteome.fasta', bytes: proteome, options: {sets: ['EMBOSS', 'IPC2_protein']}},
  {name: 'proteome.fasta.gz', bytes: zlib.gzipSync(proteome), options: {exact: true}},
  {name: 'two-members.fa.gz', options: {},
   bytes: Buffer.concat([zlib.gzipSync(inputs.fasta(12, 20)), zlib.gzipSync(inputs.fasta(13, 20))])},
  {name: 'padded.fa.gz', options: {},
   bytes: Buffer.concat([zlib.gzipSync(inputs.fasta(17, 20)), Buffer.alloc(16)])},
  {name: 'junk.fa.gz', options: {}, faulted: true,
   bytes: Buffer.concat([zlib.gzipSync(inputs.fasta(18, 20)), Buffer.from('junk\n')])},
  // As bgzip writes them: many members, cut anywhere in the text.
  {name: 'blocks.fa.gz', options: {},
   bytes: Buffer.concat(Array.from({length: 12}, (_, i) => zlib.gzipSync(proteome.slice(i * 977, (i + 1) * 977))))},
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
    assert.equal(got.rows.length, Math.min(rows, 500));
    assert.match(got.status, new RegExp('^' + rows.toLocaleString('en-US') + ' record'));
    assert.deepEqual(page.errors, []);
  });
}

test('a large result shows its first rows and says how many the table leaves out', async () => {
  const got = await choose('many.txt', inputs.peptides(15, 1500), {input: 'lines'});
  assert.equal(got.rows.length, 500);
  assert.equal(got.tsv.split('\n').length - 2, 1500);
  const note = await page.$eval('#table-note', (p) => p.textContent);
  assert.match(note, /first 500 of 1,500 rows/);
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
  await page.click('#clear-file');
  await h.calculateText(page, '>from_text\nDDDD\n', {});
  const got = await h.results(page);
  assert.match(got.tsv, /^from_text\t/m);
  assert.doesNotMatch(got.tsv, /from_file/);
});
