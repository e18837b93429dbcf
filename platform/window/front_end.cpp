#include "platform/window/front_end.h"

#include <utility>

#include "platform/window/window.h"

namespace platform::window {
namespace {

class WindowFrontEnd final : public live::FrontEnd {
 public:
  explicit WindowFrontEnd(std::unique_ptr<SdlWindow> window) : window_(std::move(window)) {}
  // Nothing is left to start, as open_front_end builds this object only once its window has
  // opened.
  bool start(std::string&) override { return true; }
  live::Display& display() override { return *window_; }
  live::KeySource& keys() override { return *window_; }
  // The demo's last screen stays until a key, the close button or a signal.
  void after_demo() override { window_->linger(); }
  int ending_signal() const override { return window_->ending_signal(); }

 private:
  std::unique_ptr<SdlWindow> window_;
};

}  // namespace

std::unique_ptr<live::FrontEnd> open_front_end(const live::FrontEndOptions& options,
                                               std::string& why_not) {
  std::unique_ptr<SdlWindow> window = SdlWindow::open({.four_by_three = options.four_by_three,
                                                       .strip = options.strip,
                                                       .pads = options.pads,
                                                       .asks_digit = options.asks_digit},
                                                      why_not);
  if (!window) return nullptr;
  return std::make_unique<WindowFrontEnd>(std::move(window));
}

}  // namespace platform::window
