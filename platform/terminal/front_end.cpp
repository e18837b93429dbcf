#include "platform/terminal/front_end.h"

#include "platform/terminal/signals.h"
#include "platform/terminal/terminal.h"

namespace platform::terminal {
namespace {

class TerminalFrontEnd final : public live::FrontEnd {
 public:
  explicit TerminalFrontEnd(const live::Strip* strip) : strip_(strip) {}
  bool start(std::string& why_not) override {
    terminal_ = Terminal::start(why_not, strip_);
    return terminal_ != nullptr;
  }
  live::Display& display() override { return *terminal_; }
  live::KeySource& keys() override { return *terminal_; }
  void restore() override {
    if (terminal_) terminal_->restore();
  }
  int ending_signal() const override { return terminal::ending_signal(); }
  StripNotShown strip_not_shown() const override {
    if (!terminal_ || terminal_->strip_rows_wanted() == 0) return {};
    const std::string more_than =
        std::to_string(screen::kRows + terminal_->strip_rows_wanted() - 1);
    if (terminal_->gloss_shown())
      return {"the terminal had " + std::to_string(terminal_->strip_rows_had()) +
                  " rows, and the lines under the game's screen need more than " + more_than,
              true};
    return {"the lines under the game's screen need a terminal of more than " + more_than +
            " rows"};
  }

 private:
  const live::Strip* strip_;
  std::unique_ptr<Terminal> terminal_;
};

}  // namespace

std::unique_ptr<live::FrontEnd> open_front_end(const live::FrontEndOptions& options,
                                               std::string& why_not) {
  why_not = terminal_unusable();
  if (!why_not.empty()) return nullptr;
  return std::make_unique<TerminalFrontEnd>(options.strip);
}

}  // namespace platform::terminal
