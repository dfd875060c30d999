// SPDX-License-Identifier: Apache-2.0
// A gzip file of a few hundred KB may inflate to rows of many GB: the page holds the rows of a
// run within the budget it states, stops there with the rows kept downloadable, and the tab
// lives, its three downloads readable (a fresh browser stores 500 MiB of blobs at first). Its
// note on records longer than the scale's peptides counts the records kept.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const {test} = require('node:test');
const h = require('./harness');

const session = require('./session').start({scratch: 'budget'});
const {cli, scratch} = session;

const records = 20e6;
const file = path.join(scratch, 'bomb.txt.gz');
// 63 residues, past the 60 of the peptides IPC2_peptide was fitted to.
const line = 'PEPTIDEKR'.repeat(7) + '\n';
// Before the browser starts (the hooks run after this), so that the run meets its storage fresh.
fs.writeFileSync(file, zlib.gzipSync(Buffer.alloc(records * line.length, line), {level: 9}));

test('20 million records from a gzip file of 3.7 MB: the page stops at its budget, under 3 GB', async () => {
  const options = {input: 'lines', sets: ['IPC2_peptide']};
  await h.setOptions(session.page, options);
  let peak = 0;
  const timer = setInterval(() => { peak = Math.max(peak, h.browserMemory(session.browser)); }, 100);
  try {
    await (await session.page.$('#file')).uploadFile(file);
    await h.waitForEnd(session.page);
  } finally {
    clearInterval(timer);
  }
  peak = Math.max(peak, h.browserMemory(session.browser));
  assert.ok(peak > 0, 'the browser\'s memory is measured');
  assert.ok(peak < 3e9, 'the browser took ' + (peak / 1e9).toFixed(2) + ' GB');

  const got = await session.page.evaluate(async () => {
    const blob = async (id) => (await fetch(document.querySelector(id).href)).blob();
    const blobs = [await blob('#download'), await blob('#download-csv'), await blob('#download-json')];
    return {
      state: document.querySelector('#status').dataset.state,
      status: document.querySelector('#status').textContent,
      sizes: blobs.map((b) => b.size),
      // A size is known of a download the browser refused to store; its text is not.
      ends: await Promise.all(blobs.map((b) => b.slice(b.size - 200).text())),
      rows: document.querySelectorAll('#results tbody tr').length,
      messages: document.querySelector('#messages').textContent,
    };
  });
  assert.equal(got.state, 'stopped', got.status + ' ' + got.messages);
  const stated = /^Stopped after ([\d,]+) records: their rows reached the 1 GB this page holds\. The downloads hold these \1 rows\. velmora-cli reads a file of any size: velmora-cli --input lines -s IPC2_peptide bomb\.txt\.gz > bomb\.tsv\.$/.exec(got.status);
  assert.ok(stated, got.status);
  const kept = Number(stated[1].replace(/,/g, ''));
  assert.ok(kept > 0 && kept < records);
  assert.equal(got.rows, 200);
  // Every record is the same, so velmora-cli's rows for `kept` of them are its header and
  // `kept` times its row; the three downloads are within the budget together.
  fs.writeFileSync(path.join(scratch, 'two.txt'), line + line);
  const args = h.cliArgs(options);
  const rows = ['tsv', 'csv', 'json'].map((format) => {
    const out = h.runCli(cli, [...args, '-f', format, 'two.txt'], {cwd: scratch}).stdout;
    return {out, row: out.split('\n').at(-2)};
  });
  const sizes = rows.map(({out, row}) => out.length - 2 * (row.length + 1) + kept * (row.length + 1));
  assert.deepEqual(got.sizes, sizes);
  rows.forEach(({row}, i) => assert.ok(got.ends[i].endsWith('\n' + row + '\n'), got.ends[i]));
  assert.ok(got.sizes.reduce((a, b) => a + b) < 1e9 + (16 << 20), 'within the budget');
  const two = h.runCli(cli, [...args, 'two.txt'], {cwd: scratch});
  // velmora-cli's note, with the count of the records kept and the page's word that it is so.
  const note = two.messages.at(-1).replace(/^note: 2 records are /, 'note: ' + kept + ' records are ');
  assert.notEqual(note, two.messages.at(-1));
  assert.equal(got.messages, note + '; counted in the ' + kept + ' records kept');
  assert.deepEqual(session.page.errors, []);
});
