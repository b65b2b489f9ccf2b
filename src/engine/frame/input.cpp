/*
 * Translates between key names and key codes, and keeps the pointer, key and screen state that the
 * rest of a frame reads. The host's calls update the fields first and then report through
 * onChange, so a callback that queries the input already sees the new state. One-frame facts last
 * until beginFrame() clears them, while the held state, position and screen size carry over.
 */
#include "engine/frame/input.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace swell {

int keyCodeFromName(std::string_view name) {
  std::string n(name);
  for (auto& ch : n) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  if (n.size() == 1 && std::isalnum(static_cast<unsigned char>(n[0]))) return n[0];
  struct Named {
    const char* name;
    int code;
  };
  static const Named table[] = {
      {"space", keys::kSpace},   {"return", keys::kReturn}, {"enter", keys::kReturn},
      {"escape", keys::kEscape}, {"tab", keys::kTab},       {"backspace", keys::kBackspace},
  };
  for (auto& e : table)
    if (n == e.name) return e.code;
  // Function keys as SDL numbers them: F1 is (1 << 30) | 58.
  // At most two digits: a longer run would overflow stoi, and no key is named so.
  if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f' &&
      std::all_of(n.begin() + 1, n.end(), ::isdigit)) {
    // "f11" gives 57 + 11 = 68 with bit 30 set; "f0" and "f13" parse but fall through to -1.
    int f = std::stoi(n.substr(1));
    if (f >= 1 && f <= 12) return (1 << 30) | (57 + f);
  }
  return -1;
}

std::string keyNameFromCode(int code) {
  if (code < 128 && code >= 0 && std::isalnum(code))
    return std::string(1, char(std::tolower(code)));
  switch (code) {
    case keys::kSpace:
      return "space";
    case keys::kReturn:
      return "return";
    case keys::kEscape:
      return "escape";
    case keys::kTab:
      return "tab";
    case keys::kBackspace:
      return "backspace";
    default:
      break;
  }
  int f = (code & ~(1 << 30)) - 57;
  // The bit 30 test keeps plain character codes out: 58 is ':' without the bit and F1 with it.
  if ((code & (1 << 30)) && f >= 1 && f <= 12) return "f" + std::to_string(f);
  return {};
}

bool Input::keyWentDown(int code) const {
  return std::find(keysDown_.begin(), keysDown_.end(), code) != keysDown_.end();
}

void Input::beginFrame() {
  wentDown_ = false;
  wentUp_ = false;
  keysDown_.clear();
}

void Input::pointerPress(Vec2 at) {
  wentDown_ = true;
  down_ = true;
  position_ = at;
  if (onChange) onChange({InputChange::Kind::PointerDown, at, 0});
}

void Input::pointerMove(Vec2 at) {
  position_ = at;
  if (onChange) onChange({InputChange::Kind::PointerMove, at, 0});
}

void Input::pointerRelease() {
  if (!down_) return;
  // A press and release within one frame leave both wentDown_ and wentUp_ set, with down_ already
  // false.
  wentUp_ = true;
  down_ = false;
  if (onChange) onChange({InputChange::Kind::PointerUp, position_, 0});
}

void Input::keyPress(int code) {
  keysDown_.push_back(code);
  if (onChange) onChange({InputChange::Kind::Key, position_, code});
}

void Input::setScreenSize(int width, int height) {
  width_ = width;
  height_ = height;
}

}  // namespace swell
