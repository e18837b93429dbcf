// The board's progress: a line on the page (line, hidden from screen readers) as fresh as the
// rows, and the same words in a polite status (said, out of sight) that a screen reader
// announces, written at most once every kSayEvery ms while the rows come, so that it is not a
// stream of counts.
//   show(words): the count as it goes: on the line at once, said when its turn comes;
//   tell(words): the end, or a fault: on the line and said at once.
function createProgress(line, said) {
  const kSayEvery = 5000;
  let last = -Infinity; // when said last changed
  let waiting = 0; // the timer of words waiting for their turn
  const say = (words) => {
    clearTimeout(waiting);
    waiting = 0;
    last = performance.now();
    if (said.textContent !== words) said.textContent = words;
  };
  return {
    show(words) {
      line.textContent = words;
      const wait = last + kSayEvery - performance.now();
      if (wait <= 0) say(words);
      else if (!waiting) waiting = setTimeout(() => say(line.textContent), wait);
    },
    tell(words) {
      line.textContent = words;
      say(words);
    },
  };
}
