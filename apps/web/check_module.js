// The board's module (zmyrk-check.wasm, apps/web/zmyrk_board.cpp) made from its compiled code:
// the page's thread and each checking worker compile it once between them and instantiate it
// each for itself. A promise of the module.
//   compiled: the WebAssembly.Module.
function loadCheckModule(compiled) {
  return zmyrkCheckModule({
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(compiled, imports).then((instance) => done(instance, compiled));
      return {};
    },
  });
}
