// A checking worker's joining file (as board_main.js is the board page's): the board page sends
// it the compiled module first, then entries to check, each {id, bytes, seconds, inflated}; it
// answers {ready: true} once its module is loaded ({broken: why} if it cannot be), then each
// entry as it is done: {id, record, game, screen} (the checker's record, id and screen,
// checker.js), or {id, error} when the check itself broke.
function main() {
  let M = null;
  const text = createModuleText(() => M);
  const checker = createChecker({ text, module: () => M, games: createGames() });
  // The module first; the entries as they come, several under way at once (checker.js).
  let loaded = null;
  self.onmessage = ({ data }) => {
    if (!loaded) {
      loaded = Promise.resolve(
        data.wasm instanceof WebAssembly.Module ? data.wasm : WebAssembly.compile(data.wasm),
      )
        .then(loadCheckModule)
        .then((module) => {
          M = module;
          self.postMessage({ ready: true });
        })
        .catch((e) => self.postMessage({ broken: String(e && e.message) }));
      return;
    }
    checker.check(data).then(
      ({ record, id, screen }) =>
        self.postMessage(
          { id: data.id, record, game: id, screen },
          screen ? [record.buffer, screen.buffer] : [record.buffer],
        ),
      (e) => self.postMessage({ id: data.id, error: String(e && e.message) }),
    );
  };
}

main();
