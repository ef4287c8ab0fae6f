// The page's side of the worker (worker.js) that runs the WebAssembly
// module: startRunner() starts it, and call() sends it one operation and
// resolves with the result. The page's thread never runs the module, so it
// answers clicks and keys while a big file converts.

// The offline page carries the worker's script inside itself (base64, in the
// element #rigsplit-worker-source); the site has it as worker.js.
function workerUrl() {
  const embedded = document.getElementById('rigsplit-worker-source');
  if (!embedded) return 'worker.js';
  const bytes = Uint8Array.from(atob(embedded.textContent.trim()), (c) => c.charCodeAt(0));
  return URL.createObjectURL(new Blob([bytes], { type: 'text/javascript' }));
}

let worker = null;
let nextId = 1;
const pending = new Map();

// Starts the worker; resolves with { mdsHeaderSize } once the module has
// loaded, rejects with the reason it could not.
export function startRunner() {
  return new Promise((resolve, reject) => {
    try {
      worker = new Worker(workerUrl());
    } catch (error) {
      reject(error);
      return;
    }
    worker.onerror = (event) => {
      const reason = new Error(event.message || 'the worker stopped');
      reject(reason);
      for (const { fail } of pending.values()) fail(reason);
      pending.clear();
    };
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.ready) return resolve({ mdsHeaderSize: message.mdsHeaderSize });
      if (message.failed) return reject(new Error(message.failed));
      const request = pending.get(message.id);
      if (!request) return;
      if (message.stage) {
        request.onStage(message.stage);
      } else {
        pending.delete(message.id);
        if ('error' in message) request.fail(new Error(message.error));
        else request.done(message.result);
      }
    };
  });
}

// Runs op with args in the worker. Byte arrays among args are handed over,
// so the caller must not use them again. onStage(stage) hears 'running'
// when the worker starts and 'collecting' when it gathers the results.
export function call(op, args, onStage = () => {}) {
  return new Promise((done, fail) => {
    const id = nextId++;
    pending.set(id, { done, fail, onStage });
    const buffers = [...new Set(args.filter((arg) => ArrayBuffer.isView(arg)).map((arg) => arg.buffer))];
    worker.postMessage({ id, op, args }, buffers);
  });
}
