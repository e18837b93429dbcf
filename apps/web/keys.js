// The keyboard: the key map (C++) says which keys the game reads; only those lose their default
// action, so reload, full screen and closing the tab still work. Keys typed on one of the page's
// own buttons stay with the button.
//   game: the live game (main.js); sound: the audio device, which a key may start;
//   againButton: shown when a game is over, where Enter plays again.
function listenForKeys(game, sound, againButton) {
  window.addEventListener('keydown', (e) => {
    if (e.isComposing) return;
    if (!(e.ctrlKey || e.altKey || e.metaKey)) sound.start();
    if (!game.loaded()) return;
    if (!game.running()) {
      // The game is over: Enter plays again, wherever the focus is.
      const plain = !(e.ctrlKey || e.altKey || e.metaKey || e.shiftKey);
      if (e.key === 'Enter' && plain && !againButton.hidden && e.target !== againButton) {
        e.preventDefault();
        game.start();
      }
      return;
    }
    if (e.target instanceof HTMLButtonElement) return;
    const mods =
      (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0);
    if (game.keydown(e.key, e.code, mods)) e.preventDefault();
  });
}
