// The check of one board entry, as zmyrk-replay --board checks it: its keys inflated by the
// browser (at most 4 MiB, games.js), replayed by the module (zmyrk_web_check_entry) and its id
// the SHA-256 of what the module names. Runs in a checking worker (check_main.js), or on the page's
// thread where the browser gives the page no workers.
//   text: calls into the module (text.js); module(): the loaded module; games: the keys
//   inflated as a link's (games.js).
function createChecker({ text, module, games }) {
  async function sha256(material) {
    const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(material));
    return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
  }

  // An entry's row, from its keys (bytes, still deflated unless inflated: a recording's text)
  // and its start second: {record, id, screen}, its replay::row_record (bytes), its id ('' for
  // no game) and the screen its game ended on (screen::Buffer's bytes; null when it was not
  // replayed). The module is called only between the waits, so that entries may be under way
  // side by side.
  async function check({ bytes, seconds, inflated = false }) {
    let script;
    try {
      script = inflated ? bytes : await games.boardKeys(bytes);
    } catch (e) {
      return {
        record: text.askBytes('zmyrk_web_check_refuse', e.message).bytes,
        id: '',
        screen: null,
      };
    }
    const { ok, bytes: record } = text.askBytes('zmyrk_web_check_entry', script, seconds);
    const material = text.ask('zmyrk_web_check_id').text;
    const at = text.call('zmyrk_web_check_screen');
    const screen = ok ? module().HEAPU8.slice(at, at + kScreenBytes) : null;
    return { record, id: material ? await sha256(material) : '', screen };
  }

  return { check };
}
