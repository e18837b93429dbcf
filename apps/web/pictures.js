// The small pictures of the rows' end screens: each drawn by the module with the VGA renderer the
// game page's canvas shows (zmyrk_web_picture: a quarter of its size each way) when its row comes
// into view; past a few hundred the ones looked at longest ago are let go, so that a board of
// any size holds only that many pictures and screens at once. A screen let go is replayed again
// (its link's game, by a checking worker) when its row comes into view again.
//   text: calls into the module (text.js); module(): the loaded module; checkers: the checking
//   workers (checkers.js).
function createPictures({ text, module, checkers }) {
  const kKept = 256; // screens and drawn pictures kept, the last looked at
  const screens = new Map(); // canvas -> its screen's bytes, oldest first
  const drawn = new Set(); // canvases drawn, oldest first
  const links = new WeakMap(); // canvas -> its row's link
  const seen = new IntersectionObserver(
    (changes) => {
      for (const change of changes) if (change.isIntersecting) look(change.target);
    },
    { rootMargin: '400px 0px' },
  );

  function keep(set, key, value) {
    set.delete(key);
    if (set instanceof Map) set.set(key, value);
    else set.add(key);
    if (set.size > kKept) {
      const oldest = set.keys().next().value;
      set.delete(oldest);
      if (set === drawn) {
        // Its backing store goes; its place on the page stays (the size is in the style).
        oldest.width = 0;
        oldest.height = 0;
      }
    }
  }

  function draw(canvas, screen) {
    const M = module();
    M.HEAPU8.set(screen, text.call('zmyrk_web_picture_cells'));
    const at = text.call('zmyrk_web_picture');
    const w = text.call('zmyrk_web_picture_width');
    const h = text.call('zmyrk_web_picture_height');
    canvas.width = w;
    canvas.height = h;
    const pixels = new Uint8ClampedArray(M.HEAPU8.buffer, at, w * h * 4);
    canvas.getContext('2d').putImageData(new ImageData(pixels, w, h), 0, 0);
    keep(drawn, canvas);
  }

  function look(canvas) {
    if (drawn.has(canvas)) return;
    const screen = screens.get(canvas);
    if (screen) {
      keep(screens, canvas, screen);
      return draw(canvas, screen);
    }
    if (canvas.dataset.asked) return;
    const keys = text.askBytes('zmyrk_web_link_keys', links.get(canvas));
    if (!keys.ok) return;
    canvas.dataset.asked = '1';
    const seconds = text.call('zmyrk_web_link_seconds');
    checkers.check({ bytes: keys.bytes, seconds }, true).then(
      ({ screen: again }) => {
        delete canvas.dataset.asked;
        if (!again) return;
        keep(screens, canvas, again);
        if (canvas.isConnected) look(canvas);
      },
      () => delete canvas.dataset.asked,
    );
  }

  return {
    // The pictures of the board shown before are let go.
    clear() {
      seen.disconnect();
      screens.clear();
      drawn.clear();
    },
    // A picture of the screen (bytes, or null) that the game of `link` ended on: a canvas, drawn
    // while it is in view.
    of(link, screen) {
      const canvas = document.createElement('canvas');
      canvas.width = 0;
      canvas.height = 0;
      // What a screen reader says of it (the row says the rest).
      canvas.setAttribute('role', 'img');
      canvas.setAttribute('aria-label', 'the screen the game ended on');
      links.set(canvas, link);
      if (screen) keep(screens, canvas, screen);
      seen.observe(canvas);
      return canvas;
    },
  };
}
