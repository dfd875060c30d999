// SPDX-License-Identifier: Apache-2.0
// The page's worker: it owns the engine (velmora.wasm) and runs every calculation, so the page
// stays responsive. A file is streamed from disk into the engine while it computes; gzip is
// inflated on the way by the browser's own decoder. Rows leave in pieces, copied out of the
// engine's memory as they come, and reach the page as Blobs, which it links without a copy.
//
// A large plain file is read in parts, as velmora-cli's threads read one: each part starts
// where a record starts, and helper workers (this script again, each with an engine of its own,
// for the page has no shared memory) make the rows of the later parts while this one makes the
// first's. The rows, messages and gel records are then put back in input order, and a fault
// drops what follows it, as velmora-cli does.
'use strict';

importScripts('velmora.js');

const engine = createVelmora();
const isHelper = self.location.search === '?part';
// The first rows, shown in the page's table; the downloads hold all of them.
const kPreviewRows = 200;
// The messages the page shows; the count says how many more there were.
const kShownMessages = 1000;
// Rows are copied out of the engine's memory once this much input has gone in.
const kOutputPiece = 1 << 20;
// The most rows a run holds, the three formats together (the page says so when a run reaches
// it): a gzip file of a few MB may inflate to rows of many GB, which no tab can hold.
const kRowBudget = 1e9;
const kProgressInterval = 100; // ms
// Files from this size on are read in parts, one per engine.
const kSplitSize = 16 << 20;
// Where a part may start is looked for this far past its share's start.
const kSplitWindow = 1 << 20;

let currentRun = 0;
// The session of the last run, kept for the curves of its rows, and the one a file streams
// into: a newer run may start while an older one awaits its file, which then ends its own.
let session = null;
let sessionRun = 0;
let streaming = null;
// The helpers, and what the last run's parts were: how many records each, for the curves.
const helpers = [];
let parts = null;
const waiting = new Map(); // replies of helpers awaited, by key
// The gzip file a helper inflates for this worker's session, while the session computes.
let inflow = null;
// A helper's side of that: chunks sent and not yet taken, and the wait for room.
let unacknowledged = 0;
let room = null;
const kInflatedAhead = 8;
const kInflatedPiece = 1 << 20;

function post(message, transfer) {
  self.postMessage(message, transfer || []);
}

function startHelpers() {
  // Up to four parts: past that, reading the file is what the run waits for.
  const cores = self.navigator.hardwareConcurrency || 2;
  const count = Math.max(1, Math.min(3, cores - 1));
  for (let i = 0; i < count; ++i) {
    const helper = new Worker('worker.js?part');
    helper.onmessage = (event) => {
      const reply = event.data;
      if (reply.type === 'part-progress') {
        if (parts && parts.id === reply.id)
          parts.progress[reply.part] = reply;
        return;
      }
      if (reply.type.startsWith('inflated')) {
        if (inflow && inflow.id === reply.id)
          inflow.take(reply);
        return;
      }
      const key = reply.type + ':' + reply.id + ':' + reply.part + ':' + (reply.index ?? '');
      const resolve = waiting.get(key);
      if (resolve) {
        waiting.delete(key);
        resolve(reply);
      }
    };
    helpers.push(helper);
  }
}

function ask(helper, message, key) {
  return new Promise((resolve) => {
    waiting.set(key, resolve);
    helper.postMessage(message);
  });
}

self.onmessage = async (event) => {
  const message = event.data;
  let velmora;
  try {
    velmora = await engine;
  } catch (error) {
    post({type: 'failed', id: message.id, error: 'the engine could not be loaded: ' + error});
    return;
  }
  switch (message.type) {
  case 'hello':
    if (!isHelper)
      startHelpers();
    post({type: 'scales', names: velmora.scaleNames(), builtIn: velmora.scaleNames().length});
    break;
  case 'pk-file': {
    const loaded = velmora.loadPkFile(message.text, message.name);
    // The helpers load it too, so that their sessions find its scale.
    for (const helper of helpers)
      helper.postMessage(message);
    if (!isHelper)
      post({type: 'pk-file', name: message.name, error: loaded.error, scale: loaded.name,
            names: velmora.scaleNames()});
    break;
  }
  case 'run':
    currentRun = message.id;
    parts = null;
    for (const helper of helpers)
      helper.postMessage({type: 'cancel', id: message.id});
    try {
      await run(velmora, message);
    } catch (error) {
      post({type: 'failed', id: message.id, error: String(error && error.message || error)});
    }
    break;
  case 'curve':
    post({type: 'curve', id: message.id, index: message.index, svg: await curveOf(message)});
    break;
  // A helper's side.
  case 'cancel':
    currentRun = message.id;
    // An inflating loop waiting for room sees the cancel at once.
    if (room) {
      room();
      room = null;
    }
    break;
  case 'part':
    currentRun = message.id;
    await runPart(velmora, message);
    break;
  case 'inflate':
    currentRun = message.id;
    await inflateFor(message);
    break;
  case 'inflated-ack':
    --unacknowledged;
    if (room && unacknowledged < kInflatedAhead) {
      room();
      room = null;
    }
    break;
  case 'part-curve':
    post({type: 'part-curve', id: message.id, part: message.part, index: message.index,
          svg: session && sessionRun === message.id ? session.curve(message.index) : ''});
    break;
  }
};

// The curve of a row of the last run: its own session's, or a helper's for a later part.
async function curveOf(message) {
  if (!session || sessionRun !== message.id)
    return '';
  if (!parts || parts.id !== message.id || message.index < parts.records[0])
    return session.curve(message.index);
  let index = message.index - parts.records[0];
  for (let part = 1; part < parts.records.length; ++part) {
    if (index < parts.records[part]) {
      const reply = await ask(helpers[part - 1],
                              {type: 'part-curve', id: message.id, part, index},
                              'part-curve:' + message.id + ':' + part + ':' + index);
      return reply.svg;
    }
    index -= parts.records[part];
  }
  return '';
}

// The rows of one format, gathered piece by piece, each a Blob at once: the browser keeps its
// bytes outside the worker's heap, and the whole is a Blob of them, made without a copy.
class Output {
  constructor() {
    this.pieces = [];
    this.size = 0;
  }
  take(view) {
    if (view.length > 0) {
      this.pieces.push(new Blob([view]));
      this.size += view.length;
    }
  }
  blob(type) {
    return new Blob(this.pieces, {type});
  }
}

// The first rows of the TSV, split into cells for the table.
class Preview {
  constructor(header) {
    this.rows = [];
    this.decoder = new TextDecoder();
    this.partial = '';
    this.headerSkipped = !header;
  }
  full() {
    return this.rows.length >= kPreviewRows;
  }
  take(bytes) {
    if (this.full())
      return;
    const lines = (this.partial + this.decoder.decode(bytes, {stream: true})).split('\n');
    this.partial = lines.pop();
    for (const line of lines) {
      if (!this.headerSkipped) {
        this.headerSkipped = true;
        continue;
      }
      if (this.full())
        break;
      this.rows.push(line.split('\t'));
    }
  }
}

// One session and what it makes: rows in three formats, the first rows, the messages.
function feeder(velmora, job, current, onPreview) {
  const state = {
    outputs: [new Output(), new Output(), new Output()],
    preview: new Preview(!job.options.continuation),
    messages: [],
    messageCount: 0,
    // Rows held, and whether the run stopped at its budget.
    held: 0,
    stopped: false,
  };
  let pending = 0; // bytes handed in since the rows were last taken
  let previewSent = false;
  state.takeRows = () => {
    for (let format = 0; format < 3; ++format) {
      const view = current.output(format);
      if (format === 0)
        state.preview.take(view);
      state.outputs[format].take(view);
    }
    current.clearOutput();
    for (const line of current.takeMessages()) {
      if (state.messages.length < kShownMessages)
        state.messages.push(line);
      ++state.messageCount;
    }
    pending = 0;
    if (!previewSent && state.preview.full() && onPreview) {
      previewSent = true;
      onPreview(state.preview.rows);
    }
    state.held = state.outputs.reduce((n, output) => n + output.size, 0);
    if (!state.stopped && state.held >= job.budget) {
      // The records read whole so far get their rows, in every format; nothing more is read.
      state.stopped = true;
      current.stop();
      state.takeRows();
    }
  };
  state.give = (bytes) => {
    // room() may grow the engine's memory, so its view is taken afresh after it.
    const at = current.room(bytes.length);
    velmora.HEAPU8.set(bytes, at);
    current.commit(bytes.length);
    pending += bytes.length;
    if (pending >= kOutputPiece)
      state.takeRows();
  };
  return state;
}

function newSession(velmora, job) {
  if (session && session !== streaming)
    session.delete();
  session = velmora.makeSession(job.options);
  sessionRun = job.id;
  return session;
}

async function run(velmora, job) {
  const started = performance.now();
  job.budget = kRowBudget;
  const refused = velmora.checkOptions(job.options);
  if (refused) {
    post({type: 'refused', id: job.id, error: refused});
    return;
  }
  const current = newSession(velmora, job);
  const state = feeder(velmora, job, current, (rows) => {
    post({type: 'preview', id: job.id, columns: current.columns(), rows});
  });
  let lastProgress = 0;
  let partRecords = () => 0;
  let partRead = () => 0;
  const progress = (read, total) => {
    const now = performance.now();
    if (now - lastProgress < kProgressInterval)
      return;
    lastProgress = now;
    post({type: 'progress', id: job.id, read: read + partRead(), total,
          records: current.records() + partRecords()});
  };

  let others = [];
  if (job.file) {
    const split = await splitPoints(velmora, job);
    let first = job.file;
    if (split) {
      // The later parts go to the helpers at once; this worker reads the first.
      const ends = split.slice(1).concat([job.file.size]);
      const run = {id: job.id, records: [], progress: []};
      // Each part holds its share of the rows; the run keeps the parts up to the first that
      // stopped at its share, so that the rows kept are the first of the file.
      const share = Math.floor(kRowBudget / split.length);
      job.budget = share;
      others = split.slice(1).map((from, i) => ask(helpers[i], {
        type: 'part', id: job.id, part: i + 1, file: job.file, from, to: ends[i + 1],
        budget: share, options: Object.assign({}, job.options, {continuation: true}),
      }, 'part-done:' + job.id + ':' + (i + 1) + ':'));
      parts = run;
      partRecords = () => run.progress.reduce((n, p) => n + (p ? p.records : 0), 0);
      partRead = () => run.progress.reduce((n, p) => n + (p ? p.read : 0), 0);
      first = job.file.slice(0, split[1]);
    }
    streaming = current;
    const cancelled = await streamFile(Object.assign({}, job, {file: first}), current, state.give,
                                       (read) => progress(read, job.file.size), !!split);
    if (streaming === current)
      streaming = null;
    if (cancelled) {
      current.delete();
      if (session === current)
        session = null;
      return;
    }
  } else {
    // In pieces, as a file's bytes come, so that the rows leave the engine as they are made.
    const bytes = new TextEncoder().encode(job.text);
    for (let at = 0; at < bytes.length && !current.finished(); at += kOutputPiece)
      state.give(bytes.subarray(at, at + kOutputPiece));
    if (!current.finished())
      current.end();
  }
  state.takeRows();
  const done = await gather(velmora, job, current, state, await Promise.all(others));
  if (currentRun !== job.id)
    return;
  done.seconds = (performance.now() - started) / 1000;
  post(done);
}

// Where the parts of the file start, as velmora-cli's threads split a file: the first at 0,
// each other at the first record start past its share's; null when the file is read whole.
async function splitPoints(velmora, job) {
  const file = job.file;
  if (helpers.length === 0 || file.size < kSplitSize)
    return null;
  if (!velmora.splittable(new Uint8Array(await file.slice(0, 4096).arrayBuffer())))
    return null;
  const count = helpers.length + 1;
  const starts = [0];
  for (let part = 1; part < count; ++part) {
    const share = Math.floor(part * file.size / count);
    const bytes = new Uint8Array(await file.slice(share - 1, share + kSplitWindow).arrayBuffer());
    const at = velmora.firstRecordStart(job.options.input, bytes);
    // A record longer than the window: the part goes on into the next share.
    if (at < bytes.length - 1 && share + at > starts[starts.length - 1])
      starts.push(share + at);
  }
  return starts.length > 1 ? starts : null;
}

// The run's result: this session's, then each later part's in input order up to the first
// that failed.
async function gather(velmora, job, current, state, later) {
  const tsv = [state.outputs[0].blob()];
  const csv = [state.outputs[1].blob()];
  const json = [state.outputs[2].blob()];
  const messages = state.messages;
  let messageCount = state.messageCount;
  let records = current.records();
  let faulted = current.faulted();
  let stopped = state.stopped;
  const counts = [records];
  for (const part of later) {
    if (faulted || stopped)
      break;
    tsv.push(part.tsv);
    csv.push(part.csv);
    json.push(part.json);
    for (const line of part.messages)
      if (messages.length < kShownMessages)
        messages.push(line);
    messageCount += part.messageCount;
    records += part.records;
    counts.push(part.records);
    faulted = part.faulted;
    stopped = part.stopped;
    // The later records on this session's gel, after its own.
    const gel = part.gel;
    const count = gel.pI.length;
    if (count > 0) {
      const at = current.gelRoom(count, gel.ids.length);
      velmora.HEAPF64.set(gel.pI, at / 8);
      velmora.HEAPF64.set(gel.mass, at / 8 + count);
      velmora.HEAPU32.set(gel.idEnds, at / 4 + 4 * count);
      velmora.HEAPU8.set(gel.ids, at + 20 * count);
      current.addGelRecords(count);
    }
    if (!state.preview.full())
      state.preview.take(new Uint8Array(await part.tsv.slice(0, 1 << 20).arrayBuffer()));
  }
  if (parts && parts.id === job.id)
    parts.records = counts;
  let curveIndex = current.firstModelled();
  let curve = curveIndex >= 0 ? current.curve(curveIndex) : '';
  for (let part = 1, before = counts[0]; curveIndex < 0 && part < counts.length; ++part) {
    if (later[part - 1].firstModelled >= 0) {
      curveIndex = before + later[part - 1].firstModelled;
      curve = await curveOf({id: job.id, index: curveIndex});
    }
    before += counts[part];
  }
  return {
    type: 'done',
    id: job.id,
    records,
    faulted,
    stopped,
    budget: kRowBudget,
    columns: current.columns(),
    rows: state.preview.rows,
    messages,
    messageCount,
    tsv: new Blob(tsv, {type: 'text/tab-separated-values'}),
    csv: new Blob(csv, {type: 'text/csv'}),
    json: new Blob(json, {type: 'application/x-ndjson'}),
    curveIndex,
    curve,
    // As --gel: the picture of two or more records.
    gel: records >= 2 ? current.gel() : '',
  };
}

// A helper's part: the records that start in [from, to) of the file, from a record start on.
async function runPart(velmora, job) {
  const current = newSession(velmora, job);
  const state = feeder(velmora, job, current, null);
  let lastProgress = 0;
  const progress = (read) => {
    const now = performance.now();
    if (now - lastProgress < kProgressInterval)
      return;
    lastProgress = now;
    post({type: 'part-progress', id: job.id, part: job.part, read, records: current.records()});
  };
  streaming = current;
  const cancelled = await streamPlain(job.file.slice(job.from, job.to), job, current, state.give,
                                      progress);
  if (streaming === current)
    streaming = null;
  if (cancelled)
    return;
  state.takeRows();
  const gel = current.gelRecords();
  const copy = {pI: gel.pI.slice(), mass: gel.mass.slice(), idEnds: gel.idEnds.slice(),
                ids: gel.ids.slice()};
  post({
    type: 'part-done', id: job.id, part: job.part,
    tsv: state.outputs[0].blob(), csv: state.outputs[1].blob(), json: state.outputs[2].blob(),
    messages: state.messages, messageCount: state.messageCount,
    records: current.records(), faulted: current.faulted(), stopped: state.stopped,
    firstModelled: current.firstModelled(), gel: copy,
  }, [copy.pI.buffer, copy.mass.buffer, copy.idEnds.buffer, copy.ids.buffer]);
}

// Streams the file into the session; true when a newer run took over. A first part of a file
// (part) is plain text, its head checked already.
async function streamFile(job, current, give, progress, part) {
  const file = job.file;
  if (!part) {
    const head = new Uint8Array(await file.slice(0, 2).arrayBuffer());
    if (head.length === 2 && head[0] === 0x1f && head[1] === 0x8b)
      return helpers.length > 0 ? streamInflated(job, current, give, progress)
                                : streamGzip(job, current, give, progress);
  }
  return streamPlain(file, job, current, give, progress);
}

// gzip inflated by a helper, so that inflating and computing run side by side: its text comes
// in chunks, each taken as it arrives and acknowledged, which lets the helper go on.
function streamInflated(job, current, give, progress) {
  const helper = helpers[0];
  return new Promise((resolve) => {
    const stop = (cancelled) => {
      inflow = null;
      resolve(cancelled);
    };
    inflow = {
      id: job.id,
      take(reply) {
        if (currentRun !== job.id)
          return stop(true);
        if (reply.type === 'inflated') {
          give(reply.bytes);
          helper.postMessage({type: 'inflated-ack'});
          if (current.finished()) {
            // The input failed: nothing after the fault is read.
            helper.postMessage({type: 'cancel', id: -job.id});
            return stop(false);
          }
          progress(reply.read, job.file.size);
        } else if (reply.type === 'inflated-fault') {
          current.fail(reply.fault, reply.whole);
          stop(false);
        } else if (reply.type === 'inflated-end') {
          current.end();
          stop(false);
        }
      },
    };
    helper.postMessage({type: 'inflate', id: job.id, file: job.file});
  });
}

// A helper's side: the file inflated as streamGzip reads it, its text sent on in chunks.
async function inflateFor(job) {
  unacknowledged = 0;
  room = null;
  let read = 0;
  // The decoder's pieces (64 KiB) gathered into larger ones, so that fewer messages and
  // acknowledgements go between the workers.
  let gathered = new Uint8Array(kInflatedPiece);
  let filled = 0;
  const send = () => {
    if (filled === 0)
      return;
    const chunk = gathered.subarray(0, filled);
    post({type: 'inflated', id: job.id, bytes: chunk, read}, [gathered.buffer]);
    ++unacknowledged;
    gathered = new Uint8Array(kInflatedPiece);
    filled = 0;
  };
  const give = (bytes) => {
    for (let at = 0; at < bytes.length;) {
      const n = Math.min(bytes.length - at, kInflatedPiece - filled);
      gathered.set(bytes.subarray(at, at + n), filled);
      filled += n;
      at += n;
      if (filled === kInflatedPiece)
        send();
    }
  };
  const sink = {
    finished: () => false,
    fail: (fault, whole) => {
      send();
      post({type: 'inflated-fault', id: job.id, fault, whole});
    },
    end: () => {
      send();
      post({type: 'inflated-end', id: job.id});
    },
  };
  const progress = (compressed) => {
    read = compressed;
  };
  const wait = async () => {
    if (unacknowledged >= kInflatedAhead)
      await new Promise((resolve) => { room = resolve; });
  };
  await streamGzip(job, sink, give, progress, wait);
}

async function streamPlain(blob, job, current, give, progress) {
  const reader = blob.stream().getReader();
  let read = 0;
  for (;;) {
    let result;
    try {
      result = await reader.read();
    } catch (error) {
      current.fail('cannot read the file (' + describe(error) + ')', false);
      return false;
    }
    if (currentRun !== job.id) {
      reader.cancel();
      return true;
    }
    if (result.done)
      break;
    read += result.value.length;
    give(result.value);
    if (current.finished()) {
      // The input failed: nothing after the fault is read.
      reader.cancel();
      return false;
    }
    progress(read, blob.size);
  }
  current.end();
  return false;
}

function describe(error) {
  return String(error && error.message || error).replace(/\.$/, '');
}

// gzip, member after member, as velmora-cli reads it: the browser's decoder takes one member
// and calls what follows junk, so each further member is found and decoded on its own. Zero
// bytes may pad the end; anything else after the last member is a fault.
async function streamGzip(job, current, give, progress, wait) {
  const file = job.file;
  let start = 0;
  let text = 0; // bytes inflated, all members
  for (;;) {
    let read = 0;
    const reader = file.slice(start).stream().pipeThrough(new TransformStream({
      transform(chunk, controller) {
        read += chunk.length;
        controller.enqueue(chunk);
      },
    })).pipeThrough(new DecompressionStream('gzip')).getReader();
    let length = 0; // of the member's text
    let fault = null;
    for (;;) {
      let result;
      try {
        result = await reader.read();
      } catch (error) {
        fault = error;
        break;
      }
      if (currentRun !== job.id) {
        reader.cancel();
        return true;
      }
      if (result.done)
        break;
      length += result.value.length;
      text += result.value.length;
      give(result.value);
      if (current.finished()) {
        reader.cancel();
        return false;
      }
      progress(start + read, file.size);
      if (wait)
        await wait();
    }
    if (!fault)
      break;
    if (!/junk/i.test(describe(fault))) {
      // velmora-cli names the fault of a stream it cannot inflate; the browser's decoder says
      // less, so its words are passed on.
      current.fail('corrupt or truncated gzip data (' + describe(fault) + ')', false);
      return false;
    }
    const next = await memberEnd(file, start, length);
    if (next === null) {
      current.fail('unexpected data after the end of the gzip stream', true);
      return false;
    }
    if (next.padding)
      break;
    start = next.at;
  }
  // The engine's reader would call it an empty file: it never sees the gzip.
  if (text === 0)
    current.fail('empty input (after decompression)', true);
  else
    current.end();
  return false;
}

// Where the gzip member that starts at `start` and inflates to `length` bytes ends: its last
// four bytes hold that length (mod 2^32), and another member's magic bytes follow, or zero
// bytes to the end. Null when neither does.
async function memberEnd(file, start, length) {
  const size = [length & 0xff, (length >>> 8) & 0xff, (length >>> 16) & 0xff, (length >>> 24) & 0xff];
  const kPiece = 4 << 20;
  // The smallest member is 18 bytes: header, an empty block and trailer.
  for (let from = start + 18; from < file.size; from += kPiece) {
    const bytes = new Uint8Array(await file.slice(from - 4, Math.min(file.size, from + kPiece + 3))
                                   .arrayBuffer());
    for (let q = bytes.indexOf(0x1f, 4); q >= 0 && q < kPiece + 4; q = bytes.indexOf(0x1f, q + 1)) {
      if (bytes[q + 1] === 0x8b && bytes[q + 2] === 0x08 && size.every((b, i) => bytes[q - 4 + i] === b))
        return {at: from - 4 + q, padding: false};
    }
  }
  // Zero padding: the trailer ends at most four bytes after the last byte that is not zero.
  const tail = new Uint8Array(await file.slice(Math.max(start, file.size - (1 << 20))).arrayBuffer());
  let last = tail.length - 1;
  while (last >= 0 && tail[last] === 0)
    --last;
  if (last === tail.length - 1)
    return null;
  for (let end = last + 1; end <= Math.min(tail.length, last + 5); ++end) {
    if (end >= 4 && size.every((b, i) => tail[end - 4 + i] === b))
      return {at: file.size, padding: true};
  }
  return null;
}
