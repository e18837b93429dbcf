// What the VGA renderer costs: a whole 720 x 400 frame from the cells, and each conversion of
// the index image to the colour forms the front ends upload (SDL's ARGB words, a canvas's RGBA
// bytes, the PNG writer's RGB). Prints a table; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "bench/figures.h"
#include "screen/vga.h"

namespace {

namespace vga = screen::vga;
using Clock = std::chrono::steady_clock;

// The best and the median of `rounds` rounds of `reps` calls, in ns per call.
struct Figure {
  double best = 0, median = 0;
};
Figure measure(const std::function<void()>& call, int rounds = 31, int reps = 100) {
  for (int i = 0; i < reps; ++i) call();  // warm the caches and the branch predictor
  std::vector<double> ns;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    for (int i = 0; i < reps; ++i) call();
    ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / reps);
  }
  return {*std::min_element(ns.begin(), ns.end()), bench::median(ns)};
}

void row(const char* what, const Figure& f) {
  std::printf("%-48s %12.0f %12.0f %10.3f\n", what, f.best, f.median, f.median / 1e6);
}

// Keeps the optimiser from dropping work whose result nobody reads.
void consume(const void* p) {
  asm volatile("" : : "g"(p) : "memory");
}

}  // namespace

int main() {
  // A busy screen: every code and attribute, blink bits included; and a plain one, blue blanks.
  screen::Buffer noise, plain;
  std::mt19937 gen(720);
  for (auto& b : noise.bytes) b = static_cast<std::uint8_t>(gen());
  for (int y = 0; y < screen::kRows; ++y)
    for (int x = 0; x < screen::kColumns; ++x) plain.set(x, y, 0x20, 0x1F);
  const vga::Cursor cursor{true, 40, 12};

  std::vector<std::uint8_t> indices(vga::kPixels);
  std::vector<std::uint32_t> argb(vga::kPixels);
  std::vector<std::uint8_t> rgba(vga::kPixels * 4), rgb(vga::kPixels * 3);

  std::printf("%-48s %12s %12s %10s\n", "720 x 400, per call", "best ns", "median ns", "median ms");
  row("render: random cells, cursor shown", measure([&] {
        vga::render(noise, cursor, vga::phase_at(0), indices);
        consume(indices.data());
      }));
  row("render: blank blue screen", measure([&] {
        vga::render(plain, {}, {}, indices);
        consume(indices.data());
      }));
  row("render_cell x 2000 (the whole screen by cells)", measure([&] {
        for (int i = 0; i < screen::kColumns * screen::kRows; ++i)
          vga::render_cell(noise, i, cursor, {}, indices);
        consume(indices.data());
      }));
  row("depends_on_phase x 2000", measure([&] {
        int n = 0;
        for (int i = 0; i < screen::kColumns * screen::kRows; ++i)
          n += vga::depends_on_phase(noise, i, cursor);
        consume(&n);
      }));
  vga::render(noise, cursor, {}, indices);
  row("to_argb32 (SDL texture words)", measure([&] {
        vga::to_argb32(indices, argb);
        consume(argb.data());
      }));
  row("to_rgba (canvas bytes)", measure([&] {
        vga::to_rgba(indices, rgba);
        consume(rgba.data());
      }));
  row("to_rgb24 (PNG rows)", measure([&] {
        vga::to_rgb24(indices, rgb);
        consume(rgb.data());
      }));
  row("render + to_argb32 (one window frame)", measure([&] {
        vga::render(noise, cursor, {}, indices);
        vga::to_argb32(indices, argb);
        consume(argb.data());
      }));
  return 0;
}
