// The screen's place on the page: as large as fits in its stage (the page less the bar and the
// touch controls), centred on black, never cropped, its size and corner in whole device pixels.
// A whole scale where one fits, every column and row then equally wide; on a dense display
// (two device pixels to the CSS pixel and more, a phone's) the whole scale gives way to the size
// that fits when it would keep less than kWholeScaleShare of it, since a pixel drawn one device
// pixel wider than its neighbour is hard to see there. Larger than the picture it is sampled
// nearest; smaller, smoothed (nearest would drop whole rows of the glyphs).
//
// The touch controls' keys are sized for the window (the CSS variable --key): beside the screen
// in landscape, under it in portrait, never taking more than half the width or the height the
// screen and the bar leave. Where that leaves them smaller than kMinKeyPx they give way to the
// picture (the class "cramped" on the root hides them): taps and swipes on the screen still
// play. With touch a long message of the status line is cut to the lines it may take (the
// page's style), so its whole text is its title too.
//   statusText: the status line.
function createLayout(canvas, stage, statusText) {
  const kWholeScaleShare = 0.8;
  const kMinKeyPx = 28;
  const root = document.documentElement;

  function sizeKeys() {
    const w = window.innerWidth;
    const h = window.innerHeight;
    const gaps = 40; // the pads' gaps and padding, each way
    const key =
      w >= h
        ? Math.min(48, (h - gaps) / 4, (w / 2 - gaps) / 6)
        : Math.min(64, (w - 64) / 6, (h - (w * kScreenHeight) / kScreenWidth - 120 - gaps) / 4);
    root.style.setProperty('--key', Math.floor(Math.max(0, key)) + 'px');
    root.classList.toggle('cramped', key < kMinKeyPx);
  }

  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const room = { w: stage.clientWidth * ratio, h: stage.clientHeight * ratio };
    const fit = Math.min(room.w / kScreenWidth, room.h / kScreenHeight);
    const whole = Math.floor(fit);
    const scale = whole >= 1 && (ratio < 2 || whole >= kWholeScaleShare * fit) ? whole : fit;
    const w = Math.max(1, Math.floor(kScreenWidth * scale));
    const h = Math.max(1, Math.floor(kScreenHeight * scale));
    canvas.style.width = w / ratio + 'px';
    canvas.style.height = h / ratio + 'px';
    canvas.style.left = Math.max(0, Math.floor((room.w - w) / 2)) / ratio + 'px';
    canvas.style.top = Math.max(0, Math.floor((room.h - h) / 2)) / ratio + 'px';
    canvas.classList.toggle('smooth', scale < 1);
  }
  if (typeof ResizeObserver !== 'undefined') new ResizeObserver(layout).observe(stage);
  new MutationObserver(() => {
    statusText.title = statusText.textContent;
  }).observe(statusText, { childList: true, characterData: true, subtree: true });
  window.addEventListener('resize', () => {
    sizeKeys();
    layout();
  });
  sizeKeys();
  layout();
  return { layout };
}
