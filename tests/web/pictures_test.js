// SPDX-License-Identifier: Apache-2.0
// The titration curve and the gel are velmora-cli's --plot and --gel pictures: the curve of the
// first record with residues at first, of any row the user selects (pointer or keys) after,
// under the chosen scales; the gel of all records when there are two or more.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {test} = require('node:test');
const h = require('./harness');
const inputs = require('./inputs');

const session = require('./session').start({scratch: 'pictures'});
const {cli, scratch} = session;

// The SVG a region of the page shows and the one velmora-cli wrote, both parsed and
// serialised by the page, so that only their content is compared.
async function sameSvg(selector, svgText) {
  return session.page.evaluate((sel, text) => {
    const shown = document.querySelector(sel + ' > svg');
    if (!shown)
      return {shown: null};
    const parsed = document.createElement('div');
    parsed.innerHTML = text;
    const serializer = new XMLSerializer();
    // The expected one must be a whole, well-formed picture too.
    const wellFormed = new DOMParser().parseFromString(text, 'image/svg+xml')
                         .getElementsByTagName('parsererror').length === 0;
    return {shown: serializer.serializeToString(shown),
            expected: wellFormed ? serializer.serializeToString(parsed.firstElementChild) : 'not well-formed',
            curves: shown.querySelectorAll('polyline.curve').length};
  }, selector, svgText);
}

function cliPictures(text, options, name = 'sequences') {
  const dir = fs.mkdtempSync(path.join(scratch, 'run-'));
  fs.writeFileSync(path.join(dir, name), text);
  const run = h.runCli(cli, [...h.cliArgs(options), '--plot', 'plot.svg', '--gel', 'gel.svg', name],
                       {cwd: dir});
  const read = (file) => fs.existsSync(path.join(dir, file)) ? fs.readFileSync(path.join(dir, file), 'utf8') : '';
  return {plot: read('plot.svg'), gel: read('gel.svg'), run};
}

// The record of FASTA text with this id, alone, as a file of its own.
function recordAlone(text, index) {
  return text.split(/(?=^>)/m).filter((r) => r.startsWith('>'))[index];
}

const kCases = [
  {name: 'one scale', text: '>empty\n\n' + inputs.fasta(21, 30), options: {sets: ['EMBOSS']}},
  {name: 'three scales, exact', text: inputs.fasta(22, 25),
   options: {exact: true, sets: ['EMBOSS', 'Solomon', 'Bjellqvist']}},
  {name: 'the gel under the second of three scales, exact to 6 decimals', text: inputs.fasta(25, 25),
   options: {exact: true, decimals: 6, gelSet: 'Solomon', sets: ['EMBOSS', 'Solomon', 'Velmora']}},
  {name: 'ProForma peptides', text: inputs.proforma(23, 40),
   options: {input: 'lines', proforma: true, sets: ['IPC2_peptide', 'Grimsley']}},
];

for (const c of kCases) {
  test('curve and gel are velmora-cli --plot and --gel: ' + c.name, async () => {
    const expected = cliPictures(c.text, c.options);
    await h.calculateText(session.page, c.text, c.options);
    const curve = await sameSvg('#curve', expected.plot);
    assert.ok(curve.shown, 'a curve is drawn');
    assert.equal(curve.shown, curve.expected);
    assert.equal(curve.curves, c.options.sets.length);
    const gel = await sameSvg('#gel', expected.gel);
    assert.ok(gel.shown, 'a gel is drawn');
    assert.equal(gel.shown, gel.expected);
  });
}

test('eight checked scales: each curve has a colour and a dash of its own, as velmora-cli draws them', async () => {
  const text = '>p\nMKWVTFISLLLLFSSAYSRGVFRRDTHKSEIAHRFKDLGE\n';
  const options = {sets: ['EMBOSS', 'DTASelect', 'Solomon', 'Sillero', 'Rodwell', 'Wikipedia',
                          'IPC2_protein', 'Velmora']};
  await h.calculateText(session.page, text, options);
  const curve = await sameSvg('#curve', cliPictures(text, options).plot);
  assert.equal(curve.shown, curve.expected);
  const styles = await session.page.$$eval('#curve polyline.curve', (lines) => lines.map(
    (line) => [line.getAttribute('stroke'), line.getAttribute('stroke-dasharray') || 'solid']));
  assert.equal(styles.length, 8);
  assert.equal(new Set(styles.map(([colour]) => colour)).size, 8, JSON.stringify(styles));
  assert.equal(new Set(styles.map(([, dashes]) => dashes)).size, 8, JSON.stringify(styles));
});

test('selecting a row draws its curve, by pointer and by keys', async () => {
  const text = inputs.fasta(24, 12).replace(/^[^>]*/, '');
  const options = {sets: ['EMBOSS', 'Toseland']};
  await h.calculateText(session.page, text, options);
  const rows = (await h.results(session.page)).rows;
  // A record with residues a few rows down, followed by another with residues.
  const target = rows.findIndex((cells, i) => i >= 3 && cells[1] !== '0' && rows[i + 1]?.[1] !== '0' &&
                                              i + 1 < rows.length);
  assert.ok(target >= 3, 'the input has two records with residues one after the other');
  await session.page.click('#results tbody tr:nth-child(' + (target + 1) + ')');
  await session.page.waitForFunction((id) => document.querySelector('#curve title')?.textContent.includes(id),
                                     {}, rows[target][0]);
  const clicked = await sameSvg('#curve', cliPictures(recordAlone(text, target), options).plot);
  assert.equal(clicked.shown, clicked.expected);
  assert.equal(await session.page.$eval('#results tbody tr[aria-selected=true]', (r) => r.dataset.index),
               String(target));

  await session.page.keyboard.press('ArrowDown');
  const next = target + 1;
  assert.equal(await session.page.$eval('#results tbody tr[aria-selected=true]', (r) => r.dataset.index),
               String(next));
  assert.equal(await session.page.evaluate(() => document.activeElement.dataset.index), String(next));
  await session.page.waitForFunction((id) => document.querySelector('#curve title')?.textContent.includes(id),
                                     {}, rows[next][0]);
  const keyed = await sameSvg('#curve', cliPictures(recordAlone(text, next), options).plot);
  assert.equal(keyed.shown, keyed.expected);
});

test('one record gives a curve and no gel; no residues give neither', async () => {
  await h.calculateText(session.page, '>only\nMKWVTFISLLLLFSSAYS\n', {});
  assert.ok(await session.page.$('#curve > svg'));
  assert.equal(await session.page.$('#gel > svg'), null);
  await h.calculateText(session.page, '>a\n123\n>b\n\n', {});
  assert.equal(await session.page.$('#curve > svg'), null);
  assert.equal(await session.page.$('#gel > svg'), null);
  assert.match(await session.page.$eval('#gel', (g) => g.textContent), /no gel/);
});
