// The renderer's pieces that need no GL: the meshes it builds, the confetti it animates, and how
// the window's pointer becomes screen pixels.
#include <gtest/gtest.h>

#include <set>

#include "engine/platform/window.h"
#include "engine/render/gl/confetti.h"
#include "engine/render/gl/meshes.h"

namespace swell {
namespace {

TEST(GlMeshes, HaveTheSizesMeshRendererPromisesAndFaceOutwards) {
  struct Case {
    MeshShape shape;
    Vec3 lo, hi;
    Vec3 openNormal;  // the one normal of an open surface; zero for closed meshes
  };
  const Case cases[] = {
      {MeshShape::Cube, Vec3(-0.5f), Vec3(0.5f), Vec3(0)},
      {MeshShape::Sphere, Vec3(-0.5f), Vec3(0.5f), Vec3(0)},
      {MeshShape::Capsule, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, Vec3(0)},
      {MeshShape::Cylinder, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, Vec3(0)},
      {MeshShape::Plane, {-5, 0, -5}, {5, 0, 5}, {0, 1, 0}},
      {MeshShape::Quad, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {0, 0, -1}},
      {MeshShape::Cone, Vec3(-0.5f), Vec3(0.5f), Vec3(0)},
      {MeshShape::Wedge, Vec3(-0.5f), Vec3(0.5f), Vec3(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.shape));
    gl::MeshData m = gl::buildMesh(c.shape);
    ASSERT_FALSE(m.vertices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    EXPECT_EQ(m.twoSided, c.openNormal != Vec3(0));
    Vec3 lo(1e9f), hi(-1e9f);
    for (auto& v : m.vertices) {
      lo = glm::min(lo, v.position);
      hi = glm::max(hi, v.position);
      EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
      if (c.openNormal != Vec3(0)) {
        EXPECT_EQ(v.normal, c.openNormal);
      } else {
        // Every closed shape is centred on the origin and convex: outward means away from it.
        EXPECT_GT(glm::dot(v.normal, v.position), 0.0f);
      }
    }
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(lo[k], c.lo[k], 1e-4f);
      EXPECT_NEAR(hi[k], c.hi[k], 1e-4f);
    }
    // The renderer culls by winding, so every triangle must wind the same way round its normal.
    for (size_t i = 0; i < m.indices.size(); i += 3) {
      ASSERT_LT(m.indices[i + 2], m.vertices.size());
      const auto& a = m.vertices[m.indices[i]];
      const auto& b = m.vertices[m.indices[i + 1]];
      const auto& d = m.vertices[m.indices[i + 2]];
      Vec3 n = glm::cross(b.position - a.position, d.position - a.position);
      EXPECT_GT(glm::dot(n, a.normal + b.normal + d.normal), 0.0f) << "triangle " << i / 3;
    }
  }
}

float meanHeight(const std::vector<gl::ConfettiPiece>& pieces) {
  float sum = 0;
  for (auto& p : pieces) sum += p.position.y;
  return pieces.empty() ? 0.0f : sum / float(pieces.size());
}

TEST(GlConfetti, PiecesAreThrownUpThenFallAndFadeBeforeTheBurstEnds) {
  gl::ConfettiBurst b;
  b.seed = 7;
  b.origin = {1, 2, 3};
  b.duration = 3.0f;
  b.pictures = 3;
  EXPECT_TRUE(gl::confettiAt(b, -0.01).empty());
  EXPECT_TRUE(gl::confettiAt(b, 3.0).empty());

  auto start = gl::confettiAt(b, 0.0);
  ASSERT_EQ(start.size(), size_t(gl::kConfettiPieces));
  for (auto& p : start) EXPECT_LT(glm::length(p.position - b.origin), 0.5f);
  float rising = meanHeight(gl::confettiAt(b, 0.5));
  float top = meanHeight(gl::confettiAt(b, 1.0));
  float late = meanHeight(gl::confettiAt(b, 2.5));
  EXPECT_GT(rising, b.origin.y + 2.0f);
  EXPECT_GT(top, late + 0.5f);  // falling by then
  EXPECT_GT(late, b.origin.y - 3.0f);

  std::set<int> pictures, colours;
  for (auto& p : gl::confettiAt(b, 1.0)) {
    EXPECT_EQ(p.color.a, 1.0f);
    pictures.insert(p.picture);
    colours.insert(int(p.color.r * 10) * 100 + int(p.color.g * 10) * 10 + int(p.color.b * 10));
  }
  EXPECT_EQ(pictures, (std::set<int>{0, 1, 2}));
  EXPECT_GE(colours.size(), 4u);
  for (auto& p : gl::confettiAt(b, 2.95)) EXPECT_LT(p.color.a, 0.1f);

  // The same burst is the same picture; another seed and another throw are not.
  auto again = gl::confettiAt(b, 1.3), first = gl::confettiAt(b, 1.3);
  EXPECT_EQ(again[5].position, first[5].position);
  gl::ConfettiBurst other = b;
  other.seed = 8;
  EXPECT_NE(gl::confettiAt(other, 1.3)[5].position, first[5].position);
  // How many pictures the pieces share says which one each wears, never how it flies.
  gl::ConfettiBurst flat = b;
  flat.pictures = 0;
  auto plain = gl::confettiAt(flat, 1.3);
  ASSERT_EQ(plain.size(), first.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(plain[i].picture, 0);
    EXPECT_EQ(plain[i].position, first[i].position);
  }
  gl::ConfettiBurst sideways = b;
  sideways.up = {1, 0, 0};
  sideways.scale = 2.0f;
  float meanX = 0;
  for (auto& p : gl::confettiAt(sideways, 0.4)) meanX += p.position.x - b.origin.x;
  EXPECT_GT(meanX / gl::kConfettiPieces, 2.0f * 2.0f);
}

TEST(WindowPointer, WindowPointsBecomeScreenPixelsFromTheBottomLeft) {
  struct Case {
    Vec2 point, window, screen, expected;
  };
  const Case cases[] = {
      {{0, 0}, {540, 1170}, {540, 1170}, {0, 1169}},               // top-left pixel
      {{539, 1169}, {540, 1170}, {540, 1170}, {539, 0}},           // bottom-right pixel
      {{270, 585}, {540, 1170}, {1080, 2340}, {540.5f, 1168.5f}},  // twice as many pixels
  };
  for (const Case& c : cases) {
    Vec2 p = windowToScreenPixels(c.point, c.window, c.screen);
    EXPECT_NEAR(p.x, c.expected.x, 1e-4f) << c.point.x << "," << c.point.y;
    EXPECT_NEAR(p.y, c.expected.y, 1e-4f) << c.point.x << "," << c.point.y;
  }
}

}  // namespace
}  // namespace swell
