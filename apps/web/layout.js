// The screen's place on the page: the largest whole scale that fits above the bar (barHeight():
// its height now), centred on black, in whole device pixels so that no column is drawn wider
// than another.
function createLayout(canvas, barHeight) {
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const room = { w: window.innerWidth * ratio, h: Math.max(0, window.innerHeight - barHeight()) * ratio };
    const scale = Math.max(1, Math.floor(Math.min(room.w / kScreenWidth, room.h / kScreenHeight)));
    canvas.style.width = (kScreenWidth * scale) / ratio + 'px';
    canvas.style.height = (kScreenHeight * scale) / ratio + 'px';
    canvas.style.left = Math.max(0, Math.floor((room.w - kScreenWidth * scale) / 2)) / ratio + 'px';
    canvas.style.top = Math.max(0, Math.floor((room.h - kScreenHeight * scale) / 2)) / ratio + 'px';
  }
  window.addEventListener('resize', layout);
  layout();
  return { layout };
}
