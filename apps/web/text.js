// Text to and from the module, one way for every call (module_text.h is the other side). A
// string among a call's arguments goes as two, the pointer to its UTF-8 bytes and their length
// (NULs and all; the bytes live for the call only), and so do bytes (a Uint8Array) as they are.
// A call that answers with text takes one argument more, where it writes [1 when it did what it
// was asked, the text's length], and returns the text's pointer; the text stays the module's
// until its next call.
//   module(): the loaded module.
function createModuleText(module) {
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  // fn(...args, ...extra) of the module, the strings among args laid out in its memory.
  function withArgs(name, args, extra, then) {
    const M = module();
    const held = [];
    const laid = [];
    try {
      for (const arg of args) {
        if (typeof arg !== 'string' && !(arg instanceof Uint8Array)) {
          laid.push(arg);
          continue;
        }
        const bytes = typeof arg === 'string' ? encoder.encode(arg) : arg;
        const ptr = M._malloc(bytes.length + 1);
        held.push(ptr);
        M.HEAPU8.set(bytes, ptr);
        M.HEAPU8[ptr + bytes.length] = 0;
        laid.push(ptr, bytes.length);
      }
      const slot = extra ? M._malloc(8) : 0;
      if (slot) held.push(slot);
      const out = M['_' + name](...laid, ...(slot ? [slot] : []));
      return then(M, out, slot);
    } finally {
      for (const ptr of held) M._free(ptr);
    }
  }

  // The answer of text function `name` for args, as bytes (a copy, the caller's): {ok, bytes}.
  function askBytes(name, ...args) {
    return withArgs(name, args, true, (M, out, slot) => {
      const [ok, size] = M.HEAP32.subarray(slot >> 2, (slot >> 2) + 2);
      return { ok: ok === 1, bytes: M.HEAPU8.slice(out, out + size) };
    });
  }

  return {
    // What module function `name` returns for args (a number).
    call(name, ...args) {
      return withArgs(name, args, false, (M, out) => out);
    },
    // The text function `name` answers for args: {ok, text}.
    ask(name, ...args) {
      const { ok, bytes } = askBytes(name, ...args);
      return { ok, text: decoder.decode(bytes) };
    },
    // The same answer as bytes, not text.
    askBytes,
  };
}
