// The touch controls: the on-screen keys, each a <button data-key> naming the key it sends as
// key scripts name it; a tap on the screen is Space; a swipe on it is the arrow of its
// direction, and a finger kept down may swipe again in a new direction; a finger that lands
// within 24 px of the window's edge is the browser's (its back gesture). Esc is sent only when
// held for a second, so a thumb cannot end a game by accident. They are shown where the
// primary pointer is coarse, or from the page's first touch on (the class "touch" on the root).
//   stage: the screen's area; buttons: the data-key buttons; send(name): the key to the game.
function createTouch(stage, buttons, send) {
  const kSwipePx = 24; // how far (CSS px) a finger moves before its touch is a swipe
  const kEdgePx = 24; // a finger landing nearer the window's edge than this is the browser's
  const kHoldMs = 1000; // how long Esc is held before it is sent
  const root = document.documentElement;
  const show = () => root.classList.add('touch');
  if (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) show();
  window.addEventListener(
    'pointerdown',
    (e) => {
      if (e.pointerType === 'touch') show();
    },
    { capture: true, passive: true },
  );

  for (const button of buttons) {
    const name = button.dataset.key;
    // Sent as the finger lands, not at its lift: the game is timed. The button never takes the
    // focus, so the keyboard stays with the game.
    let held = 0; // Esc's timer while it is held
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      button.classList.add('pressed');
      if (name !== 'esc') send(name);
      else held = setTimeout(() => send(name), kHoldMs);
    });
    for (const type of ['pointerup', 'pointercancel', 'pointerleave']) {
      button.addEventListener(type, () => {
        button.classList.remove('pressed');
        clearTimeout(held);
      });
    }
    // A finger kept on a key is holding it, not asking for a menu.
    button.addEventListener('contextmenu', (e) => e.preventDefault());
    // A click with no pointer (the keyboard, an assistive device) sends the key too.
    button.addEventListener('click', (e) => {
      if (e.detail === 0) send(name);
    });
  }

  let finger = null; // the touch on the screen: {id, x, y, last}
  const direction = (dx, dy) =>
    Math.abs(dx) > Math.abs(dy) ? (dx > 0 ? 'right' : 'left') : dy > 0 ? 'down' : 'up';
  // A swipe once the finger has moved far enough from where it landed or last swiped.
  function swipe(e) {
    const dx = e.clientX - finger.x;
    const dy = e.clientY - finger.y;
    if (Math.hypot(dx, dy) < kSwipePx) return false;
    const arrow = direction(dx, dy);
    if (arrow !== finger.last) send(arrow);
    finger.x = e.clientX;
    finger.y = e.clientY;
    finger.last = arrow;
    return true;
  }
  stage.addEventListener('pointerdown', (e) => {
    if (e.pointerType === 'mouse' || !e.isPrimary) return;
    const { innerWidth: w, innerHeight: h } = window;
    if (
      e.clientX < kEdgePx ||
      e.clientX > w - kEdgePx ||
      e.clientY < kEdgePx ||
      e.clientY > h - kEdgePx
    )
      return;
    e.preventDefault();
    finger = { id: e.pointerId, x: e.clientX, y: e.clientY, last: null };
    // The gesture stays the screen's though the finger leaves it, or the screen moves away
    // from under it (the controls appearing at the first touch).
    if (stage.setPointerCapture) stage.setPointerCapture(e.pointerId);
  });
  stage.addEventListener('pointermove', (e) => {
    if (finger && e.pointerId === finger.id) swipe(e);
  });
  stage.addEventListener('pointerup', (e) => {
    if (!finger || e.pointerId !== finger.id) return;
    if (!swipe(e) && finger.last === null) send('space');
    finger = null;
  });
  stage.addEventListener('pointercancel', () => {
    finger = null;
  });
  // A long press is a finger kept still, not a request for the picture's menu.
  stage.addEventListener('contextmenu', (e) => e.preventDefault());
}
