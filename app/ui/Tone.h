// The short tone that tells the user a transfer has ended. GTK plays no tone of a given pitch,
// so the default player rings the display's bell; tests put in a player that counts.
#pragma once

#include <functional>

using TonePlayer = std::function<void(unsigned int hertz, unsigned int milliseconds)>;

void PlayTone(unsigned int hertz, unsigned int milliseconds);
// Puts in the player (the default for an empty one) and answers the one it replaced.
TonePlayer SetTonePlayer(TonePlayer player);
