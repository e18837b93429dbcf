// The game's sleeps: its delays and key waits, which Asyncify turns into returns to the
// browser's event loop, and what wakes them (the deadline, or one of the sleep's kWakeOn* flags).
//
// A wake always goes through a message task: a timer set from a timer's own callback is held to
// at least 4 ms once such timers nest five deep, and the game's next delay is set from inside its
// wake. lateness: the log of how late each timed wake came.
function createWaker(lateness) {
  let sleeper = null;
  let hopWake = null;
  const hop = new MessageChannel();
  hop.port1.onmessage = () => {
    const s = hopWake;
    hopWake = null;
    if (!s) return;
    if (s.timed) keep(lateness, performance.now() - s.deadline);
    s.wake();
  };

  // reason 0: the deadline; else a flag, which wakes the sleeper only if it waits for it.
  function rouse(reason) {
    const s = sleeper;
    if (!s || (reason !== 0 && !(s.flags & reason))) return;
    sleeper = null;
    clearTimeout(s.timer);
    s.timed = reason === 0;
    hopWake = s;
    hop.port2.postMessage(0);
  }

  return {
    // zmyrk_web_sleep: until deadlineMs of performance.now() (negative: none) or a wake in flags.
    sleep(deadlineMs, flags, wake) {
      const s = { flags, wake, timer: 0, deadline: deadlineMs, timed: false };
      sleeper = s;
      if (deadlineMs >= 0) {
        const wait = Math.max(0, Math.ceil(deadlineMs - performance.now()));
        s.timer = setTimeout(() => rouse(0), wait);
      }
    },
    // Something the game may be waiting for happened (kWakeOnKey, kWakeOnVisibility).
    wake(flag) {
      rouse(flag);
    },
    // The run is over: nothing sleeps any more.
    forget() {
      if (sleeper) clearTimeout(sleeper.timer);
      sleeper = null;
    },
  };
}
