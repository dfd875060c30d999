// SPDX-License-Identifier: Apache-2.0
// What the browser tests and the benchmark share: the built site served on 127.0.0.1, Debian's
// chromium started headless with a fresh profile, and the page driven through its element ids.
'use strict';

const {spawnSync} = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

const kChromium = process.env.VELMORA_CHROMIUM || '/usr/bin/chromium';
const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
};

// Why the tests cannot run here, or null: they need the site, the browser, puppeteer-core and
// the velmora-cli to compare with.
function missing(site, cli) {
  if (!fs.existsSync(path.join(site, 'index.html')))
    return 'no site at ' + site + ' (cmake --build --preset web)';
  if (!fs.existsSync(kChromium))
    return 'no browser at ' + kChromium + ' (apt-get install chromium)';
  try {
    require.resolve('puppeteer-core');
  } catch (error) {
    return 'no puppeteer-core (npm ci in tests/web, as tools/setup.sh does)';
  }
  if (cli !== undefined && !fs.existsSync(cli))
    return 'no velmora-cli at ' + cli + ' to compare with (build the release preset first)';
  return null;
}

// The memory of the browser, all its processes together (their proportional set sizes, so
// that shared pages count once), in bytes; 0 where /proc does not tell.
function browserMemory(browser) {
  const pids = [browser.process().pid];
  for (let i = 0; i < pids.length; ++i) {
    try {
      const children = fs.readFileSync('/proc/' + pids[i] + '/task/' + pids[i] + '/children', 'utf8').trim();
      if (children)
        pids.push(...children.split(/\s+/).map(Number));
    } catch (error) {
      // gone meanwhile
    }
  }
  let total = 0;
  for (const pid of pids) {
    try {
      const pss = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync('/proc/' + pid + '/smaps_rollup', 'utf8'));
      if (pss)
        total += Number(pss[1]) * 1024;
    } catch (error) {
      // gone meanwhile
    }
  }
  return total;
}

// Serves the site's files, and nothing else, on a free port of 127.0.0.1.
function serve(site) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(site, name === '/' ? 'index.html' : name);
    if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({server, url: 'http://127.0.0.1:' + server.address().port + '/'}));
  });
}

async function launch() {
  const puppeteer = require('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-chromium-'));
  const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--user-data-dir=' + profile];
  // The sandbox cannot start as root; any other user keeps it.
  if (process.getuid && process.getuid() === 0)
    args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: kChromium, headless: true, args,
                                          defaultViewport: {width: 1400, height: 900}});
  browser.profile = profile;
  return browser;
}

async function close(browser) {
  await browser.close();
  fs.rmSync(browser.profile, {recursive: true, force: true});
}

// A page at the site, its engine loaded, with every page error kept for the test to check.
async function openPage(browser, url) {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error')
      page.errors.push(message.text());
  });
  await page.goto(url);
  await page.waitForSelector('#calculate:not([disabled])');
  return page;
}

// Sets the controls: input ('fasta' | 'lines'), proforma, exact, mono, the checked scales (a
// list of names in the page's order, or 'all': every one), chargeAt (pH texts), fixedMods
// (MOD@X texts), decimals and gelSet (a scale's name).
async function setOptions(page, options) {
  await page.evaluate((o) => {
    const $ = (selector) => document.querySelector(selector);
    $('#input').value = o.input || 'fasta';
    for (const id of ['proforma', 'exact', 'mono']) {
      $('#' + id).checked = !!o[id];
      $('#' + id).dispatchEvent(new Event('change', {bubbles: true}));
    }
    for (const box of document.querySelectorAll('input[name=scale]'))
      box.checked = o.sets === 'all' || (o.sets || ['EMBOSS']).includes(box.value);
    $('#scales').dispatchEvent(new Event('change', {bubbles: true}));
    $('#charge-at').value = (o.chargeAt || []).join(', ');
    $('#fixed-mod').value = (o.fixedMods || []).join(' ');
    $('#decimals').value = String(o.decimals || 4);
    if (o.gelSet)
      $('#gel-set').value = o.gelSet;
  }, options);
}

// Waits for the run to end, whatever its state.
async function waitForEnd(page, timeout = 60000) {
  await page.waitForFunction(() => ['done', 'error', 'stopped'].includes(document.querySelector('#status').dataset.state) &&
                                   document.querySelector('#download').hasAttribute('href'),
                             {timeout});
}

async function calculateText(page, text, options) {
  await setOptions(page, options);
  await page.$eval('#sequences', (area, value) => { area.value = value; }, text);
  await page.click('#calculate');
  await waitForEnd(page);
}

// What the page's links and regions hold after a run.
async function results(page) {
  return page.evaluate(async () => {
    const fetchText = async (id) => (await fetch(document.querySelector(id).href)).text();
    return {
      state: document.querySelector('#status').dataset.state,
      status: document.querySelector('#status').textContent,
      tsv: await fetchText('#download'),
      csv: await fetchText('#download-csv'),
      json: await fetchText('#download-json'),
      messages: document.querySelector('#messages').textContent,
      header: [...document.querySelectorAll('#results thead th')].map((cell) => cell.textContent),
      rows: [...document.querySelectorAll('#results tbody tr')].map(
        (row) => [...row.cells].map((cell) => cell.textContent)),
    };
  });
}

// velmora-cli's output and messages (without its name in front) for the same input.
function runCli(cli, args, options = {}) {
  const result = spawnSync(cli, args, {cwd: options.cwd, input: options.input, maxBuffer: 1 << 30});
  const messages = result.stderr.toString().split('\n').filter((line) => line !== '')
                     .map((line) => line.replace(/^velmora-cli: /, ''));
  return {status: result.status, stdout: result.stdout.toString(), messages};
}

// What #messages shows of velmora-cli's messages: the first 1000, then how many more there were,
// then the run's notes (its last lines), which are never left out.
function shownMessages(lines) {
  const notes = lines.filter((line) => line.startsWith('note: '));
  const others = lines.slice(0, lines.length - notes.length);
  const shown = others.slice(0, 1000);
  if (others.length > 1000)
    shown.push('(' + (others.length - 1000).toLocaleString('en-US') + ' more messages not shown)');
  return shown.concat(notes).join('\n');
}

// The command-line options that match the page's.
function cliArgs(options) {
  const args = ['--input', options.input || 'fasta'];
  for (const set of options.sets === 'all' ? ['all'] : options.sets || ['EMBOSS'])
    args.push('-s', set);
  for (const flag of ['proforma', 'exact', 'mono'])
    if (options[flag])
      args.push('--' + flag);
  for (const pH of options.chargeAt || [])
    args.push('--charge-at', String(pH));
  for (const mod of options.fixedMods || [])
    args.push('--fixed-mod', mod);
  if (options.decimals)
    args.push('--decimals', String(options.decimals));
  // velmora-cli takes it with --gel only.
  if (options.gelSet)
    args.push('--gel-set', options.gelSet);
  return args;
}

module.exports = {missing, browserMemory, serve, launch, close, openPage, setOptions, waitForEnd, calculateText,
                  results, runCli, shownMessages, cliArgs};
