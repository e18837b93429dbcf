// The screen in words, for a visitor who reads no Russian and one who listens: the English gloss
// under the screen (#gloss; the English button, remembered; ?gloss=on|off forces it; on at first
// where the browser's language is not Russian) and the live region a screen reader reads (#said):
// the texts on the screen as it shows them, with the gloss while it is on, told at most once a
// second, the newest winning. And the Calm setting (?calm=on, the Calm button, remembered),
// offered once before the first victory of a visitor who has not chosen. The words themselves
// come from the module (zmyrk_web_words: replay/gloss.h), read from the screen on view.
//   text: calls into the module (text.js); the elements by their job.
function createWords({ text, glossLine, saidRegion, englishButton, calmButton, calmOffer }) {
  const params = new URLSearchParams(location.search);
  const stored = (key) => {
    try {
      return localStorage.getItem(key);
    } catch {
      return null; // storage refused: the defaults
    }
  };
  const store = (key, value) => {
    try {
      localStorage.setItem(key, value);
    } catch {
      // not kept, still applied
    }
  };
  const setting = (param, key, otherwise) => {
    const asked = params.get(param);
    if (asked === 'on' || asked === 'off') return asked === 'on';
    const kept = stored(key);
    return kept === null ? otherwise : kept === 'on';
  };
  let glossOn = setting('gloss', 'zmyrk-gloss', !/^ru\b/i.test(navigator.language || ''));
  let calmOn = setting('calm', 'zmyrk-calm', false);
  const calmChosen = () => params.has('calm') || stored('zmyrk-calm') !== null;
  let offered = false;

  let words = null; // the screen's words read last
  let readTimer = 0;
  let told = ''; // what the live region said last
  let toldAt = -Infinity;
  let tellTimer = 0;

  function showGloss() {
    const line = glossOn && words ? words.gloss : '';
    glossLine.textContent = line;
    glossLine.hidden = line === '';
    englishButton.setAttribute('aria-pressed', String(glossOn));
  }

  // The live region: the newest words, at most once a second.
  function tell() {
    tellTimer = 0;
    if (!words) return;
    const said = words.said + (glossOn && words.gloss ? ' (' + words.gloss + ')' : '');
    if (said === told || said === '') return;
    const wait = toldAt + 1000 - performance.now();
    if (wait > 0) {
      tellTimer = setTimeout(tell, wait);
      return;
    }
    told = said;
    toldAt = performance.now();
    saidRegion.textContent = said;
  }

  function offerCalm() {
    if (offered || calmOn || calmChosen() || !words || !words.flashes_next) return;
    offered = true;
    calmOffer.hidden = false;
  }

  function read() {
    readTimer = 0;
    const answer = text.ask('zmyrk_web_words');
    words = answer.ok ? JSON.parse(answer.text) : null;
    showGloss();
    if (!tellTimer) tell();
    offerCalm();
  }

  function applyCalm() {
    calmButton.setAttribute('aria-pressed', String(calmOn));
    text.call('zmyrk_web_calm', calmOn ? 1 : 0);
  }
  function chooseCalm(on) {
    calmOn = on;
    store('zmyrk-calm', on ? 'on' : 'off');
    calmOffer.hidden = true;
    applyCalm();
  }

  englishButton.addEventListener('click', () => {
    glossOn = !glossOn;
    store('zmyrk-gloss', glossOn ? 'on' : 'off');
    showGloss();
  });
  calmButton.addEventListener('click', () => chooseCalm(!calmOn));
  calmOffer.querySelector('[data-calm=yes]').addEventListener('click', () => chooseCalm(true));
  calmOffer.querySelector('[data-calm=no]').addEventListener('click', () => chooseCalm(false));
  showGloss();
  calmButton.setAttribute('aria-pressed', String(calmOn));

  return {
    // The module has loaded: the Calm setting reaches it.
    loaded: applyCalm,
    // The screen on view has changed: its words are read again soon (a tick's many draws once).
    changed() {
      if (!readTimer) readTimer = setTimeout(read, 100);
    },
    // The gloss shown now, '' when none.
    gloss: () => (glossLine.hidden ? '' : glossLine.textContent),
  };
}
