/*
 * Sounds tones through one shared, replaceable player.
 */
#include "ui/Tone.h"

#include <wx/utils.h>

#include <utility>

namespace {

TonePlayer& CurrentPlayer() {
    // Starts empty, which PlayTone answers with the bell; built on first use, whatever the
    // initialisation order.
    static TonePlayer player;
    return player;
}

} // namespace

void PlayTone(unsigned int hertz, unsigned int milliseconds) {
    if (CurrentPlayer()) {
        CurrentPlayer()(hertz, milliseconds);
    } else {
        wxBell();
    }
}

TonePlayer SetTonePlayer(TonePlayer player) {
    return std::exchange(CurrentPlayer(), std::move(player));
}
