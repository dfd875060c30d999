// SPDX-License-Identifier: Apache-2.0
// A plain list read in parts by several engines, whose rows Chromium's blob storage refuses:
// a fresh Chromium holds 500 MiB of blobs, in memory only, until it has sized its storage a few
// seconds after it starts, and refuses what comes past that. The page offers a refused piece
// again until the storage takes it, and its downloads are velmora-cli's; where the storage
// never takes it, the run ends saying so, every part answers, and the page runs on.
'use strict';

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const {spawnSync} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const {test} = require('node:test');
const h = require('./harness');

const session = require('./session').start({scratch: 'parts', freshPage: true});
const {cli, scratch} = session;

// Records of different lengths, so that rows differ and a lost or doubled piece shows.
const kBlock = ['PEPTIDEKR', 'ACDKKW', 'MHHHHHHRE', 'GGGGGGGCY'].join('\n') + '\n';

function writeList(records) {
  const file = path.join(scratch, 'many.txt');
  fs.writeFileSync(file, kBlock.repeat(records / 4));
  assert.ok(fs.statSync(file).size >= 16 << 20, 'large enough to be read in parts');
  return file;
}

async function runFile(file) {
  await h.setOptions(session.page, {input: 'lines'});
  await (await session.page.$('#file')).uploadFile(file);
  // A failed run sets no downloads: the state is what ends the wait.
  await session.page.waitForFunction(
    () => ['done', 'error', 'stopped'].includes(document.querySelector('#status').dataset.state),
    {timeout: 60000});
  return session.page.evaluate(async () => {
    const $ = (selector) => document.querySelector(selector);
    const digest = async (id) => {
      if (!$(id).hasAttribute('href'))
        return null;
      const blob = await (await fetch($(id).href)).blob();
      const hash = await crypto.subtle.digest('SHA-256', await blob.arrayBuffer());
      return [blob.size, [...new Uint8Array(hash)].map((b) => b.toString(16).padStart(2, '0')).join('')];
    };
    return {
      state: $('#status').dataset.state,
      status: $('#status').textContent,
      downloads: [await digest('#download'), await digest('#download-csv'), await digest('#download-json')],
    };
  });
}

function cliDownloads(file) {
  return ['tsv', 'csv', 'json'].map((format) => {
    const out = path.join(scratch, 'many.' + format);
    // Straight to a file: the rows are larger than a child's output buffer takes.
    const fd = fs.openSync(out, 'w');
    const result = spawnSync(cli, ['--input', 'lines', '-f', format, path.basename(file)],
                             {cwd: scratch, stdio: ['ignore', fd, 'pipe']});
    fs.closeSync(fd);
    assert.equal(result.status, 0, String(result.stderr));
    const bytes = fs.readFileSync(out);
    fs.rmSync(out);
    return [bytes.length, crypto.createHash('sha256').update(bytes).digest('hex')];
  });
}

function doneStatus(records) {
  return new RegExp('^' + records.toLocaleString('en-US') + ' records done in [\\d.]+ s\\.$');
}

// First, while the browser is fresh: 4.4 million records make 600 MB of rows. The page used to
// say done, its downloads unreadable.
test('rows past what a fresh browser stores: done, the downloads velmora-cli\'s', async () => {
  const records = 4.4e6;
  const file = writeList(records);
  const got = await runFile(file);
  assert.equal(got.state, 'done', got.status);
  assert.match(got.status, doneStatus(records));
  assert.deepEqual(got.downloads, cliDownloads(file));
  assert.deepEqual(session.page.errors, []);
});

// The storage refuses the last helper's rows (its reads of them fail, as they do when the
// storage refused them): a few times, then it takes them; or always.
for (const {name, refusals} of [{name: 'for a while', refusals: 3}, {name: 'for good', refusals: 1e9}]) {
test('a helper\'s rows refused ' + name, async () => {
  const records = 2e6;
  const file = writeList(records);
  const expected = await session.page.evaluate(() => Math.max(1, Math.min(3, (navigator.hardwareConcurrency || 2) - 1)));
  let helpers = [];
  for (let tries = 0; helpers.length < expected && tries < 100; ++tries) {
    helpers = session.page.workers().filter((worker) => worker.url().endsWith('?part'));
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.equal(helpers.length, expected);
  await helpers.at(-1).evaluate((count) => {
    const read = Blob.prototype.arrayBuffer;
    let left = count;
    Blob.prototype.arrayBuffer = function arrayBuffer() {
      if (left <= 0)
        return read.call(this);
      --left;
      return Promise.reject(new DOMException('The requested file could not be read', 'NotReadableError'));
    };
  }, refusals);

  const got = await runFile(file);
  if (refusals < 10) {
    assert.equal(got.state, 'done', got.status);
    assert.match(got.status, doneStatus(records));
    assert.deepEqual(got.downloads, cliDownloads(file));
  } else {
    assert.equal(got.state, 'error', got.status);
    const said = /^Failed: the browser would not store the rows for the downloads after ([\d,]+) records \(The requested file could not be read\); velmora-cli reads a file of any size$/.exec(got.status);
    assert.ok(said, got.status);
    // Counted in the whole file: the parts before the helper's, and its own records.
    const count = Number(said[1].replace(/,/g, ''));
    assert.ok(count > records / (expected + 1) && count < records, got.status);
    assert.deepEqual(got.downloads, [null, null, null]);
    // The page runs on.
    await session.page.click('#clear-file');
    await h.calculateText(session.page, 'PEPTIDEKR\n', {input: 'lines'});
    assert.equal((await h.results(session.page)).state, 'done');
  }
  assert.deepEqual(session.page.errors, []);
});
}
