// The game's pictures. Most are white or light grey so that a UI image's colour tints them; the
// crosshair carries a dark outline so it reads over bright and dark scenes alike.
#include <cmath>
#include <numbers>

#include "catalogue.h"
#include "image.h"
#include "lettering.h"

namespace assetgen {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
const Rgba kWhite{1, 1, 1, 1};
const Rgba kShade{0, 0, 0, 0.45f};

/// The outline of a shape as a shape of its own.
auto outline(std::function<float(float, float)> d, float halfWidth) {
  return [d = std::move(d), halfWidth](float x, float y) { return std::fabs(d(x, y)) - halfWidth; };
}

auto grown(std::function<float(float, float)> d, float by) {
  return [d = std::move(d), by](float x, float y) { return d(x, y) - by; };
}

auto vertical(Rgba top, Rgba bottom, float height) {
  return [=](float, float y) { return mix(top, bottom, y / height); };
}

/// Four ticks around (c, c) at `angle0` + k * 90 degrees, from radius r0 to r1.
float ticks(float x, float y, float c, float angle0, float r0, float r1, float radius) {
  float d = 1e9f;
  for (int k = 0; k < 4; ++k) {
    float a = angle0 + float(k) * kPi / 2;
    float dx = std::cos(a), dy = std::sin(a);
    d = std::min(d, capsule(x, y, c + dx * r0, c + dy * r0, c + dx * r1, c + dy * r1, radius));
  }
  return d;
}

std::string crosshair() {
  Canvas c(128, 128);
  auto shape = [](float x, float y) {
    return std::min({ring(x, y, 64, 64, 38, 3.0f), ticks(x, y, 64, 0, 46, 58, 3.0f),
                     circle(x, y, 64, 64, 4.0f)});
  };
  c.fill(grown(shape, 2.5f), kShade);
  c.fill(shape, kWhite);
  return c.png();
}

std::string crosshairShooting() {
  Canvas c(128, 128);
  // A soft warm glow behind a tighter ring whose ticks turn by 45 degrees.
  c.fill([](float x, float y) { return circle(x, y, 64, 64, 62); },
         [](float x, float y) {
           float r = std::hypot(x - 64, y - 64) / 62.0f;
           Rgba g = hex("#ff7a2f");
           g.a = 0.55f * (1 - r) * (1 - r);
           return g;
         });
  auto shape = [](float x, float y) {
    return std::min({ring(x, y, 64, 64, 28, 4.0f), ticks(x, y, 64, kPi / 4, 36, 52, 3.5f),
                     circle(x, y, 64, 64, 6.0f)});
  };
  c.fill(grown(shape, 2.5f), Rgba{0.25f, 0.05f, 0, 0.5f});
  c.fill(shape, hex("#ffd45c"));
  c.fill([](float x, float y) { return circle(x, y, 64, 64, 3.5f); }, kWhite);
  return c.png();
}

std::string chargeBar() {
  Canvas c(512, 48);
  auto pill = [](float x, float y) { return roundedBox(x, y, 256, 24, 250, 18, 18); };
  c.fill(pill, vertical(kWhite, hex("#cfd4dc"), 48));
  c.fill([](float x, float y) { return roundedBox(x, y, 256, 14, 236, 5, 5); },
         Rgba{1, 1, 1, 0.6f});
  return c.png();
}

std::string chargeBarBack() {
  Canvas c(512, 48);
  auto pill = [](float x, float y) { return roundedBox(x, y, 256, 24, 252, 20, 20); };
  c.fill(pill, Rgba{0.07f, 0.08f, 0.12f, 0.55f});
  c.fill(outline(pill, 1.5f), Rgba{1, 1, 1, 0.85f});
  return c.png();
}

/// A raised rounded button: a drop shadow, a body with a vertical gradient, a glossy top band.
Canvas buttonBase(Rgba top, Rgba bottom) {
  Canvas c(384, 128);
  c.fill([](float x, float y) { return roundedBox(x, y, 192, 68, 184, 56, 30); },
         Rgba{0, 0, 0, 0.35f});
  auto body = [](float x, float y) { return roundedBox(x, y, 192, 62, 184, 56, 30); };
  c.fill(body, vertical(top, bottom, 124));
  c.fill([](float x, float y) { return roundedBox(x, y, 192, 30, 164, 16, 16); },
         Rgba{1, 1, 1, 0.22f});
  c.fill(outline(body, 1.0f), Rgba{0, 0, 0, 0.25f});
  return c;
}

std::string button() {
  return buttonBase(kWhite, hex("#c9d1db")).png();
}

std::string buttonNext() {
  Canvas c = buttonBase(hex("#3fd47a"), hex("#1e9a50"));
  auto arrow = [](float x, float y) {
    return std::min(triangle(x, y, 178, 36, 178, 88, 222, 62), roundedBox(x, y, 158, 62, 14, 9, 3));
  };
  c.fill(grown(arrow, 2.0f), Rgba{0, 0.2f, 0.05f, 0.4f});
  c.fill(arrow, kWhite);
  return c.png();
}

std::string buttonRestart() {
  Canvas c = buttonBase(hex("#ffb340"), hex("#e07800"));
  // Three quarters of a circle and an arrow head at its open end.
  auto arrow = [](float x, float y) {
    float a = std::atan2(y - 62, x - 192);
    float arc = ring(x, y, 192, 62, 24, 6);
    if (a > -kPi / 2 && a < 0) arc = std::max(arc, 8.0f);
    return std::min(arc, triangle(x, y, 192, 22, 192, 54, 214, 38));
  };
  c.fill(grown(arrow, 2.0f), Rgba{0.3f, 0.1f, 0, 0.4f});
  c.fill(arrow, kWhite);
  return c.png();
}

std::string panel() {
  Canvas c(512, 512);
  c.fill([](float x, float y) { return roundedBox(x, y, 256, 262, 244, 244, 44); },
         Rgba{0, 0, 0, 0.3f});
  auto body = [](float x, float y) { return roundedBox(x, y, 256, 254, 244, 244, 44); };
  c.fill(body, vertical(Rgba{0.16f, 0.19f, 0.29f, 0.92f}, Rgba{0.09f, 0.1f, 0.17f, 0.92f}, 512));
  c.fill(outline(body, 2.0f), Rgba{1, 1, 1, 0.3f});
  return c.png();
}

std::string confettiSquare() {
  Canvas c(32, 32);
  c.fill([](float x, float y) { return roundedBox(x, y, 16, 16, 12, 12, 2); }, kWhite);
  return c.png();
}

std::string confettiCircle() {
  Canvas c(32, 32);
  c.fill([](float x, float y) { return circle(x, y, 16, 16, 12); }, kWhite);
  return c.png();
}

std::string confettiRibbon() {
  Canvas c(16, 48);
  // A gentle S-curve, drawn as a chain of short capsules.
  c.fill(
      [](float x, float y) {
        float d = 1e9f;
        for (int i = 0; i < 8; ++i) {
          float t0 = float(i) / 8, t1 = float(i + 1) / 8;
          auto px = [](float t) { return 8 + 3.5f * std::sin(t * 2 * kPi); };
          d = std::min(d, capsule(x, y, px(t0), 5 + t0 * 38, px(t1), 5 + t1 * 38, 3.2f));
        }
        return d;
      },
      kWhite);
  return c.png();
}

// ---- the pictures of a won level ----

/// The banner that rises over a won level: warm ribbon, white lettering with a dark rim.
std::string wellDone() {
  Canvas c(1024, 256);
  auto ribbon = [](float x, float y) { return roundedBox(x, y, 512, 128, 490, 92, 92); };
  c.fill([&](float x, float y) { return ribbon(x, y - 10); }, Rgba{0, 0, 0, 0.3f});
  c.fill(ribbon, vertical(hex("#ffb347"), hex("#ff5f6d"), 256));
  c.fill([](float x, float y) { return roundedBox(x, y, 512, 76, 450, 26, 26); },
         Rgba{1, 1, 1, 0.18f});
  c.fill(outline(ribbon, 4.0f), kWhite);
  auto text = [](float x, float y) { return lettering(x, y, "WELL DONE!", 512, 128, 88, 21); };
  c.fill(grown(text, 5.0f), Rgba{0.45f, 0.08f, 0.12f, 0.75f});
  c.fill(text, kWhite);
  return c.png();
}

/// The corners of a five-pointed star about (c, c), its first point straight up.
std::vector<float> starCorners(float c, float outer, float inner) {
  std::vector<float> xy;
  for (int k = 0; k < 10; ++k) {
    float r = k % 2 ? inner : outer;
    float a = -kPi / 2 + float(k) * kPi / 5;
    xy.push_back(c + r * std::cos(a));
    xy.push_back(c + r * std::sin(a));
  }
  return xy;
}

std::string star() {
  Canvas c(128, 128);
  auto body = [](float x, float y) { return polygon(x, y, starCorners(64, 60, 26)); };
  c.fill(grown(body, 1.5f), Rgba{0.55f, 0.3f, 0, 0.6f});
  c.fill(body, vertical(hex("#fff2a8"), hex("#ffb300"), 128));
  c.fill([](float x, float y) { return polygon(x, y, starCorners(64, 30, 13)); },
         Rgba{1, 1, 1, 0.45f});
  return c.png();
}

/// The sign over a level's goal: a fat arrow pointing down at it.
std::string marker() {
  Canvas c(128, 160);
  const std::vector<float> arrow = {40, 10, 88, 10, 88, 78, 116, 78, 64, 146, 12, 78, 40, 78};
  auto body = [&](float x, float y) { return polygon(x, y, arrow) - 4.0f; };
  c.fill([&](float x, float y) { return body(x, y - 5); }, Rgba{0, 0, 0, 0.3f});
  c.fill(body, vertical(hex("#5ff08f"), hex("#1e9a50"), 160));
  c.fill(outline(body, 3.0f), kWhite);
  return c.png();
}

/// What the goal's sign turns into once the level is won.
std::string check() {
  Canvas c(128, 160);
  auto disc = [](float x, float y) { return circle(x, y, 64, 80, 56); };
  c.fill([&](float x, float y) { return disc(x, y - 5); }, Rgba{0, 0, 0, 0.3f});
  c.fill(disc, vertical(hex("#5ff08f"), hex("#1e9a50"), 160));
  c.fill(outline(disc, 3.0f), kWhite);
  auto tick = [](float x, float y) {
    return std::min(capsule(x, y, 38, 82, 56, 102, 9), capsule(x, y, 56, 102, 92, 58, 9));
  };
  c.fill(tick, kWhite);
  return c.png();
}

/// The round face of a switch: dark and outlined when on, dimmer when off.
Canvas switchFace(bool on) {
  Canvas c(128, 128);
  auto disc = [](float x, float y) { return circle(x, y, 64, 64, 58); };
  c.fill(disc, Rgba{0.07f, 0.08f, 0.12f, on ? 0.6f : 0.4f});
  c.fill(outline(disc, 2.5f), Rgba{1, 1, 1, on ? 0.9f : 0.45f});
  return c;
}

/// Draws a switch's sign, full white when on; off, faded under a red stroke.
std::string switchIcon(const std::function<float(float, float)>& sign, bool on) {
  Canvas c = switchFace(on);
  c.fill(sign, on ? kWhite : Rgba{1, 1, 1, 0.4f});
  if (!on) {
    auto slash = [](float x, float y) { return capsule(x, y, 32, 32, 96, 96, 6); };
    c.fill(grown(slash, 2.5f), Rgba{0.1f, 0, 0, 0.6f});
    c.fill(slash, hex("#ff4a4a"));
  }
  return c.png();
}

float speakerSign(float x, float y) {
  float body =
      std::min(roundedBox(x, y, 40, 64, 9, 12, 2), polygon(x, y, {46, 52, 70, 32, 70, 96, 46, 76}));
  // Two waves: arcs of rings kept to a cone in front of the cone of the speaker.
  float cone = std::fabs(y - 64) - (x - 64) * 1.1f;
  float waves = std::min(ring(x, y, 64, 64, 22, 3.5f), ring(x, y, 64, 64, 36, 3.5f));
  return std::min(body, std::max({waves, cone, 72 - x}));
}

float musicSign(float x, float y) {
  return std::min({circle(x, y, 46, 88, 11), circle(x, y, 84, 80, 11),
                   capsule(x, y, 55, 88, 55, 40, 3.5f), capsule(x, y, 93, 80, 93, 32, 3.5f),
                   capsule(x, y, 55, 40, 93, 32, 6)});
}

/// The beam's "no" on the crosshair: a red ring struck through.
std::string refuseSign() {
  Canvas c(128, 128);
  auto shape = [](float x, float y) {
    return std::min(ring(x, y, 64, 64, 44, 7.0f), capsule(x, y, 34, 34, 94, 94, 7.0f));
  };
  c.fill(grown(shape, 3.0f), Rgba{0.2f, 0, 0, 0.5f});
  c.fill(shape, hex("#ff3b30"));
  return c.png();
}

/// A fingertip pressing, seen from the front: a rounded finger with a nail, white for tinting.
std::string finger() {
  Canvas c(128, 192);
  auto body = [](float x, float y) { return capsule(x, y, 64, 44, 64, 200, 34); };
  c.fill(grown(body, 3.0f), kShade);
  c.fill(body, vertical(kWhite, hex("#dde2ea"), 192));
  c.fill([](float x, float y) { return roundedBox(x, y, 64, 46, 17, 20, 14); }, hex("#f3d9d0"));
  c.fill(outline([](float x, float y) { return roundedBox(x, y, 64, 46, 17, 20, 14); }, 1.5f),
         Rgba{0.5f, 0.4f, 0.4f, 0.6f});
  return c.png();
}

/// Where a finger presses: a soft ring that the hint grows and fades.
std::string pressRing() {
  Canvas c(128, 128);
  c.fill([](float x, float y) { return ring(x, y, 64, 64, 52, 6.0f); }, kWhite);
  return c.png();
}

}  // namespace

std::vector<Asset> sprites() {
  return {
      {"sprites/crosshair.png", crosshair},
      {"sprites/crosshair_shooting.png", crosshairShooting},
      {"sprites/charge_bar.png", chargeBar},
      {"sprites/charge_bar_back.png", chargeBarBack},
      {"sprites/button.png", button},
      {"sprites/button_next.png", buttonNext},
      {"sprites/button_restart.png", buttonRestart},
      {"sprites/panel.png", panel},
      {"sprites/confetti_square.png", confettiSquare},
      {"sprites/confetti_circle.png", confettiCircle},
      {"sprites/confetti_ribbon.png", confettiRibbon},
      {"sprites/well_done.png", wellDone},
      {"sprites/star.png", star},
      {"sprites/marker.png", marker},
      {"sprites/check.png", check},
      {"sprites/sound_on.png", [] { return switchIcon(speakerSign, true); }},
      {"sprites/sound_off.png", [] { return switchIcon(speakerSign, false); }},
      {"sprites/music_on.png", [] { return switchIcon(musicSign, true); }},
      {"sprites/music_off.png", [] { return switchIcon(musicSign, false); }},
      {"sprites/refuse.png", refuseSign},
      {"sprites/finger.png", finger},
      {"sprites/press_ring.png", pressRing},
  };
}

}  // namespace assetgen
