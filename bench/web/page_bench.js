#!/usr/bin/env node
// SPDX-License-Identifier: Apache-2.0
// The web page's figures, in headless chromium: a proteome chosen in #file, one scale, timed
// from the file's change event to #status data-state=done, against what the same page takes
// only to read the file's bytes (await file.arrayBuffer()), measured in the same run; the
// longest task on the page's main thread meanwhile (a PerformanceObserver for long tasks); and
// the site's files compressed. Prints a Markdown table.
//
//   node bench/web/page_bench.js [--records N] [--runs N] [--site DIR] [--file FILE]
//                                [--input fasta|lines]
//
// --input lines with --file times a peptide list (bench/cli/make_peptides.py), as --input.
//
// Needs the web preset built, chromium, and tests/web's npm packages (tools/setup.sh).
'use strict';

const {execFileSync, spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const root = path.resolve(__dirname, '../..');
module.paths.unshift(path.join(root, 'tests/web/node_modules'));
const h = require(path.join(root, 'tests/web/harness.js'));

const args = {records: 200000, runs: 5, site: path.join(root, 'build/web/site'), file: '', input: 'fasta',
              cli: path.join(root, 'build/release/programs/cli/velmora-cli')};
for (let i = 2; i < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, '');
  if (!(key in args) || process.argv[i + 1] === undefined) {
    console.error('page_bench.js: unknown or incomplete argument ' + process.argv[i]);
    process.exit(2);
  }
  args[key] = typeof args[key] === 'number' ? Number(process.argv[i + 1]) : process.argv[i + 1];
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function siteSize(site) {
  let raw = 0;
  let compressed = 0;
  for (const name of fs.readdirSync(site)) {
    const bytes = fs.readFileSync(path.join(site, name));
    raw += bytes.length;
    compressed += zlib.gzipSync(bytes, {level: 9}).length;
  }
  return {raw, compressed};
}

async function main() {
  const why = h.missing(args.site);
  if (why) {
    console.error('page_bench.js: ' + why);
    process.exit(2);
  }
  let file = args.file;
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-page-bench-'));
  if (!file) {
    file = path.join(scratch, 'proteome.fasta');
    execFileSync('python3', [path.join(root, 'bench/cli/make_proteome.py'), '--records',
                             String(args.records), '--output', file]);
  }
  const megabytes = fs.statSync(file).size / 1e6;

  const served = await h.serve(args.site);
  const browser = await h.launch();
  const runs = [];
  const reads = [];
  let longest = 0;
  let records = 0;
  let version = '';
  try {
    version = (await browser.version()).replace(/^HeadlessChrome\//, '');
    const page = await h.openPage(browser, served.url);
    await page.evaluate(() => {
      window.benchLongest = 0;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries())
          window.benchLongest = Math.max(window.benchLongest, entry.duration);
      }).observe({type: 'longtask', buffered: true});
      // Capturing on the document, so the clock starts before the page's own handler runs.
      document.addEventListener('change', (event) => {
        if (event.target.id === 'file')
          window.benchChosen = performance.now();
      }, true);
      new MutationObserver(() => {
        if (document.querySelector('#status').dataset.state === 'done')
          window.benchDone = performance.now();
      }).observe(document.querySelector('#status'), {attributes: true});
    });
    await h.setOptions(page, {input: args.input, sets: ['EMBOSS']});
    const input = await page.$('#file');
    for (let run = 0; run < args.runs; ++run) {
      await page.evaluate(() => {
        document.querySelector('#file').value = '';
        window.benchDone = 0;
        window.benchLongest = 0;
      });
      await input.uploadFile(file);
      await page.waitForFunction(() => window.benchDone > 0, {timeout: 300000});
      const result = await page.evaluate(() => ({seconds: (window.benchDone - window.benchChosen) / 1000,
                                                 longest: window.benchLongest,
                                                 status: document.querySelector('#status').textContent}));
      runs.push(result.seconds);
      longest = Math.max(longest, result.longest);
      records = Number(result.status.replace(/,/g, '').match(/^\d+/)[0]);
      reads.push(await page.evaluate(async () => {
        const chosen = document.querySelector('#file').files[0];
        const start = performance.now();
        const bytes = await chosen.arrayBuffer();
        const seconds = (performance.now() - start) / 1000;
        return bytes.byteLength > 0 ? seconds : NaN;
      }));
    }
  } finally {
    await h.close(browser);
    served.server.close();
  }

  let cliSeconds = NaN;
  if (fs.existsSync(args.cli)) {
    const times = [];
    for (let run = 0; run < args.runs; ++run) {
      const start = process.hrtime.bigint();
      spawnSync(args.cli, ['--threads', '1', '--input', args.input, file], {stdio: ['ignore', 'ignore', 'ignore']});
      times.push(Number(process.hrtime.bigint() - start) / 1e9);
    }
    cliSeconds = median(times);
  }
  fs.rmSync(scratch, {recursive: true, force: true});

  const size = siteSize(args.site);
  const run = median(runs);
  const read = median(reads);
  const cpu = os.cpus()[0].model.replace(/\s+/g, ' ');
  console.log('Machine: ' + cpu + ', ' + os.cpus().length + ' threads; chromium ' + version +
              ' headless; median of ' + args.runs + ' runs.\n');
  console.log('| figure | value | goal |');
  console.log('| --- | --- | --- |');
  console.log('| ' + (args.file ? path.basename(file) : 'proteome') + ' through #file, one scale (' + megabytes.toFixed(1) + ' MB, ' +
              records.toLocaleString('en-US') + ' records): choice to data-state=done | ' +
              run.toFixed(3) + ' s | |');
  console.log('| the same file read on the page, `await file.arrayBuffer()` | ' + read.toFixed(3) +
              ' s | |');
  console.log('| ratio of the two | ' + (run / read).toFixed(2) + ' | at most 2 |');
  console.log('| velmora-cli --threads 1 on the file | ' + cliSeconds.toFixed(3) + ' s | |');
  console.log('| longest task on the main thread meanwhile | ' +
              (longest > 0 ? longest.toFixed(0) + ' ms' : 'none over 50 ms') + ' | under 200 ms |');
  console.log('| the site\'s files, gzip -9 (raw) | ' + (size.compressed / 1024).toFixed(0) + ' KiB (' +
              (size.raw / 1024).toFixed(0) + ' KiB) | under 1 MB |');
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
