// Keys that reached a closing dialog, handed to the window they were meant for just as the
// window system had delivered them there; and the window system's keys moved from one window
// to another at once. A technician who types on while a dialog closes loses no key and gets no
// other character, whatever the keyboard: main row, numeric pad, another layout.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class wxWindow;

class HeldKeys {
public:
    HeldKeys();
    ~HeldKeys();
    HeldKeys(HeldKeys&& other) noexcept;
    HeldKeys& operator=(HeldKeys&& other) noexcept;
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

    // Holds the key being pressed now, from a handler of the window system's key press; a key
    // event a program made up holds nothing. Whether it held one.
    bool HoldKeyBeingPressed();
    std::size_t Count() const { return m_keys.size(); }
    // Gives each key held, in order, to the window's top-level window, which passes it to its
    // focused child as a key the window system delivered there (key-down, input method,
    // character); then holds none.
    void DeliverTo(wxWindow& window);

private:
    struct Key;
    std::vector<std::unique_ptr<Key>> m_keys;
};

// Moves the window system's keys from the top-level window of `from`, which has them, to that
// of `to` at once: a key typed from now on reaches `to`, and the keys typed before reach
// `from` ahead of its losing the focus (its wxEVT_ACTIVATE, inactive). False, and nothing
// moved, where that cannot be done: `from` without the keys, `to` not on the screen, no X11.
bool MoveKeysNow(wxWindow& from, wxWindow& to);
