// The page's side of the web parts (web_parts.cpp): each import hands over to the front end's
// `page` object (apps/web/main.js), given to the module when it is created. The flags and
// reasons are platform/web/page_protocol.h's.
mergeInto(LibraryManager.library, {
  // Sleeps until performance.now() reaches deadline_ms (negative: no deadline) or until the
  // page wakes the sleeper for one of `flags` (kWakeOn*).
  zmyrk_web_sleep__deps: ['$Asyncify'],
  zmyrk_web_sleep: function (deadline_ms, flags) {
    Asyncify.handleSleep(function (wakeUp) {
      Module['page'].sleep(deadline_ms, flags, wakeUp);
    });
  },
  // True while the tab is hidden.
  zmyrk_web_hidden: function () {
    return Module['page'].hidden() ? 1 : 0;
  },
  // The rectangle (x, y, w, h) of the RGBA frame at `frame` changed: into the canvas with it.
  zmyrk_web_draw: function (frame, x, y, w, h) {
    Module['page'].draw(frame, x, y, w, h);
  },
  // Whether anything on the screen blinks, so the page ticks the phase.
  zmyrk_web_blinking: function (on) {
    Module['page'].blinking(on !== 0);
  },
  // A stamped change of the speaker: from t_ns (the page's clock) on, hz (0: silence).
  zmyrk_web_tone: function (t_ns, hz) {
    Module['page'].tone(t_ns, hz);
  },
  // The live game is over, for `reason` (kEnd*).
  zmyrk_web_ended: function (reason) {
    Module['page'].ended(reason);
  },
});
