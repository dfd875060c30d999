// SPDX-License-Identifier: Apache-2.0
// The page's worker: it owns the engine (velmora.wasm) and runs every calculation, so the page
// stays responsive. A file is streamed from disk into the engine while it computes; gzip is
// inflated on the way by the browser's own decoder. Rows leave in pieces, copied out of the
// engine's memory as they come, and reach the page as Blobs, which it links without a copy.
'use strict';

importScripts('velmora.js');

const engine = createVelmora();
// The first rows, shown in the page's table; the downloads hold all of them.
const kPreviewRows = 500;
// The messages the page shows; the count says how many more there were.
const kShownMessages = 1000;
// Rows are copied out of the engine's memory once this much has gathered.
const kOutputPiece = 1 << 20;
const kProgressInterval = 100; // ms

let currentRun = 0;
// The session of the last run, kept for the curves of its rows, and the one a file streams
// into: a newer run may start while an older one awaits its file, which then ends its own.
let session = null;
let sessionRun = 0;
let streaming = null;

function post(message, transfer) {
  self.postMessage(message, transfer || []);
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
    post({type: 'scales', names: velmora.scaleNames(), builtIn: velmora.scaleNames().length});
    break;
  case 'pk-file': {
    const error = velmora.loadPkFile(message.text, message.name);
    post({type: 'pk-file', name: message.name, error, names: velmora.scaleNames()});
    break;
  }
  case 'run':
    currentRun = message.id;
    try {
      await run(velmora, message);
    } catch (error) {
      post({type: 'failed', id: message.id, error: String(error && error.message || error)});
    }
    break;
  case 'curve':
    if (session && sessionRun === message.id)
      post({type: 'curve', id: message.id, index: message.index, svg: session.curve(message.index)});
    break;
  }
};

// The rows of one format, gathered piece by piece.
class Output {
  constructor() {
    this.pieces = [];
  }
  take(view) {
    if (view.length > 0)
      this.pieces.push(view.slice());
  }
  blob(type) {
    return new Blob(this.pieces, {type});
  }
}

// The first rows of the TSV, split into cells for the table.
class Preview {
  constructor() {
    this.rows = [];
    this.decoder = new TextDecoder();
    this.partial = '';
    this.headerSkipped = false;
    this.total = 0;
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

async function run(velmora, job) {
  if (session && session !== streaming)
    session.delete();
  session = null;
  const started = performance.now();
  const current = velmora.makeSession(job.options);
  session = current;
  sessionRun = job.id;
  const outputs = [new Output(), new Output(), new Output()];
  const preview = new Preview();
  let previewSent = false;
  const messages = [];
  let messageCount = 0;
  let pending = 0; // bytes handed in since the rows were last taken
  let lastProgress = 0;

  const takeRows = () => {
    for (let format = 0; format < 3; ++format) {
      const view = current.output(format);
      if (format === 0)
        preview.take(view);
      outputs[format].take(view);
    }
    current.clearOutput();
    for (const line of current.takeMessages()) {
      if (messages.length < kShownMessages)
        messages.push(line);
      ++messageCount;
    }
    pending = 0;
    if (!previewSent && preview.full()) {
      previewSent = true;
      post({type: 'preview', id: job.id, columns: current.columns(), rows: preview.rows});
    }
  };
  const give = (bytes) => {
    // room() may grow the engine's memory, so its view is taken afresh after it.
    const at = current.room(bytes.length);
    velmora.HEAPU8.set(bytes, at);
    current.commit(bytes.length);
    pending += bytes.length;
    if (pending >= kOutputPiece)
      takeRows();
  };
  const progress = (read, total) => {
    const now = performance.now();
    if (now - lastProgress < kProgressInterval)
      return;
    lastProgress = now;
    post({type: 'progress', id: job.id, read, total, records: current.records()});
  };

  if (job.file) {
    streaming = current;
    const cancelled = await streamFile(job, current, give, progress);
    if (streaming === current)
      streaming = null;
    if (cancelled) {
      current.delete();
      return;
    }
  } else {
    give(new TextEncoder().encode(job.text));
    current.end();
  }
  takeRows();

  const records = current.records();
  const first = current.firstModelled();
  const done = {
    type: 'done',
    id: job.id,
    records,
    faulted: current.faulted(),
    seconds: (performance.now() - started) / 1000,
    columns: current.columns(),
    rows: preview.rows,
    messages,
    messageCount,
    tsv: outputs[0].blob('text/tab-separated-values'),
    csv: outputs[1].blob('text/csv'),
    json: outputs[2].blob('application/x-ndjson'),
    curveIndex: first,
    curve: first >= 0 ? current.curve(first) : '',
    // As --gel: the picture of two or more records.
    gel: records >= 2 ? current.gel() : '',
  };
  post(done);
}

// Streams the file into the session; true when a newer run took over.
async function streamFile(job, current, give, progress) {
  const file = job.file;
  const head = new Uint8Array(await file.slice(0, 2).arrayBuffer());
  if (head.length === 2 && head[0] === 0x1f && head[1] === 0x8b)
    return streamGzip(job, current, give, progress);
  const reader = file.stream().getReader();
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
    progress(read, file.size);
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
async function streamGzip(job, current, give, progress) {
  const file = job.file;
  let start = 0;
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
      give(result.value);
      if (current.finished()) {
        reader.cancel();
        return false;
      }
      progress(start + read, file.size);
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
