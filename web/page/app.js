// SPDX-License-Identifier: Apache-2.0
// The page: reads the controls, hands the work to the worker and shows what comes back. It
// computes nothing itself; every row, message and picture is the engine's (see worker.js).
'use strict';

const $ = (selector) => document.querySelector(selector);

const ui = {
  form: $('#form'),
  sequences: $('#sequences'),
  file: $('#file'),
  clearFile: $('#clear-file'),
  input: $('#input'),
  proforma: $('#proforma'),
  exact: $('#exact'),
  mono: $('#mono'),
  chargeAt: $('#charge-at'),
  fixedMod: $('#fixed-mod'),
  decimals: $('#decimals'),
  gelSet: $('#gel-set'),
  scales: $('#scales'),
  pkFile: $('#pk-file'),
  calculate: $('#calculate'),
  progress: $('#progress'),
  status: $('#status'),
  messages: $('#messages'),
  table: $('#results'),
  note: $('#table-note'),
  curve: $('#curve'),
  gel: $('#gel'),
  downloads: [$('#download'), $('#download-csv'), $('#download-json')],
};

const number = new Intl.NumberFormat('en-US');
let runId = 0;
let ready = false;
let rowCount = 0; // rows in the table
let selected = -1;
let links = [];

function setStatus(state, text) {
  ui.status.dataset.state = state;
  ui.status.textContent = text;
}

function records(n) {
  return number.format(n) + (n === 1 ? ' record' : ' records');
}

// The text area plays a file of this name: it names the input in messages and in the gel, and
// a record without a header, as a file's name does for velmora-cli.
const kTextName = 'sequences';

function inputName() {
  return ui.file.files.length > 0 ? ui.file.files[0].name : kTextName;
}

function checkedScales() {
  return [...ui.scales.querySelectorAll('input[name=scale]:checked')].map((box) => box.value);
}

// A scale's tooltip: where a loaded one was read from, and what the scale was fitted to
// (peptides, proteins or a published table), as the engine's table or its pK file says.
function scaleTitle(file, fitted) {
  const read = file === undefined ? '' : file ? 'Read from the pK file ' + file : 'Read from a pK file';
  return [read, fitted].filter((text) => text).join('. ');
}

function addScale(name, checked, loaded, file, fitted) {
  const label = document.createElement('label');
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.name = 'scale';
  box.value = name;
  box.checked = checked;
  label.append(box, ' ' + name);
  if (loaded) {
    label.classList.add('loaded');
    if (file)
      label.dataset.file = file;
  }
  label.title = scaleTitle(loaded ? file || '' : undefined, fitted);
  ui.scales.append(label);
}

// The messages shown, then a line for those left out, then the run's notes, which come once
// after everything else (as velmora-cli prints them) and are never left out.
function showMessages(lines, total, notes = []) {
  const shown = lines.slice();
  if (total > lines.length)
    shown.push('(' + number.format(total - lines.length) + ' more messages not shown)');
  shown.push(...notes);
  ui.messages.textContent = shown.join('\n');
  ui.messages.hidden = shown.length === 0;
}

function appendMessage(line) {
  ui.messages.textContent += (ui.messages.textContent ? '\n' : '') + line;
  ui.messages.hidden = false;
}

function showPicture(container, svg, empty) {
  container.replaceChildren();
  if (!svg) {
    const note = document.createElement('p');
    note.className = 'empty';
    note.textContent = empty;
    container.append(note);
    return;
  }
  // The engine's SVG, its texts escaped by velmora-cli's XML escaping; the HTML parser takes it
  // in one pass, three times as fast as an XML parse and an import for a gel of many cells.
  container.innerHTML = svg;
}

function clearResults() {
  for (const link of ui.downloads) {
    link.removeAttribute('href');
    link.setAttribute('aria-disabled', 'true');
  }
  for (const url of links)
    URL.revokeObjectURL(url);
  links = [];
  ui.table.tHead.rows[0].replaceChildren();
  ui.table.tBodies[0].replaceChildren();
  rowCount = 0;
  selected = -1;
  showMessages([], 0);
  showPicture(ui.curve, '', 'The curve of the selected row appears here.');
  showPicture(ui.gel, '', 'Two or more records give a gel.');
}

function fillTable(columns, rows) {
  const head = ui.table.tHead.rows[0];
  head.replaceChildren(...columns.map((name) => {
    const cell = document.createElement('th');
    cell.scope = 'col';
    cell.textContent = name;
    return cell;
  }));
  const body = document.createDocumentFragment();
  rows.forEach((cells, index) => {
    const row = document.createElement('tr');
    row.tabIndex = -1;
    row.dataset.index = index;
    for (const text of cells) {
      const cell = document.createElement('td');
      cell.textContent = text;
      if (text === 'NA')
        cell.className = 'na';
      row.append(cell);
    }
    body.append(row);
  });
  ui.table.tBodies[0].replaceChildren(body);
  rowCount = rows.length;
}

function select(index, focus) {
  const rows = ui.table.tBodies[0].rows;
  if (index < 0 || index >= rows.length)
    return;
  if (selected >= 0 && rows[selected]) {
    rows[selected].removeAttribute('aria-selected');
    rows[selected].tabIndex = -1;
  }
  selected = index;
  rows[index].setAttribute('aria-selected', 'true');
  rows[index].tabIndex = 0;
  if (focus)
    rows[index].focus();
}

// The pH values of #charge-at, or the word that is no number.
function chargeAt() {
  const words = ui.chargeAt.value.split(/[\s,;]+/).filter((word) => word !== '');
  const bad = words.find((word) => !/^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(word));
  return bad !== undefined ? {bad} : {values: words.map(Number), words};
}

function fixedMods() {
  return ui.fixedMod.value.split(/\s+/).filter((word) => word !== '');
}

// As --decimals, which applies to the exact pI only.
function decimals() {
  return ui.exact.checked ? Number(ui.decimals.value) : 4;
}

// The gel's scale: one of the checked ones (the first unless another is chosen).
function syncGelSets() {
  const checked = checkedScales();
  const shown = checked.length > 0 ? checked : ['EMBOSS'];
  const chosen = ui.gelSet.value;
  ui.gelSet.replaceChildren(...shown.map((name) => new Option(name, name)));
  ui.gelSet.value = shown.includes(chosen) ? chosen : shown[0];
}

function run() {
  if (!ready)
    return;
  const file = ui.file.files.length > 0 ? ui.file.files[0] : null;
  const id = ++runId;
  clearResults();
  const pHs = chargeAt();
  if (pHs.bad !== undefined) {
    setStatus('error', 'These options cannot be used: the charge\'s pH \'' + pHs.bad +
                       '\' is not a number.');
    return;
  }
  if (!Number.isInteger(decimals())) {
    setStatus('error', 'These options cannot be used: decimals of the exact pI are a whole ' +
                       'number from 4 to 9.');
    return;
  }
  ui.progress.removeAttribute('value');
  setStatus('running', file ? 'Reading ' + file.name + '…' : 'Calculating…');
  syncGelSets();
  const options = {
    input: ui.input.value,
    proforma: ui.proforma.checked,
    exact: ui.exact.checked,
    mono: ui.mono.checked,
    sets: checkedScales(),
    chargeAt: pHs.values,
    fixedMods: fixedMods(),
    decimals: decimals(),
    gelSet: ui.gelSet.value,
    name: inputName(),
  };
  worker.postMessage(file ? {type: 'run', id, options, file} :
                            {type: 'run', id, options, text: ui.sequences.value});
}

// The velmora-cli command for the same input and options, for an input too large for the page.
function cliCommand() {
  const args = ['velmora-cli'];
  if (ui.input.value !== 'fasta')
    args.push('--input', ui.input.value);
  for (const id of ['proforma', 'exact', 'mono'])
    if (ui[id].checked)
      args.push('--' + id);
  if (ui.exact.checked && decimals() !== 4)
    args.push('--decimals', String(decimals()));
  for (const word of chargeAt().words || [])
    args.push('--charge-at', quote(word));
  for (const mod of fixedMods())
    args.push('--fixed-mod', quote(mod));
  for (const name of checkedScales()) {
    const file = ui.scales.querySelector('input[value="' + CSS.escape(name) + '"]').parentElement
                   .dataset.file;
    args.push(...(file ? ['--pk-file', quote(file)] : ['-s', name]));
  }
  const name = inputName();
  const base = name.replace(/\.gz$/i, '').replace(/\.[^.]*$/, '') || 'velmora';
  return args.join(' ') + ' ' + quote(name) + ' > ' + quote(base + '.tsv');
}

// A word for a POSIX shell.
function quote(word) {
  return /^[\w.,@%+=:\/-]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'";
}

function finish(message) {
  ui.progress.max = 1;
  ui.progress.value = 1;
  // The preview has filled the table already when there were that many rows.
  if (rowCount === 0)
    fillTable(message.columns, message.rows);
  const base = inputName().replace(/\.gz$/i, '').replace(/\.[^.]*$/, '') || 'velmora';
  const blobs = [message.tsv, message.csv, message.json];
  const extensions = ['tsv', 'csv', 'json'];
  ui.downloads.forEach((link, i) => {
    const url = URL.createObjectURL(blobs[i]);
    links.push(url);
    link.href = url;
    link.download = base + '.' + extensions[i];
    link.removeAttribute('aria-disabled');
  });
  // A run stopped at the budget counted the records it kept, not the input's (the count in
  // the note's own digits).
  const notes = message.stopped ?
    message.notes.map((line) => line + '; counted in the ' + message.records + ' records kept') :
    message.notes;
  showMessages(message.messages, message.messageCount, notes);
  ui.note.textContent = message.records > rowCount ?
    'The first ' + number.format(rowCount) + ' of ' + number.format(message.records) +
      ' rows; the downloads hold all of them.' :
    'Select a row (click, or the arrow keys) for its titration curve.';
  if (message.curveIndex >= 0 && message.curveIndex < rowCount)
    select(message.curveIndex, false);
  showPicture(ui.curve, message.curve, 'No record has residues: no curve.');
  showPicture(ui.gel, message.gel, message.records >= 2 ? 'No record has residues: no gel.' :
                                                          'Two or more records give a gel.');
  const seconds = message.seconds.toFixed(message.seconds < 10 ? 2 : 1);
  if (message.stopped) {
    const gb = (message.budget / 1e9).toLocaleString('en-US');
    setStatus('stopped', 'Stopped after ' + records(message.records) + ': their rows reached ' +
                         'the ' + gb + ' GB this page holds. The downloads hold these ' +
                         number.format(message.records) + ' rows. velmora-cli reads a file ' +
                         'of any size: ' + cliCommand() + '.');
    ui.note.textContent = 'The first ' + number.format(rowCount) + ' of the ' +
                          number.format(message.records) + ' rows kept; the downloads hold them all.';
  } else if (message.faulted) {
    setStatus('error', records(message.records) + ' done; the input ended in a fault (see ' +
                       'the messages).');
  } else {
    setStatus('done', records(message.records) + ' done in ' + seconds + ' s' +
                      (message.messageCount + notes.length > 0 ? ', with messages.' : '.'));
  }
}

function onWorkerMessage(event) {
  const message = event.data;
  switch (message.type) {
  case 'scales':
    ui.scales.replaceChildren();
    message.names.forEach((name, i) => addScale(name, i === 0, i >= message.builtIn, '',
                                                message.fits[i]));
    syncGelSets();
    ready = true;
    ui.calculate.disabled = false;
    setStatus('idle', 'Ready.');
    break;
  case 'pk-file':
    if (message.error) {
      appendMessage(message.error);
    } else {
      // A file of a scale loaded already (names match whatever their case) replaced it: its
      // box stays where it was, checked, under the new file's spelling of the name.
      const boxes = [...ui.scales.querySelectorAll('label.loaded input[name=scale]')];
      const replaced = boxes.find((box) => box.value.toLowerCase() === message.scale.toLowerCase());
      if (replaced) {
        replaced.value = message.scale;
        replaced.checked = true;
        replaced.nextSibling.textContent = ' ' + message.scale;
        replaced.parentElement.title = scaleTitle(message.name, message.fitted);
        replaced.parentElement.dataset.file = message.name;
      } else {
        addScale(message.scale, true, true, message.name, message.fitted);
      }
      syncGelSets();
    }
    break;
  case 'progress':
    if (message.id !== runId)
      break;
    if (message.total > 0) {
      ui.progress.max = message.total;
      ui.progress.value = Math.min(message.read, message.total);
    }
    setStatus('running', records(message.records) + ' done…');
    break;
  case 'preview':
    if (message.id === runId)
      fillTable(message.columns, message.rows);
    break;
  case 'done':
    if (message.id === runId)
      finish(message);
    break;
  case 'curve':
    if (message.id === runId && message.index === selected)
      showPicture(ui.curve, message.svg, 'This record has no residues: no curve.');
    break;
  case 'refused':
    if (message.id === runId) {
      ui.progress.value = 0;
      setStatus('error', 'These options cannot be used: ' + message.error + '.');
    }
    break;
  case 'failed':
    if (message.id === undefined || message.id === runId) {
      ui.progress.value = 0;
      setStatus('error', 'Failed: ' + message.error);
    }
    break;
  }
}

ui.form.addEventListener('submit', (event) => {
  event.preventDefault();
  run();
});

ui.sequences.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
    event.preventDefault();
    run();
  }
});

ui.file.addEventListener('change', () => {
  const chosen = ui.file.files.length > 0;
  ui.sequences.disabled = chosen;
  ui.clearFile.hidden = !chosen;
  if (chosen)
    run();
});

ui.scales.addEventListener('change', syncGelSets);
ui.exact.addEventListener('change', () => { ui.decimals.disabled = !ui.exact.checked; });

ui.clearFile.addEventListener('click', () => {
  ui.file.value = '';
  ui.sequences.disabled = false;
  ui.clearFile.hidden = true;
  ui.sequences.focus();
});

ui.pkFile.addEventListener('change', async () => {
  for (const file of ui.pkFile.files)
    worker.postMessage({type: 'pk-file', name: file.name, text: await file.text()});
  ui.pkFile.value = '';
});

function selectAndDraw(index, focus) {
  if (index < 0 || index >= rowCount)
    return;
  select(index, focus);
  worker.postMessage({type: 'curve', id: runId, index});
}

ui.table.tBodies[0].addEventListener('click', (event) => {
  const row = event.target.closest('tr');
  if (row)
    selectAndDraw(Number(row.dataset.index), true);
});

ui.table.tBodies[0].addEventListener('keydown', (event) => {
  const moves = {ArrowDown: 1, ArrowUp: -1, PageDown: 20, PageUp: -20};
  if (event.key in moves) {
    event.preventDefault();
    selectAndDraw(Math.max(0, Math.min(rowCount - 1, selected + moves[event.key])), true);
  } else if (event.key === 'Home' || event.key === 'End') {
    event.preventDefault();
    selectAndDraw(event.key === 'Home' ? 0 : rowCount - 1, true);
  }
});

// Opened as a file, the browser starts no worker, so the engine cannot load: say so, and how to
// serve the page instead.
function startWorker() {
  const serve = ' Serve the folder instead: tools/web in a Velmora checkout, or ' +
                'python3 -m http.server in the folder of index.html, then open the address it ' +
                'prints (http://127.0.0.1:8000/).';
  if (location.protocol === 'file:') {
    setStatus('error', 'The engine cannot load from a page opened as a file (file://): browsers ' +
                       'start no worker there.' + serve);
    return null;
  }
  try {
    return new Worker('worker.js', {type: 'module'});
  } catch (error) {
    setStatus('error', 'The engine could not be started (' + (error && error.message || error) +
                       ').' + serve);
    return null;
  }
}

const worker = startWorker();
clearResults();
if (worker) {
  worker.onmessage = onWorkerMessage;
  worker.onerror = (event) => {
    setStatus('error', 'The engine stopped: ' + (event.message || 'unknown error'));
  };
  worker.postMessage({type: 'hello'});
}
