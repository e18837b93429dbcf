// What the page asks of the device: the screen kept awake while a game runs (the Screen Wake
// Lock API, where there is one; the browser lets the lock go while the tab is hidden, and it is
// taken again when the tab comes back), and full screen from fullButton (where the browser has
// no full-screen API, the page fills the window: the bar keeps only the player, Play again and
// that button).
function createDevice(fullButton) {
  const root = document.documentElement;
  let awake = false; // a game runs
  let lock = null; // the wake lock held, or its request under way
  function takeLock() {
    if (!awake || lock || document.hidden || !navigator.wakeLock) return;
    lock = navigator.wakeLock.request('screen').then(
      (held) => {
        held.addEventListener('release', () => {
          if (lock === held) lock = null;
        });
        if (!awake) held.release();
        return (lock = held);
      },
      () => {
        lock = null; // refused (a policy, a low battery): the screen may dim
      },
    );
  }
  document.addEventListener('visibilitychange', takeLock);

  const request = root.requestFullscreen || root.webkitRequestFullscreen;
  const exit = document.exitFullscreen || document.webkitExitFullscreen;
  const isFull = () =>
    Boolean(
      document.fullscreenElement ||
        document.webkitFullscreenElement ||
        root.classList.contains('filled'),
    );
  function showFull() {
    const full = isFull();
    fullButton.textContent = full ? 'Leave full screen' : 'Full screen';
    fullButton.setAttribute('aria-pressed', String(full));
  }
  const fill = () => {
    root.classList.add('filled');
    showFull();
  };
  fullButton.addEventListener('click', () => {
    fullButton.blur();
    if (root.classList.contains('filled')) {
      root.classList.remove('filled');
    } else if (document.fullscreenElement || document.webkitFullscreenElement) {
      const left = exit.call(document);
      if (left && left.catch) left.catch(() => {});
    } else if (request) {
      const asked = request.call(root, { navigationUI: 'hide' });
      if (asked && asked.catch) asked.catch(fill);
    } else {
      fill();
    }
    showFull();
  });
  for (const type of ['fullscreenchange', 'webkitfullscreenchange']) {
    document.addEventListener(type, showFull);
  }
  showFull();

  return {
    // A game began (true) or ended (false).
    keepAwake(on) {
      awake = on;
      if (on) takeLock();
      else if (lock && lock.release) lock.release();
    },
  };
}
