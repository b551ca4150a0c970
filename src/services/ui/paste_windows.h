#pragma once
// The windows a paste from the program's own windows brings back: the main window, and Quick
// Recall with the focus after a failed paste.
namespace ferrowhistle {
class Clock;
}  // namespace ferrowhistle
namespace ferrowhistle::platform {
class Shell;
}  // namespace ferrowhistle::platform
namespace ferrowhistle::paste {
struct AppWindows;
struct PasteDesk;
struct PasteState;
}  // namespace ferrowhistle::paste

namespace ferrowhistle::ui {

struct UiState;

// Each refers to what it is given, which outlives the pastes.
paste::AppWindows paste_windows(platform::Shell& shell, Clock& clock, paste::PasteDesk& desk, paste::PasteState& paste,
                                UiState& ui);

}  // namespace ferrowhistle::ui
