// Gamepads (the Gamepad API), mapped as the window maps them (platform/live/pad.h, in the module:
// zmyrk_web_pad): the d-pad and the left stick the arrows, A Enter or at a question the digit of
// the picker shown under the screen (RB and LB move it), B held a second Esc, Start Space.
// Pads with the standard mapping, and the layout Firefox gives pads it does not know (the d-pad
// as axes 6 and 7, Start as button 7). Read once a frame while a pad is connected; each pad's
// name is said once when it connects.
//   text: calls into the module (text.js); waker: wakes the game for a key (wake.js);
//   say(text): the status line; pickerLine: the element for the digit picker.
function createPads({ text, waker, say, pickerLine }) {
  const named = new Set();
  let frame = 0;

  const pressed = (pad, i) => Boolean(pad.buttons[i] && pad.buttons[i].pressed);
  // The buttons as zmyrk_web_pad takes them: up, down, left, right, A, B, Start, LB, RB.
  function bitsOf(pad) {
    const standard = pad.mapping === 'standard';
    const hatX = standard ? 0 : pad.axes[6] || 0;
    const hatY = standard ? 0 : pad.axes[7] || 0;
    const held = [
      standard ? pressed(pad, 12) : hatY < -0.5,
      standard ? pressed(pad, 13) : hatY > 0.5,
      standard ? pressed(pad, 14) : hatX < -0.5,
      standard ? pressed(pad, 15) : hatX > 0.5,
      pressed(pad, 0),
      pressed(pad, 1),
      pressed(pad, standard ? 9 : 7),
      pressed(pad, 4),
      pressed(pad, 5),
    ];
    return held.reduce((bits, on, i) => bits | (on ? 1 << i : 0), 0);
  }

  function poll() {
    frame = 0;
    const pads = Array.from(navigator.getGamepads ? navigator.getGamepads() : []).filter(
      (p) => p && p.connected,
    );
    if (pads.length === 0) {
      pickerLine.hidden = true;
      return;
    }
    // Every pad's buttons together, as one.
    let bits = 0;
    let x = 0;
    let y = 0;
    for (const pad of pads) {
      bits |= bitsOf(pad);
      if (Math.abs(pad.axes[0] || 0) > Math.abs(x)) x = pad.axes[0];
      if (Math.abs(pad.axes[1] || 0) > Math.abs(y)) y = pad.axes[1];
    }
    if (text.call('zmyrk_web_pad', bits, x, y, performance.now()) > 0) waker.wake(kWakeOnKey);
    const picker = text.ask('zmyrk_web_pad_picker').text;
    pickerLine.textContent = picker;
    pickerLine.hidden = picker === '';
    frame = requestAnimationFrame(poll);
  }

  window.addEventListener('gamepadconnected', (e) => {
    const id = e.gamepad ? e.gamepad.id : 'a gamepad';
    if (!named.has(id)) {
      named.add(id);
      say('Gamepad: ' + id);
    }
    if (!frame) frame = requestAnimationFrame(poll);
  });
  return {
    // The module has loaded: pads already connected are read from now.
    loaded() {
      if (!frame) frame = requestAnimationFrame(poll);
    },
  };
}
