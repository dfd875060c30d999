// SPDX-License-Identifier: Apache-2.0
// The page's controls: the scales are the engine's table, every control has a name a screen
// reader can say, and a calculation needs no pointer.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {test} = require('node:test');
const h = require('./harness');

const session = require('./session').start();
const {cli} = session;

test('one scale checkbox per built-in scale, in the table order of velmora-cli --list-sets', async () => {
  const listed = h.runCli(cli, ['--list-sets']).stdout.split('\n').slice(1, -1)
                   .map((line) => line.split('\t')[0]);
  const boxes = await session.page.$$eval('input[name=scale]', (all) => all.map((b) => [b.value, b.checked]));
  assert.deepEqual(boxes.map(([name]) => name), listed);
  assert.deepEqual(boxes.filter(([, checked]) => checked).map(([name]) => name), ['EMBOSS']);
});

test('every control has a name', async () => {
  const unnamed = await session.page.evaluate(() => {
    const name = (element) => {
      if (element.getAttribute('aria-label'))
        return element.getAttribute('aria-label');
      const labels = element.labels ? [...element.labels] : [];
      const text = labels.map((l) => l.textContent.trim()).join(' ');
      return text || (element.tagName === 'BUTTON' || element.tagName === 'A' ? element.textContent.trim() : '');
    };
    return [...document.querySelectorAll('input, select, textarea, button, progress, a')]
      .filter((element) => !name(element)).map((element) => element.outerHTML.slice(0, 80));
  });
  assert.deepEqual(unnamed, []);
});

test('a calculation by the keyboard alone', async () => {
  const text = '>one\nMKWVTFISLLLLFSSAYS\n>two\nDEDEDEKK\n';
  await h.setOptions(session.page, {sets: ['EMBOSS']});
  await session.page.focus('#sequences');
  await session.page.keyboard.type(text.replace(/\n/g, '\r'));
  await session.page.keyboard.down('Control');
  await session.page.keyboard.press('Enter');
  await session.page.keyboard.up('Control');
  await h.waitForEnd(session.page);
  const got = await h.results(session.page);
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-web-keys-'));
  fs.writeFileSync(path.join(scratch, 'sequences'), await session.page.$eval('#sequences', (a) => a.value));
  assert.equal(got.tsv, h.runCli(cli, ['sequences'], {cwd: scratch}).stdout);
  assert.equal(got.rows.length, 2);
  fs.rmSync(scratch, {recursive: true, force: true});
  // Tab reaches the calculate button from the text area, and Enter presses it.
  await session.page.focus('#sequences');
  let focused = '';
  for (let i = 0; i < 40 && focused !== 'calculate'; ++i) {
    await session.page.keyboard.press('Tab');
    focused = await session.page.evaluate(() => document.activeElement.id);
  }
  assert.equal(focused, 'calculate');
  await session.page.evaluate(() => { document.querySelector('#download').removeAttribute('href'); });
  await session.page.keyboard.press('Enter');
  await h.waitForEnd(session.page);
  assert.equal((await h.results(session.page)).state, 'done');
});

test('opened as a file, the page says why the engine cannot load and how to serve it', async () => {
  const page = await session.browser.newPage();
  try {
    await page.goto('file://' + path.join(session.site, 'index.html'));
    await page.waitForFunction(() => document.querySelector('#status').dataset.state === 'error',
                               {timeout: 10000});
    const status = await page.$eval('#status', (s) => s.textContent);
    assert.match(status, /file:\/\//);
    assert.match(status, /tools\/web/);
    assert.match(status, /http:\/\/127\.0\.0\.1/);
    assert.ok(await page.$eval('#calculate', (b) => b.disabled));
  } finally {
    await page.close();
  }
});
