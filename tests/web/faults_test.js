// SPDX-License-Identifier: Apache-2.0
// Bad input on the page gets velmora-cli's words: bad ProForma names its record and column and
// gives NA rows; a pK file that is not valid is refused with velmora-cli's message and adds no
// scale; a valid one adds a scale whose columns are velmora-cli's for --pk-file.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {test} = require('node:test');
const h = require('./harness');

const session = require('./session').start({scratch: 'faults', freshPage: true});
const {cli, scratch} = session;

const kBadProForma = [
  'PEPTIDEK', 'PEPS[Phosphoo]K', 'PEP[Phospho', 'PEPK[Phospho]', 'PEPS[UNIMOD:99999]K',
  'S[Phospho]K', '[Acetyl]-K[Acetyl]-[Amidated]', 'ELV[INFO:any text]ISK', 'AK[+15.995]E[-1.5]',
  'PEP]K', '[Acetyl]-', 'AC[Carbamidomethyl]DKC', '<[Oxidation]@M>MMK', '<[Oxidation]@Q>QK',
].join('\n') + '\n';

test('bad ProForma gets velmora-cli messages and NA rows, and the next record is read', async () => {
  for (const input of ['lines', 'fasta']) {
    const text = input === 'lines' ? kBadProForma :
      kBadProForma.split('\n').filter((l) => l).map((l, i) => '>r' + i + '\n' + l + '\n').join('');
    const options = {input, proforma: true, mono: true, sets: ['EMBOSS', 'Grimsley']};
    fs.writeFileSync(path.join(scratch, 'sequences'), text);
    const expected = h.runCli(cli, [...h.cliArgs(options), 'sequences'], {cwd: scratch});
    await h.calculateText(session.page, text, options);
    const got = await h.results(session.page);
    assert.equal(got.tsv, expected.stdout, input);
    // The program points at its --help for the modifications it knows; the page has none.
    const cliWords = expected.messages.map((m) => m.replace(' (see --help for the ones known)', ''));
    assert.equal(got.messages, cliWords.join('\n'), input);
    assert.ok(expected.messages.some((m) => m.includes('(see --help for the ones known)')));
    assert.ok(expected.messages.length >= 5, 'the input has faults');
    assert.match(got.tsv, /\tNA\tNA\tNA\tNA\tNA\tNA\n/);
    assert.equal(got.state, 'done');
  }
});

const kGoodScale = 'name mine\nc_term 3.1\nasp 3.9\nglu 4.1\ncys 8.5\ntyr 10.1\nhis 6.5\n' +
                   'n_term 8.6\nlys 10.8\narg 12.5\nn_term.A 7.59\n';

async function scaleCount() {
  return session.page.$$eval('input[name=scale]', (boxes) => boxes.length);
}

async function loadPkFile(name, text) {
  fs.writeFileSync(path.join(scratch, name), text);
  const before = await scaleCount();
  const beforeMessages = await session.page.$eval('#messages', (m) => m.textContent);
  const input = await session.page.$('#pk-file');
  await input.uploadFile(path.join(scratch, name));
  await session.page.waitForFunction((n, m) => document.querySelectorAll('input[name=scale]').length > n ||
                                               document.querySelector('#messages').textContent !== m,
                                     {}, before, beforeMessages);
  return session.page.$$eval('input[name=scale]', (boxes) => boxes.map((b) => b.value));
}

const kBadFiles = [
  ['missing.pk', kGoodScale.replace('tyr 10.1\n', '')],
  ['number.pk', kGoodScale.replace('his 6.5', 'his six')],
  ['range.pk', kGoodScale.replace('arg 12.5', 'arg 25')],
  ['builtin.pk', kGoodScale.replace('name mine', 'name emboss')],
  ['twice.pk', kGoodScale + 'asp 4\n'],
  ['letter.pk', kGoodScale + 'n_term.1 7\n'],
  ['empty.pk', ''],
];

for (const [name, text] of kBadFiles) {
  test('a bad pK file is refused with velmora-cli message: ' + name, async () => {
    const builtIn = await scaleCount();
    const scales = await loadPkFile(name, text);
    const expected = h.runCli(cli, ['--pk-file', name, 'none'], {cwd: scratch});
    assert.equal(expected.status, 2);
    assert.equal(await session.page.$eval('#messages', (m) => m.textContent), expected.messages.join('\n'));
    assert.equal(scales.length, builtIn, 'no scale added');
    // The page still works with the scales it has.
    await h.calculateText(session.page, '>a\nKKDD\n', {sets: ['EMBOSS']});
    assert.equal((await h.results(session.page)).state, 'done');
  });
}

test('a pK file adds a scale whose columns are velmora-cli --pk-file columns', async () => {
  const scales = await loadPkFile('mine.pk', kGoodScale);
  assert.equal(scales.at(-1), 'mine');
  assert.ok(await session.page.$eval('input[name=scale][value=mine]', (box) => box.checked));
  const text = '>a\nMKWVTFISLLLLFSSAYS\n>b\nAKDE\n>c\nCCHYRRK\n';
  fs.writeFileSync(path.join(scratch, 'sequences'), text);
  for (const exact of [false, true]) {
    const options = {exact, sets: ['EMBOSS', 'Bjellqvist', 'mine']};
    await h.calculateText(session.page, text, options);
    const got = await h.results(session.page);
    const args = ['-s', 'EMBOSS', '-s', 'Bjellqvist', '--pk-file', 'mine.pk'];
    if (exact)
      args.push('--exact');
    assert.equal(got.tsv, h.runCli(cli, [...args, 'sequences'], {cwd: scratch}).stdout);
    assert.match(got.header.join(' '), /pI_mine/);
  }
  // The file edited and chosen again, or another of the same scale's name: the newer replaces
  // the scale, in its place, and later runs use its values (velmora-cli's for the new file).
  for (const [name, asp, scale] of [['mine.pk', '3.1', 'mine'], ['again.pk', '4.6', 'mine'],
                                     ['upper.pk', '4.2', 'MINE']]) {
    const edited = kGoodScale.replace('asp 3.9', 'asp ' + asp).replace('name mine', 'name ' + scale);
    fs.writeFileSync(path.join(scratch, name), edited);
    await session.page.$eval('label.loaded input[name=scale]', (box) => { box.checked = false; });
    const input = await session.page.$('#pk-file');
    await input.uploadFile(path.join(scratch, name));
    await session.page.waitForFunction(() => document.querySelector('label.loaded input[name=scale]').checked);
    const after = await session.page.$$eval('input[name=scale]', (boxes) => boxes.map((b) => b.value));
    assert.deepEqual(after, scales.slice(0, -1).concat([scale]), 'the same scales in the same order');
    assert.equal(await session.page.$eval('label.loaded', (label) => label.textContent.trim()), scale);
    const options = {sets: ['EMBOSS', scale]};
    await h.calculateText(session.page, 'PEPTIDEKKRRDD\n', Object.assign({input: 'lines'}, options));
    const got = await h.results(session.page);
    fs.writeFileSync(path.join(scratch, 'sequences'), 'PEPTIDEKKRRDD\n');
    const expected = h.runCli(cli, ['--input', 'lines', '-s', 'EMBOSS', '--pk-file', name, 'sequences'],
                           {cwd: scratch});
    assert.equal(got.tsv, expected.stdout, name);
    assert.equal(got.messages, '', name);
  }
});

const kBadOptions = [
  [{chargeAt: ['seven']}, /^These options cannot be used: the charge's pH 'seven' is not a number\.$/],
  [{chargeAt: ['15']}, /^These options cannot be used: the charge's pH 15 is not from 0 to 14\.$/],
  [{chargeAt: ['7', '7.0']}, /^These options cannot be used: the charge's pHs 7 and 7 name the same columns/],
  [{fixedMods: ['Carbamidomethyl@C', 'Nonsense@K']}, /^These options cannot be used: fixed modification Nonsense@K: unknown modification 'Nonsense'\.$/],
  [{exact: true, decimals: 12}, /^These options cannot be used: decimals of the exact pI are 4 to 9, not 12\.$/],
];

for (const [options, expected] of kBadOptions) {
  test('options the engine cannot take are refused in the page\'s words: ' + JSON.stringify(options), async () => {
    await h.setOptions(session.page, options);
    await session.page.$eval('#sequences', (area) => { area.value = '>a\nKKDD\n'; });
    await session.page.click('#calculate');
    await session.page.waitForFunction(() => document.querySelector('#status').dataset.state === 'error');
    const status = await session.page.$eval('#status', (s) => s.textContent);
    assert.match(status, expected);
    assert.doesNotMatch(status, /--/, 'no velmora-cli option named');
    assert.equal(await session.page.$eval('#download', (a) => a.hasAttribute('href')), false);
    // Mended, the same page calculates.
    await h.calculateText(session.page, '>a\nKKDD\n', {});
    assert.equal((await h.results(session.page)).state, 'done');
  });
}
