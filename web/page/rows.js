// SPDX-License-Identifier: Apache-2.0
// What a session makes, gathered as it comes: the rows of the three formats (as Blobs, outside
// the worker's heap), the first rows split into cells for the table, and the messages; and
// the bytes handed in, in pieces, so that the rows leave the engine's memory as they are made.
import {formats} from './engine.js';

// The first rows, shown in the page's table; the downloads hold all of them.
export const kPreviewRows = 200;
// The messages the page shows; the count says how many more there were.
export const kShownMessages = 1000;
// Rows are copied out of the engine's memory once this much input has gone in.
export const kOutputPiece = 1 << 20;
// The most rows a run holds, the three formats together (the page says so when a run reaches
// it): a gzip file of a few MB may inflate to rows of many GB, which no tab can hold.
export const kRowBudget = 1e9;
// Rows made between two waits for the browser to have stored them (see Feeder.settle).
const kSettleBytes = 32 << 20;
// How long a piece the browser's storage refused is offered again, and the first pause. Until
// a fresh Chromium has sized its blob storage (some seconds after it starts) the storage holds
// 500 MiB, in memory only, and refuses what comes past that; then it holds GBs, on disk too.
const kStoreWait = 10000; // ms
const kFirstPause = 50; // ms

// The browser would not store rows for the downloads: how many records the run had, and why.
export class StoreRefused extends Error {
  constructor(records, reason) {
    super(refusedMessage(records, reason));
    this.records = records;
    this.reason = reason;
  }
}

export function refusedMessage(records, reason) {
  return 'the browser would not store the rows for the downloads after ' +
         records.toLocaleString('en-US') + ' records (' + reason + '); velmora-cli reads a ' +
         'file of any size';
}

function describe(error) {
  return String(error && error.message || error).replace(/\.$/, '');
}

const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

// The rows of one format, gathered piece by piece, each a Blob at once: the browser keeps its
// bytes outside the worker's heap, and the whole is a Blob of them, made without a copy. The
// bytes of the pieces not yet known to be stored are kept, so that a piece the browser's
// storage refused may be made again.
class Output {
  constructor(type) {
    this.type = type;
    this.pieces = [];
    this.size = 0;
    this.unstored = []; // {at: index in pieces, bytes}
  }
  take(view) {
    if (view.length > 0) {
      // A copy first: a Blob of a view into the engine's memory (a buffer of hundreds of MB)
      // is refused by the browser's storage once a few are made, and the downloads break.
      const bytes = view.slice();
      this.unstored.push({at: this.pieces.length, bytes});
      this.pieces.push(new Blob([bytes]));
      this.size += view.length;
    }
  }
  blob() {
    return new Blob(this.pieces, {type: this.type});
  }
  // Waits until the browser has stored every piece (a refused one cannot be read), making a
  // refused piece again after a pause, until kStoreWait has passed or live() is false (a newer
  // run took over, and these rows are dropped).
  async settle(live) {
    let waited = 0;
    let wait = kFirstPause;
    for (const piece of this.unstored) {
      for (;;) {
        const blob = this.pieces[piece.at];
        try {
          await blob.slice(blob.size - 1).arrayBuffer();
          break;
        } catch (error) {
          if (!live())
            return;
          if (waited >= kStoreWait)
            throw error;
        }
        await pause(wait);
        waited += wait;
        wait = Math.min(2 * wait, 1000);
        this.pieces[piece.at] = new Blob([piece.bytes]);
      }
    }
    this.unstored = [];
  }
}

// The first rows of the TSV, split into cells for the table.
export class Preview {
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

// One session and what it makes. job.budget is the most rows it may hold; onPreview, if given,
// gets the first rows once there are enough for the table; live() is false once a newer run
// took over.
export class Feeder {
  constructor(velmora, job, session, onPreview, live) {
    this.live = live;
    this.velmora = velmora;
    this.job = job;
    this.session = session;
    this.onPreview = onPreview;
    this.formats = formats(velmora);
    this.outputs = this.formats.map((f) => new Output(f.type));
    this.preview = new Preview(!job.options.continuation);
    this.messages = [];
    this.messageCount = 0;
    this.held = 0;
    // Whether the run stopped at its budget.
    this.stopped = false;
    this.pending = 0; // bytes handed in since the rows were last taken
    this.unsettled = 0; // rows made since the last settle
    this.previewSent = false;
  }

  takeRows() {
    const session = this.session;
    this.formats.forEach(({format}, i) => {
      const view = session.output(format);
      if (i === 0)
        this.preview.take(view);
      this.outputs[i].take(view);
    });
    session.clearOutput();
    for (const line of session.takeMessages()) {
      if (this.messages.length < kShownMessages)
        this.messages.push(line);
      ++this.messageCount;
    }
    this.pending = 0;
    if (!this.previewSent && this.preview.full() && this.onPreview) {
      this.previewSent = true;
      this.onPreview(this.preview.rows);
    }
    const held = this.outputs.reduce((n, output) => n + output.size, 0);
    this.unsettled += held - this.held;
    this.held = held;
    if (!this.stopped && this.held >= this.job.budget) {
      // The records read whole so far get their rows, in every format; nothing more is read.
      this.stopped = true;
      session.stop();
      this.takeRows();
    }
  }

  give(bytes) {
    // room() may grow the engine's memory, so its view is taken afresh after it.
    const at = this.session.room(bytes.length);
    this.velmora.HEAPU8.set(bytes, at);
    this.session.commit(bytes.length);
    this.pending += bytes.length;
    if (this.pending >= kOutputPiece)
      this.takeRows();
  }

  // The browser stores each piece of rows as it is made, out of the worker; the run waits for
  // it now and then, and at its end (all), so that no download has a piece it refused.
  async settle(all) {
    if (this.unsettled < kSettleBytes && !all)
      return;
    this.unsettled = 0;
    try {
      await Promise.all(this.outputs.map((output) => output.settle(this.live)));
    } catch (error) {
      // Downloads that would not open are no result.
      throw new StoreRefused(this.session.records(), describe(error));
    }
  }

  // A text given whole, in pieces as a file's bytes come.
  async giveText(text) {
    const bytes = new TextEncoder().encode(text);
    for (let at = 0; at < bytes.length && !this.session.finished(); at += kOutputPiece) {
      this.give(bytes.subarray(at, at + kOutputPiece));
      await this.settle();
    }
    if (!this.session.finished())
      this.session.end();
  }

  blobs() {
    return this.outputs.map((output) => output.blob());
  }
}
