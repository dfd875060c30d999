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
    give(result.value);
    if (sink.finished()) {
      // The input failed, or the rows reached their budget: nothing more is read.
      reader.cancel();
      return false;
    }
    progress(read, blob.size);
    if (wait)
      await wait();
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
    let read = 0;
    const reader = file.slice(start).stream().pipeThrough(new TransformStream({
      transform(chunk, controller) {
        read += chunk.length;
        // The decoder inflates a piece whole, and a few KB of gzip may hold many MB of text:
        // in small pieces, what it makes ahead of the reads stays small.
        for (let at = 0; at < chunk.length; at += kGzipPiece)
          controller.enqueue(chunk.subarray(at, at + kGzipPiece));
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
      if (!live()) {
        reader.cancel();
        return true;
      }
      if (result.done)
        break;
      length += result.value.length;
      text += result.value.length;
      give(result.value);
      if (sink.finished()) {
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
      sink.fail('corrupt or truncated gzip data (' + describe(fault) + ')', false);
      return false;
    }
    const next = await memberEnd(file, start, length);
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
