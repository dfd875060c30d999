#!/usr/bin/env node
// SPDX-License-Identifier: Apache-2.0
// The page's memory on a gzip bomb: a gzip file of N records of PEPTIDEKR (100 million by
// default: 1 GB of text in a few MB) chosen in #file as a peptide list, with the peak memory of
// the whole browser (every chromium process, proportional set sizes) sampled every 100 ms
// until the run ends, the state it ends in, the records kept and the time. Prints a Markdown
// table. tests/web/budget_test.js holds the budget on 20 million records; this is the heavy one.
//
//   node bench/web/memory_bench.js [--records N] [--site DIR]
//
// Needs the web preset built, chromium, and tests/web's npm packages (tools/setup.sh).
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const root = path.resolve(__dirname, '../..');
module.paths.unshift(path.join(root, 'tests/web/node_modules'));
const h = require(path.join(root, 'tests/web/harness.js'));

const args = {records: 100e6, site: path.join(root, 'build/web/site')};
for (let i = 2; i < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, '');
  if (!(key in args) || process.argv[i + 1] === undefined) {
    console.error('memory_bench.js: unknown or incomplete argument ' + process.argv[i]);
    process.exit(2);
  }
  args[key] = typeof args[key] === 'number' ? Number(process.argv[i + 1]) : process.argv[i + 1];
}

// The gzip file, written a million records at a time.
async function bomb(file, records) {
  const out = fs.createWriteStream(file);
  const gzip = zlib.createGzip({level: 9});
  gzip.pipe(out);
  const million = Buffer.from('PEPTIDEKR\n'.repeat(1e6));
  for (let left = records; left > 0; left -= 1e6) {
    const chunk = left >= 1e6 ? million : million.subarray(0, left * 10);
    if (!gzip.write(chunk))
      await new Promise((resolve) => gzip.once('drain', resolve));
  }
  gzip.end();
  await new Promise((resolve) => out.on('finish', resolve));
}

async function main() {
  const why = h.missing(args.site);
  if (why)
    throw new Error(why);
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-memory-bench-'));
  const file = path.join(scratch, 'bomb.txt.gz');
  await bomb(file, args.records);
  const served = await h.serve(args.site);
  const browser = await h.launch();
  try {
    const page = await h.openPage(browser, served.url);
    const idle = h.browserMemory(browser);
    await h.setOptions(page, {input: 'lines'});
    let peak = idle;
    const timer = setInterval(() => { peak = Math.max(peak, h.browserMemory(browser)); }, 100);
    const started = Date.now();
    await (await page.$('#file')).uploadFile(file);
    await h.waitForEnd(page, 30 * 60 * 1000);
    const seconds = (Date.now() - started) / 1000;
    clearInterval(timer);
    const status = await page.$eval('#status', (s) => [s.dataset.state, s.textContent]);
    const kept = /^(?:Stopped after )?([\d,]+) records?/.exec(status[1]);
    const gb = (bytes) => (bytes / 1e9).toFixed(2);
    console.log('| records in the file | gzip MB | state | records kept | browser idle GB | peak GB | s |');
    console.log('| ---: | ---: | --- | ---: | ---: | ---: | ---: |');
    console.log('| ' + args.records.toLocaleString('en-US') + ' | ' +
                (fs.statSync(file).size / 1e6).toFixed(2) + ' | ' + status[0] + ' | ' +
                (kept ? kept[1] : '?') + ' | ' + gb(idle) + ' | ' + gb(peak) + ' | ' +
                seconds.toFixed(1) + ' |');
  } finally {
    await h.close(browser);
    served.server.close();
    fs.rmSync(scratch, {recursive: true, force: true});
  }
}

main().catch((error) => {
  console.error('memory_bench.js: ' + error.message);
  process.exit(1);
});
