// The page's worker: it holds the WebAssembly module (rigsplit.js) and runs
// each operation the page asks for, one after the other, so that a run on a
// big file never holds up the page. A request is { id, op, args }; the worker
// answers { id, stage } when it starts the work and when it gathers the
// results, then { id, result } or { id, error }. It announces { ready,
// mdsHeaderSize } or { failed } once the module has loaded. Byte arrays
// travel as transferred buffers, never copied twice.
//
// The site loads this file as worker.js beside rigsplit.js; the offline page
// builds the worker from rigsplit.js and this file in one piece, so the
// module is then already defined.
/* global createRigsplit, importScripts */
if (typeof createRigsplit === 'undefined') importScripts('rigsplit.js');

// A result of the module with every byte array in a buffer of its own (an
// array that is a view into a larger buffer, such as the module's memory,
// is copied), and the list of those buffers, to hand them over whole.
function ownBuffers(value, buffers) {
  if (ArrayBuffer.isView(value)) {
    const own = value.byteLength === value.buffer.byteLength ? value : new Uint8Array(value);
    if (!buffers.includes(own.buffer)) buffers.push(own.buffer);
    return own;
  }
  if (Array.isArray(value)) return value.map((entry) => ownBuffers(entry, buffers));
  if (value !== null && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([key, entry]) => [key, ownBuffers(entry, buffers)]));
  }
  return value;
}

// The operations by name. Each takes the module and the request's args.
const operations = {
  convert: (rigsplit, mds, baseFrame, report) => rigsplit.convert(mds, baseFrame, report),
  replaceTags: (rigsplit, source, reference) => rigsplit.replaceTags(source, reference),
  replaceBones: (rigsplit, source, reference) => rigsplit.replaceBones(source, reference),
  rescaleMdm: (rigsplit, source, percent) => rigsplit.rescaleMdm(source, percent),
  rescaleMdx: (rigsplit, source, percent) => rigsplit.rescaleMdx(source, percent),
  inspect: (rigsplit, name, bytes, pairName, pairBytes) => rigsplit.inspect(name, bytes, pairName, pairBytes),
  mdsFrameCount: (rigsplit, head) => rigsplit.mdsFrameCount(head),
  diff: (rigsplit, beforeName, before, afterName, after) => rigsplit.diff(beforeName, before, afterName, after),
  sample: (rigsplit, scalePercent) => rigsplit.sample(scalePercent),
};

const loaded = createRigsplit();
loaded.then((rigsplit) => postMessage({ ready: true, mdsHeaderSize: rigsplit.mdsHeaderSize }), (error) => postMessage({ failed: String(error.message || error) }));

// Requests wait for the module and then run in the order they came.
let queue = Promise.resolve();
self.onmessage = (event) => {
  const { id, op, args } = event.data;
  queue = queue.then(() => loaded).then((rigsplit) => {
    try {
      if (!(op in operations)) throw new Error(`no operation ${op}`);
      postMessage({ id, stage: 'running' });
      const answer = operations[op](rigsplit, ...args);
      postMessage({ id, stage: 'collecting' });
      const buffers = [];
      const result = ownBuffers(answer, buffers);
      postMessage({ id, result }, buffers);
    } catch (error) {
      postMessage({ id, error: String(error.message || error) });
    }
  }, () => postMessage({ id, error: 'the converter could not be loaded' }));
};
