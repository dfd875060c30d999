// SPDX-License-Identifier: Apache-2.0
// A file's bytes into a sink (a session, or a helper's sender), as velmora-cli reads the file:
// plain bytes as they come off the disk, gzip inflated by the browser's own decoder, member
// after member. A sink has finished() (it takes no more), fail(fault, whole) and end();
// give(bytes) hands it bytes; live() is false once a newer run has taken over; wait, if given,
// is awaited after each piece (room for more: a helper's, or the browser's for the rows).

// The gzip handed to the browser's decoder at a time: 1 KB inflates to 1 MB at most.
const kGzipPiece = 1 << 10;

export function describe(error) {
  return String(error && error.message || error).replace(/\.$/, '');
}

// Returns true when a newer run took over.
export async function streamPlain(blob, sink, give, progress, live, wait) {
  const reader = blob.stream().getReader();
  let read = 0;
  for (;;) {
    let result;
    try {
      result = await reader.read();
    } catch (error) {
      sink.fail('cannot read the file (' + describe(error) + ')', false);
      return false;
    }
    if (!live()) {
      reader.cancel();
      return true;
    }
    if (result.done)
      break;
    read += result.value.length;
    try {
      give(result.value);
      if (sink.finished()) {
        // The input failed, or the rows reached their budget: nothing more is read.
        reader.cancel();
        return false;
      }
      progress(read, blob.size);
      if (wait)
        await wait();
    } catch (error) {
      // The rows could not be kept (the browser refused them): the file is let go.
      reader.cancel();
      throw error;
    }
  }
  sink.end();
  return false;
}

export function isGzip(head) {
  return head.length >= 2 && head[0] === 0x1f && head[1] === 0x8b;
}

// gzip, member after member, as velmora-cli reads it: the browser's decoder takes one member
// and calls what follows junk, so each further member is found and decoded on its own. Zero
// bytes may pad the end; anything else after the last member is a fault. Returns true when a
// newer run took over.
export async function streamGzip(file, sink, give, progress, live, wait) {
  let start = 0;
  let text = 0; // bytes inflated, all members
  for (;;) {
    const member = await inflate(file.slice(start), 0, sink, give,
                                 (read) => progress(start + read, file.size), live, wait);
    text += member.length;
    if (member.cancelled || member.finished)
      return member.cancelled;
    if (!member.fault)
      break;
    if (!/junk/i.test(describe(member.fault))) {
      // velmora-cli names the fault of a stream it cannot inflate; the browser's decoder says
      // less, so its words are passed on.
      sink.fail('corrupt or truncated gzip data (' + describe(member.fault) + ')', false);
      return false;
    }
    let next = await memberEnd(file, start, member.length);
    if (next === null) {
      // The decoder drops the text it had made and not yet handed on when it met what follows
      // the member (much, from a member that inflates many times over): the member is
      // inflated again up to each place it may end, and the rest of its text handed on.
      const rest = await inflateRest(file, start, member, sink, give, live, wait);
      if (rest.cancelled || rest.finished)
        return rest.cancelled;
      text += rest.length;
      next = rest.next;
    }
    if (next === null) {
      sink.fail('unexpected data after the end of the gzip stream', true);
      return false;
    }
    if (next.padding)
      break;
    start = next.at;
  }
  // The engine's reader would call it an empty file: it never sees the gzip.
  if (text === 0)
    sink.fail('empty input (after decompression)', true);
  else
    sink.end();
  return false;
}

// The gzip member at the start of blob, inflated; its text past the first skip bytes handed
// on. {length: the text handed on, read: gzip bytes taken in, fault, cancelled (a newer run took
// over), finished (the sink takes no more)}.
async function inflate(blob, skip, sink, give, progress, live, wait) {
  let read = 0;
  const reader = blob.stream().pipeThrough(new TransformStream({
    transform(chunk, controller) {
      read += chunk.length;
      // The decoder inflates a piece whole, and a few KB of gzip may hold many MB of text:
      // in small pieces, what it makes ahead of the reads stays small.
      for (let at = 0; at < chunk.length; at += kGzipPiece)
        controller.enqueue(chunk.subarray(at, at + kGzipPiece));
    },
  })).pipeThrough(new DecompressionStream('gzip')).getReader();
  const out = {length: 0, read: 0, fault: null, cancelled: false, finished: false};
  let made = 0; // of the member's text, skipped or not
  for (;;) {
    let result;
    try {
      result = await reader.read();
    } catch (error) {
      out.fault = error;
      break;
    }
    if (!live()) {
      reader.cancel();
      out.cancelled = true;
      break;
    }
    if (result.done)
      break;
    const bytes = made >= skip ? result.value
                               : result.value.subarray(Math.min(skip - made, result.value.length));
    made += result.value.length;
    if (bytes.length === 0)
      continue;
    out.length += bytes.length;
    try {
      give(bytes);
      if (sink.finished()) {
        reader.cancel();
        out.finished = true;
        break;
      }
      progress(read);
      if (wait)
        await wait();
    } catch (error) {
      reader.cancel();
      throw error;
    }
  }
  out.read = read;
  return out;
}

// The most text the decoder may drop at a member's end (what it makes of the pieces it
// holds), and how far before the last byte read that end may be.
const kMaxDropped = 8 << 20;
const kEndWindow = 4 << 20;

// The member at start, whose first member.length bytes of text were handed on before the
// decoder stopped, inflated again alone up to each place it may end: another member's magic
// bytes, or zero bytes to the end, after a length that may be the member's. {next: where the
// next member starts as memberEnd gives it, or null; length: the text handed on; cancelled,
// finished}.
async function inflateRest(file, start, member, sink, give, live, wait) {
  const out = {next: null, length: 0, cancelled: false, finished: false};
  // The decoder stopped within the last pieces it was given.
  const from = Math.max(start + 18, start + member.read - kEndWindow);
  const to = Math.min(file.size, start + member.read + 4);
  const bytes = new Uint8Array(await file.slice(from - 4, to).arrayBuffer());
  const ends = [];
  for (let q = bytes.indexOf(0x1f, 4); q >= 0; q = bytes.indexOf(0x1f, q + 1)) {
    if (bytes[q + 1] === 0x8b && bytes[q + 2] === 0x08)
      ends.push({at: from - 4 + q, padding: false});
  }
  let last = bytes.length - 1;
  while (last >= 0 && bytes[last] === 0)
    --last;
  if (to === file.size && last < bytes.length - 1) {
    for (let end = last + 1; end <= Math.min(bytes.length, last + 5); ++end)
      ends.push({at: from - 4 + end, padding: true});
  }
  let length = member.length;
  for (const end of ends) {
    const trailer = new Uint8Array(await file.slice(end.at - 4, end.at).arrayBuffer());
    const size = (trailer[0] | trailer[1] << 8 | trailer[2] << 16 | trailer[3] << 24) >>> 0;
    // The member's length, mod 2^32, at least what was handed on.
    if ((size - (length >>> 0) >>> 0) > kMaxDropped)
      continue;
    const again = await inflate(file.slice(start, end.at), length, sink, give, () => {}, live, wait);
    out.length += again.length;
    length += again.length;
    if (again.cancelled || again.finished)
      return Object.assign(out, {cancelled: again.cancelled, finished: again.finished});
    if (!again.fault && (length >>> 0) === size)
      return Object.assign(out, {next: end.padding ? {at: file.size, padding: true} : end});
  }
  return out;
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
