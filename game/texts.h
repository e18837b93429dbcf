// The game's own texts, kept in their original code page 866 bytes. They are written here in
// UTF-8 for the reader and converted while compiling; a character outside the game's alphabet
// stops the build.
#pragma once

#include <cstddef>

namespace game {

template <std::size_t N>
struct Cp866Text {
  char bytes[N]{};  // NUL-terminated; never longer than the UTF-8 source

  consteval Cp866Text(const char (&utf8)[N]) {  // NOLINT: implicit on purpose
    std::size_t out = 0;
    for (std::size_t in = 0; in + 1 < N;) {
      const auto b = static_cast<unsigned char>(utf8[in]);
      char32_t cp = 0;
      if (b < 0x80) {
        cp = b;
        in += 1;
      } else if ((b & 0xE0) == 0xC0) {
        cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[in + 1]) & 0x3Fu);
        in += 2;
      } else if ((b & 0xF0) == 0xE0) {
        cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[in + 1]) & 0x3Fu) << 6) |
             (static_cast<unsigned char>(utf8[in + 2]) & 0x3Fu);
        in += 3;
      } else {
        throw "text outside the game's alphabet";
      }
      bytes[out++] = static_cast<char>(to_cp866(cp));
    }
  }

  const char* c_str() const { return bytes; }

 private:
  static consteval unsigned to_cp866(char32_t cp) {
    if (cp < 0x80) return static_cast<unsigned>(cp);
    if (cp >= 0x410 && cp <= 0x42F) return 0x80 + (cp - 0x410);  // А..Я
    if (cp >= 0x430 && cp <= 0x43F) return 0xA0 + (cp - 0x430);  // а..п
    if (cp >= 0x440 && cp <= 0x44F) return 0xE0 + (cp - 0x440);  // р..я
    if (cp == 0x401) return 0xF0;                                // Ё
    if (cp == 0x451) return 0xF1;                                // ё
    if (cp == 0x2550) return 0xCD;                               // ═
    if (cp == 0x2551) return 0xBA;                               // ║
    throw "text outside the game's alphabet";
  }
};

namespace text {

inline constexpr Cp866Text kIntro{
    "*ЗМЫРК*\r\n"
    "Дарагой падонак! Эту заебатильскуйу игру для тибя сабрал Бузя Тыркин\r\n"
    "Добрай памяти \"МИКРОШИ\" пасвящяецца..."};
inline constexpr Cp866Text kDifficultyPrompt{"Сложнасть (1-9) ?"};
inline constexpr Cp866Text kSpeedPrompt{"Скорасть  (1-9) ?"};

inline constexpr Cp866Text kBoxEdge{"+-----------------------+"};
inline constexpr Cp866Text kGameOverLine{"|   ИГРА БЛЯ АКОНЧИНА   |"};
inline constexpr Cp866Text kVictoryLine{"|    ТЫ  ВЫЕГРАЛ  !!!   |"};
inline constexpr Cp866Text kScoreLine{"| ТЫ ПАТИНУЛ %4d АЧКОФ |"};

inline constexpr Cp866Text kFrameEdge{"═"};
inline constexpr Cp866Text kFrameSide{"║"};

inline constexpr Cp866Text kLevelField{"Уравинь - %d"};
inline constexpr Cp866Text kLivesField{"Жысней - %d"};
inline constexpr Cp866Text kScoreField{"Ачки - %d"};
inline constexpr Cp866Text kCrabsField{"Асталась сьезть - %2d"};

}  // namespace text
}  // namespace game
