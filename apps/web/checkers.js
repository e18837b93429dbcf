// The board's checking workers: as many as the machine has cores, at most 8, each with its own
// instance of the board's module, fed from one queue that holds only a few entries more than
// the workers are checking, so that a board of any size holds only that many games at once.
// Where the browser will not start a worker (or its module) the entries are checked on the
// page's thread instead, one at a time, the page's events served between them.
//   source: the worker's script (a URL); compiled: the board's module (a WebAssembly.Module),
//   handed to each worker; local(): a checker (checker.js) on the page's thread, made only if
//   it is needed.
function createCheckers({ source, compiled, local }) {
  const count = Math.min(8, Math.max(1, navigator.hardwareConcurrency || 1));
  // Entries a worker holds: one replayed, the others inflated meanwhile or waiting, enough for it
  // to go on while the page's thread is busy.
  const kEachAtOnce = 8;
  const waiting = []; // {job, resolve, reject}, not handed to a worker yet
  const pending = new Map(); // id -> {resolve, reject, worker}
  const rooms = []; // callers waiting for the queue to have room
  let workers = []; // {worker, held}
  let nextId = 0;
  let onThread = null; // the page's own checker, once the workers have failed

  function failed(why) {
    if (onThread) return;
    for (const w of workers) w.worker.terminate();
    workers = [];
    console.info('zmyrk board: checking on the page itself: ' + why);
    onThread = local();
    // What the workers held goes to the page's checker, before what waits.
    const held = [...pending.values()].map((p) => p.entry);
    pending.clear();
    waiting.unshift(...held);
    feed();
  }

  function feed() {
    if (onThread) {
      if (onThread.busy || !waiting.length) return wake();
      const entry = waiting.shift();
      onThread.busy = true;
      onThread
        .check(entry.job)
        .then(entry.resolve, entry.reject)
        .then(() => new Promise((resolve) => setTimeout(resolve, 0)))
        .then(() => {
          onThread.busy = false;
          feed();
        });
      return wake();
    }
    for (const w of workers) {
      while (w.ready && w.held < kEachAtOnce && waiting.length) {
        const entry = waiting.shift();
        const id = nextId++;
        pending.set(id, { ...entry, entry, worker: w });
        ++w.held;
        const { bytes } = entry.job;
        // The keys go over as a copy: the caller may keep its own.
        w.worker.postMessage({ ...entry.job, id, bytes: bytes.slice() });
      }
    }
    wake();
  }

  function wake() {
    while (rooms.length && waiting.length < count) rooms.shift()();
  }

  function start() {
    for (let i = 0; i < count; ++i) {
      let worker;
      try {
        worker = new Worker(source);
      } catch (e) {
        return failed(String(e && e.message));
      }
      const w = { worker, held: 0, ready: false };
      worker.onmessage = ({ data }) => {
        if (data.broken !== undefined) return failed(data.broken);
        if (data.ready) {
          w.ready = true;
          return feed();
        }
        const p = pending.get(data.id);
        if (!p) return;
        pending.delete(data.id);
        --w.held;
        if (data.error !== undefined) p.reject(new Error(data.error));
        else p.resolve({ record: data.record, id: data.game, screen: data.screen });
        feed();
      };
      // A worker that cannot even start (a browser that refuses its script) says so here.
      worker.onerror = (e) => {
        e.preventDefault();
        if (!w.ready) failed(e.message || 'a worker did not start');
      };
      worker.postMessage({ wasm: compiled });
      workers.push(w);
    }
  }

  start();

  return {
    // Where the entries are checked, as the progress line says it: "by 8 workers", "by 1
    // worker" or "on this page".
    where: () =>
      onThread ? 'on this page' : 'by ' + count + (count === 1 ? ' worker' : ' workers'),
    // A promise of the checker's answer for job ({bytes, seconds, inflated}); soon: before the entries that
    // wait (a picture someone looks at).
    check(job, soon = false) {
      return new Promise((resolve, reject) => {
        const entry = { job, resolve, reject };
        if (soon) waiting.unshift(entry);
        else waiting.push(entry);
        feed();
      });
    },
    // A promise that the queue has room for another entry.
    room() {
      if (waiting.length < count) return Promise.resolve();
      return new Promise((resolve) => rooms.push(resolve));
    },
  };
}
