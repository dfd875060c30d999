// SPDX-License-Identifier: Apache-2.0
// The contract between the workers and the engine (velmora.wasm, its embind names in
// web/binding.cpp): loading it, the formats a session writes, the gel records handed from one
// session to another, where a file may be split, and the session a worker keeps.
import createVelmora from './velmora.js';

export const engine = createVelmora();

// The three formats every session writes at once, from one calculation; the downloads' order.
export function formats(velmora) {
  return [
    {format: velmora.Format.Tsv, name: 'tsv', type: 'text/tab-separated-values'},
    {format: velmora.Format.Csv, name: 'csv', type: 'text/csv'},
    {format: velmora.Format.Json, name: 'json', type: 'application/x-ndjson'},
  ];
}

// A later part's records for the first part's gel, copied out of its engine's memory (views
// of it die with the next allocation), ready to be transferred.
export function takeGelRecords(session) {
  const gel = session.gelRecords();
  return {pI: gel.pI.slice(), mass: gel.mass.slice(), idEnds: gel.idEnds.slice(),
          ids: gel.ids.slice()};
}

export function gelTransfer(gel) {
  return [gel.pI.buffer, gel.mass.buffer, gel.idEnds.buffer, gel.ids.buffer];
}

// Puts records of takeGelRecords on this session's gel, after its own.
export function addGelRecords(session, gel) {
  const count = gel.pI.length;
  if (count === 0)
    return;
  const room = session.gelRoom(count, gel.ids.length);
  room.pI.set(gel.pI);
  room.mass.set(gel.mass);
  room.idEnds.set(gel.idEnds);
  room.ids.set(gel.ids);
  session.addGelRecords(count);
}

// The run's note on its records longer than a peptide-fitted scale of it saw, as velmora-cli
// prints it once after the rows, a line per length: this session's count with those of the
// later parts whose rows the run shows (each part's session counts its own records).
export function longRecordNote(session, partCounts) {
  for (const counts of partCounts)
    session.addLongRecordCounts(counts);
  const note = session.longRecordNote();
  return note ? note.split('\n').map((line) => 'note: ' + line) : [];
}

// Whether a file may be read in parts, as velmora-cli decides for its threads: its head, as
// many bytes as the engine reads to decide, is plain text that holds a record.
export async function splittable(velmora, file) {
  const head = new Uint8Array(await file.slice(0, velmora.splitHeadSize).arrayBuffer());
  return velmora.splittable(head);
}

// The worker's sessions: the one of the last run, kept for the curves of its rows, and the one
// a file streams into. A newer run may start while an older one awaits its file, which then
// ends its own.
export class Sessions {
  constructor() {
    this.currentRun = 0;
    this.session = null;
    this.sessionRun = 0;
    this.streaming = null;
  }
  open(velmora, job) {
    if (this.session && this.session !== this.streaming)
      this.session.delete();
    this.session = velmora.makeSession(job.options);
    this.sessionRun = job.id;
    return this.session;
  }
  // The session of run id, if it is still kept.
  of(id) {
    return this.session && this.sessionRun === id ? this.session : null;
  }
  // Streams into current by read(); true when a newer run took over, and then current is
  // dropped.
  async stream(current, read) {
    this.streaming = current;
    let cancelled;
    try {
      cancelled = await read();
    } finally {
      // A read that failed leaves the session to the next open(), which deletes it.
      if (this.streaming === current)
        this.streaming = null;
    }
    if (cancelled) {
      current.delete();
      if (this.session === current)
        this.session = null;
    }
    return cancelled;
  }
}
