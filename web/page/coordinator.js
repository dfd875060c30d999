// SPDX-License-Identifier: Apache-2.0
// The page's worker: it owns an engine and runs every calculation the page asks for, so that
// the page stays responsive. A file streams from disk into the engine while it computes (gzip
// inflated by a helper meanwhile); a large plain file is read in parts, as velmora-cli's
// threads read one: each part starts where a record starts, helpers (helper.js) make the rows
// of the later parts while this worker makes the first's, and the rows, messages and gel
// records are put back in input order, a fault or the budget dropping what follows, as
// velmora-cli drops what follows a fault.
import {Sessions, addGelRecords, longRecordNote, splittable} from './engine.js';
import {Feeder, kRowBudget, kShownMessages, refusedMessage} from './rows.js';
import {isGzip, streamGzip, streamPlain} from './reading.js';

const kProgressInterval = 100; // ms
// Files from this size on are read in parts, one per engine.
const kSplitSize = 16 << 20;
// Where a part may start is looked for this far past its share's start.
const kSplitWindow = 1 << 20;

const sessions = new Sessions();
const helpers = [];
// What the last run's parts were: how many records each, for the curves.
let parts = null;
const waiting = new Map(); // replies of helpers awaited, by key
// The gzip file a helper inflates for this worker's session, while the session computes.
let inflow = null;

function post(message, transfer) {
  self.postMessage(message, transfer || []);
}

function live(id) {
  return () => sessions.currentRun === id;
}

// Replies of a helper: progress and inflated text as they come, the rest to whoever awaits it.
function fromHelper(event) {
  const reply = event.data;
  if (reply.type === 'part-progress') {
    if (parts && parts.id === reply.id)
      parts.progress[reply.part] = reply;
  } else if (reply.type.startsWith('inflated')) {
    if (inflow && inflow.id === reply.id)
      inflow.take(reply);
  } else {
    const key = reply.type + ':' + reply.id + ':' + reply.part + ':' + (reply.index ?? '');
    const resolve = waiting.get(key);
    if (resolve) {
      waiting.delete(key);
      resolve(reply);
    }
  }
}

function startHelpers() {
  // Up to four parts: past that, reading the file is what the run waits for.
  const cores = self.navigator.hardwareConcurrency || 2;
  const count = Math.max(1, Math.min(3, cores - 1));
  for (let i = 0; i < count; ++i) {
    const helper = new Worker('worker.js?part', {type: 'module'});
    helper.onmessage = fromHelper;
    helpers.push(helper);
  }
}

function ask(helper, message, key) {
  return new Promise((resolve) => {
    waiting.set(key, resolve);
    helper.postMessage(message);
  });
}

// The curve of a row of the last run: its own session's, or a helper's for a later part.
async function curveOf(message) {
  const session = sessions.of(message.id);
  if (!session)
    return '';
  if (!parts || parts.id !== message.id || message.index < parts.records[0])
    return session.curve(message.index);
  let index = message.index - parts.records[0];
  for (let part = 1; part < parts.records.length; ++part) {
    if (index < parts.records[part]) {
      const reply = await ask(helpers[part - 1], {type: 'part-curve', id: message.id, part, index},
                              'part-curve:' + message.id + ':' + part + ':' + index);
      return reply.svg;
    }
    index -= parts.records[part];
  }
  return '';
}

// Where the parts of the file start, as velmora-cli's threads split a file: the first at 0,
// each other at the first record start past its share's; null when the file is read whole.
async function splitPoints(velmora, job) {
  const file = job.file;
  if (helpers.length === 0 || file.size < kSplitSize || !await splittable(velmora, file))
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

// gzip inflated by a helper, so that inflating and computing run side by side: its text comes
// in chunks, each taken as it arrives and acknowledged once the rows made of it may be kept
// (settle), which lets the helper go on.
function streamInflated(job, current, give, progress, settle) {
  const helper = helpers[0];
  return new Promise((resolve, reject) => {
    const stop = (cancelled) => {
      inflow = null;
      resolve(cancelled);
    };
    inflow = {
      id: job.id,
      take(reply) {
        if (sessions.currentRun !== job.id)
          return stop(true);
        if (reply.type === 'inflated') {
          give(reply.bytes);
          if (current.finished()) {
            // The input failed, or the rows reached their budget: nothing more is read.
            helper.postMessage({type: 'cancel', id: -job.id});
            return stop(false);
          }
          progress(reply.read, job.file.size);
          settle().then(() => helper.postMessage({type: 'inflated-ack'}), (error) => {
            // The browser would not keep the rows: nothing more is inflated.
            helper.postMessage({type: 'cancel', id: -job.id});
            inflow = null;
            reject(error);
          });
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

// Streams the file (or its first part, plain text whose head is checked already) into the
// session; true when a newer run took over.
async function streamFile(job, file, current, feeder, progress, firstPart) {
  const give = (bytes) => feeder.give(bytes);
  const settle = () => feeder.settle();
  if (!firstPart && isGzip(new Uint8Array(await file.slice(0, 2).arrayBuffer()))) {
    return helpers.length > 0 ? streamInflated(job, current, give, progress, settle)
                              : streamGzip(file, current, give, progress, live(job.id), settle);
  }
  return streamPlain(file, current, give, progress, live(job.id), settle);
}

async function run(velmora, job) {
  const started = performance.now();
  job.budget = kRowBudget;
  const refused = velmora.checkOptions(job.options);
  if (refused) {
    post({type: 'refused', id: job.id, error: refused});
    return;
  }
  const current = sessions.open(velmora, job);
  const feeder = new Feeder(velmora, job, current, (rows) => {
    post({type: 'preview', id: job.id, columns: current.columns(), rows});
  }, live(job.id));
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
      // The later parts go to the helpers at once; this worker reads the first. Each part
      // holds its share of the rows; the run keeps the parts up to the first that stopped at
      // its share, so that the rows kept are the first of the file.
      const ends = split.slice(1).concat([job.file.size]);
      const share = Math.floor(kRowBudget / split.length);
      job.budget = share;
      const run = {id: job.id, records: [], progress: []};
      others = split.slice(1).map((from, i) => ask(helpers[i], {
        type: 'part', id: job.id, part: i + 1, file: job.file, from, to: ends[i + 1],
        budget: share, options: Object.assign({}, job.options, {continuation: true}),
      }, 'part-done:' + job.id + ':' + (i + 1) + ':'));
      parts = run;
      partRecords = () => run.progress.reduce((n, p) => n + (p ? p.records : 0), 0);
      partRead = () => run.progress.reduce((n, p) => n + (p ? p.read : 0), 0);
      first = job.file.slice(0, split[1]);
    }
    const cancelled = await sessions.stream(current, () => streamFile(
      job, first, current, feeder, (read) => progress(read, job.file.size), !!split));
    if (cancelled)
      return;
  } else {
    await feeder.giveText(job.text);
  }
  feeder.takeRows();
  await feeder.settle(true);
  const done = await gather(velmora, job, current, feeder, await Promise.all(others));
  if (sessions.currentRun !== job.id)
    return;
  done.seconds = (performance.now() - started) / 1000;
  post(done);
}

// The run's result: this session's, then each later part's in input order up to the first
// that failed or stopped at its budget.
async function gather(velmora, job, current, feeder, later) {
  const [tsv, csv, json] = feeder.blobs().map((blob) => [blob]);
  const messages = feeder.messages;
  let messageCount = feeder.messageCount;
  let records = current.records();
  let faulted = current.faulted();
  let stopped = feeder.stopped;
  const counts = [records];
  const longRecords = [];
  for (const part of later) {
    if (faulted || stopped)
      break;
    if (part.refused)
      throw new Error(refusedMessage(records + part.refused.records, part.refused.reason));
    if (part.error)
      throw new Error(part.error);
    tsv.push(part.tsv);
    csv.push(part.csv);
    json.push(part.json);
    for (const line of part.messages)
      if (messages.length < kShownMessages)
        messages.push(line);
    messageCount += part.messageCount;
    records += part.records;
    counts.push(part.records);
    longRecords.push(part.longRecords);
    faulted = part.faulted;
    stopped = part.stopped;
    // The later records on this session's gel, after its own.
    addGelRecords(current, part.gel);
    if (!feeder.preview.full())
      feeder.preview.take(new Uint8Array(await part.tsv.slice(0, 1 << 20).arrayBuffer()));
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
  const types = feeder.outputs.map((output) => output.type);
  return {
    type: 'done',
    id: job.id,
    records,
    faulted,
    stopped,
    budget: kRowBudget,
    columns: current.columns(),
    rows: feeder.preview.rows,
    messages,
    messageCount,
    // Once, after the others, for the records of the rows given.
    notes: longRecordNote(current, longRecords),
    tsv: new Blob(tsv, {type: types[0]}),
    csv: new Blob(csv, {type: types[1]}),
    json: new Blob(json, {type: types[2]}),
    curveIndex,
    curve,
    // As --gel: the picture of two or more records.
    gel: records >= 2 ? current.gel() : '',
  };
}

// What the page asks of this worker, by message type.
export const coordinatorHandlers = {
  'hello': (velmora) => {
    startHelpers();
    post({type: 'scales', names: velmora.scaleNames(), fits: velmora.scaleFits(),
          builtIn: velmora.scaleNames().length});
  },
  'pk-file': (velmora, message) => {
    const loaded = velmora.loadPkFile(message.text, message.name);
    // The helpers load it too, so that their sessions find its scale.
    for (const helper of helpers)
      helper.postMessage(message);
    post({type: 'pk-file', name: message.name, error: loaded.error, scale: loaded.name,
          fitted: loaded.fitted, names: velmora.scaleNames()});
  },
  'run': async (velmora, message) => {
    sessions.currentRun = message.id;
    parts = null;
    for (const helper of helpers)
      helper.postMessage({type: 'cancel', id: message.id});
    try {
      await run(velmora, message);
    } catch (error) {
      // The helpers' parts are no use now: they stop (unless a newer run's are under way).
      if (sessions.currentRun === message.id) {
        for (const helper of helpers)
          helper.postMessage({type: 'cancel', id: -message.id});
      }
      post({type: 'failed', id: message.id, error: String(error && error.message || error)});
    }
  },
  'curve': async (velmora, message) => {
    post({type: 'curve', id: message.id, index: message.index, svg: await curveOf(message)});
  },
};
