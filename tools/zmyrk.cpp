// zmyrk: the game in this terminal, with sound where there is a sound card.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "game/game.h"
#include "platform/console.h"
#include "platform/speaker/sdl_speaker.h"
#include "platform/terminal/live_host.h"
#include "platform/terminal/terminal_host.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    // The game has no command line; an argument is most likely a mistake worth pointing out.
    std::fprintf(stderr, "usage: %s (the game takes no arguments)\n", argv[0]);
    return 2;
  }
  // Everything that cannot work is said before anything is drawn.
  std::string why = platform::terminal::terminal_unusable();
  if (!why.empty()) {
    std::fprintf(stderr, "zmyrk: %s\n", why.c_str());
    return 1;
  }

  std::string no_sound;
  std::unique_ptr<platform::speaker::SdlSpeaker> sound_card =
      platform::speaker::SdlSpeaker::open(no_sound);
  const bool silent = !sound_card;
  std::unique_ptr<platform::terminal::TerminalHost> terminal =
      platform::terminal::TerminalHost::start(why);
  if (!terminal) {
    std::fprintf(stderr, "zmyrk: %s\n", why.c_str());
    return 1;
  }

  std::string failure;
  try {
    platform::terminal::LiveHost host(*terminal, sound_card.get());
    platform::Console con(host);
    try {
      game::run(con);
    } catch (const platform::RunEnded&) {
      // A signal, Ctrl+C in play or the terminal gone: the same way out as the game's own exit.
    }
    host.silence();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  sound_card.reset();
  terminal->restore();

  if (!failure.empty()) {
    std::fprintf(stderr, "zmyrk: %s\n", failure.c_str());
    return 1;
  }
  // Said only now: on the game's screen the line would have been lost or garbled.
  if (silent)
    std::fprintf(stderr, "zmyrk: played without sound (%s)\n",
                 no_sound.empty() ? "no audio device" : no_sound.c_str());
  return 0;
}
