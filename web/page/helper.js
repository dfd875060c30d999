// SPDX-License-Identifier: Apache-2.0
// A helper worker (worker.js?part): an engine of its own for the coordinator, which has no
// shared memory with it. It makes the rows of a later part of a large plain file, or inflates
// a gzip file while the coordinator's engine computes, and draws the curves of its part's rows.
import {Sessions, gelTransfer, takeGelRecords} from './engine.js';
import {Feeder, StoreRefused} from './rows.js';
import {streamGzip, streamPlain} from './reading.js';

const kProgressInterval = 100; // ms
// Inflated chunks sent ahead of the coordinator's acknowledgements, and their size.
const kInflatedAhead = 8;
const kInflatedPiece = 1 << 20;

const sessions = new Sessions();
// Chunks sent and not yet taken, and the wait for room.
let unacknowledged = 0;
let room = null;

function post(message, transfer) {
  self.postMessage(message, transfer || []);
}

function wake() {
  if (room) {
    room();
    room = null;
  }
}

// The records that start in [from, to) of the file, from a record start on.
async function runPart(velmora, job) {
  const current = sessions.open(velmora, job);
  const feeder = new Feeder(velmora, job, current, null, () => sessions.currentRun === job.id);
  let lastProgress = 0;
  const progress = (read) => {
    const now = performance.now();
    if (now - lastProgress < kProgressInterval)
      return;
    lastProgress = now;
    post({type: 'part-progress', id: job.id, part: job.part, read, records: current.records()});
  };
  const cancelled = await sessions.stream(current, () => streamPlain(
    job.file.slice(job.from, job.to), current, (bytes) => feeder.give(bytes), progress,
    () => sessions.currentRun === job.id, () => feeder.settle()));
  if (cancelled)
    return;
  feeder.takeRows();
  await feeder.settle(true);
  const [tsv, csv, json] = feeder.blobs();
  const gel = takeGelRecords(current);
  post({
    type: 'part-done', id: job.id, part: job.part, tsv, csv, json,
    messages: feeder.messages, messageCount: feeder.messageCount,
    records: current.records(), faulted: current.faulted(), stopped: feeder.stopped,
    longRecords: current.longRecordCounts(), firstModelled: current.firstModelled(), gel,
  }, gelTransfer(gel));
}

// The file inflated as the coordinator would read it, its text sent on in chunks.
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
    post({type: 'inflated', id: job.id, bytes: gathered.subarray(0, filled), read},
         [gathered.buffer]);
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
  const wait = async () => {
    if (unacknowledged >= kInflatedAhead)
      await new Promise((resolve) => { room = resolve; });
  };
  await streamGzip(job.file, sink, give, (compressed) => { read = compressed; },
                   () => sessions.currentRun === job.id, wait);
}

// What the coordinator asks of a helper, by message type.
export const helperHandlers = {
  'pk-file': (velmora, message) => {
    // Its sessions find the scale as the coordinator's do.
    velmora.loadPkFile(message.text, message.name);
  },
  'cancel': (velmora, message) => {
    sessions.currentRun = message.id;
    // An inflating loop waiting for room sees the cancel at once.
    wake();
  },
  'part': async (velmora, message) => {
    sessions.currentRun = message.id;
    try {
      await runPart(velmora, message);
    } catch (error) {
      // The coordinator awaits a reply to every part; a refusal of its rows is counted there
      // from the records of the parts before.
      if (sessions.currentRun !== message.id)
        return;
      const refused = error instanceof StoreRefused;
      post({type: 'part-done', id: message.id, part: message.part,
            refused: refused ? {records: error.records, reason: error.reason} : null,
            error: refused ? null : String(error && error.message || error)});
    }
  },
  'inflate': async (velmora, message) => {
    sessions.currentRun = message.id;
    await inflateFor(message);
  },
  'inflated-ack': () => {
    --unacknowledged;
    if (unacknowledged < kInflatedAhead)
      wake();
  },
  'part-curve': (velmora, message) => {
    const session = sessions.of(message.id);
    post({type: 'part-curve', id: message.id, part: message.part, index: message.index,
          svg: session ? session.curve(message.index) : ''});
  },
};
