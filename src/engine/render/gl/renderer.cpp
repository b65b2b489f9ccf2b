#include "engine/render/gl/renderer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <vector>

#include "engine/data/assets.h"
#include "engine/frame/engine.h"
#include "engine/objects/scene.h"
#include "engine/render/camera.h"
#include "engine/render/debug_draw.h"
#include "engine/render/gl/confetti.h"
#include "engine/render/gl/gl_api.h"
#include "engine/render/gl/meshes.h"
#include "engine/render/gl/shaders.h"
#include "engine/render/gl/sparks.h"
#include "engine/render/gl/textures.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_scale.h"
#include "engine/render/renderers.h"
#include "engine/ui/ui.h"

namespace swell::gl {
namespace {

constexpr int kShadowMapSize = 1024;
// Past this radius the light's box would spread its texels too thin; what lies outside is lit.
constexpr float kMaxShadowRadius = 60.0f;
// One GPU mesh for every shape level data can name.
constexpr int kShapeCount = int(std::size(EnumNames<MeshShape>::values));
const Vec3 kSkyTop{0.36f, 0.62f, 0.92f};
const Vec3 kSkyBottom{0.86f, 0.93f, 0.98f};

struct QuadVertex {
  Vec3 position;
  Vec2 uv;
  Vec4 color;
};

enum class QuadMode : int { Textured = 0, Beam = 1, Flat = 2 };
constexpr int kQuadModes = 3;

/// A run of triangles drawn with one texture in one mode.
struct Batch {
  GLuint texture;
  QuadMode mode;
  size_t first, count;
};

/// Something see-through in the world, sorted by its distance before drawing.
struct Translucent {
  float distance;
  GLuint texture;
  QuadMode mode;
  std::vector<QuadVertex> vertices;  // triangles
};

/// How a mesh glows: not at all, the faint pulse of a mark, or the full highlight.
enum class Glow { None, Mark, Highlight };

struct MeshDraw {
  Mat4 model;
  MeshShape shape;
  Color color;
  Glow glow;
};

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei count = 0;
  bool twoSided = false;
  Vec3 boundsMin{0.0f}, boundsMax{0.0f};
};

/// The meshes of one picture, opaque or see-through by the alpha of their colours.
struct MeshQueue {
  std::vector<MeshDraw> opaque, seeThrough;

  void add(const Mat4& model, MeshShape shape, Color color, Glow glow) {
    // Game code may set the shape to any number; only ours have a mesh.
    if (int(shape) < 0 || int(shape) >= kShapeCount || color.a <= 0.0f) return;
    (color.a < 1.0f ? seeThrough : opaque).push_back({model, shape, color, glow});
  }
};

/// Whether any of the renderer's materials has the property at 1.
bool wears(const swell::Renderer& r, const std::string& property) {
  if (property.empty()) return false;
  for (const Material& m : r.materials)
    if (m.getInt(property) == 1) return true;
  return false;
}

/// How the renderer's meshes glow, by the scene's glow and mark properties.
Glow glowOf(const swell::Renderer& r, const RenderSettings& settings) {
  if (wears(r, settings.glowProperty)) return Glow::Highlight;
  return wears(r, settings.markProperty) ? Glow::Mark : Glow::None;
}

Vec4 toVec4(Color c) {
  return {c.r, c.g, c.b, c.a};
}

/// Two triangles of a quad given by its corners counter-clockwise from the bottom-left; `uv`
/// of the same corners.
void pushQuad(std::vector<QuadVertex>& out, const std::array<Vec3, 4>& p,
              const std::array<Vec2, 4>& uv, Vec4 color) {
  for (int i : {0, 1, 2, 0, 2, 3}) out.push_back({p[size_t(i)], uv[size_t(i)], color});
}

/// The UV corners of a whole image drawn upright: the image's top row is at v = 0.
const std::array<Vec2, 4> kUprightUv = {Vec2(0, 1), Vec2(1, 1), Vec2(1, 0), Vec2(0, 0)};

uint64_t fnv1a(const std::string& s, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

/// Where the effect on `o` throws from, seeded by the object and the play: each play throws anew.
EmitterPlace emitterPlace(const SceneObject& o, const ParticleSystem& ps) {
  EmitterPlace place;
  place.seed = fnv1a(o.path()) ^ uint64_t(ps.playCount());
  place.origin = o.position();
  place.up = o.up();
  Vec3 s = o.lossyScale();
  place.scale = (std::fabs(s.x) + std::fabs(s.y) + std::fabs(s.z)) / 3.0f;
  return place;
}

}  // namespace

struct Renderer::Impl {
  GLuint meshProgram = 0, depthProgram = 0;
  std::array<GLuint, kQuadModes> quadPrograms{};  // by QuadMode
  std::array<GpuMesh, kShapeCount> meshes;
  // One buffer for each pass that draws quads. Refilling a buffer that a draw of the same frame
  // still reads would make a software renderer finish everything queued so far, a whole extra
  // pass over the screen's tiles.
  enum Pass { kSkyPass = 0, kWorldPass = 1, kScreenPass = 2, kDebugPass = 3, kPasses = 4 };
  std::array<GLuint, kPasses> quadVaos{}, quadVbos{};
  GLuint shadowFbo = 0, shadowTexture = 0;
  // What the shadow map holds: the casters it was drawn from, by shape, place and whether they
  // cast, and the light's box. A picture whose casters are the same keeps it.
  struct ShadowCaster {
    MeshShape shape;
    bool casts;
    Mat4 model;
    bool operator==(const ShadowCaster&) const = default;
  };
  std::vector<ShadowCaster> shadowCasters, nextCasters;
  Mat4 shadowLightVp{1.0f};
  bool shadowValid = false;
  GLuint white = 0;
  // The smaller picture the scene is drawn into when it is scaled; made at the size asked for.
  GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;
  int sceneW = 0, sceneH = 0;  // of that picture
  int drawnW = 0, drawnH = 0;  // the scene's size in the last render
  SpriteTextures sprites;
  TextTextures texts;
  Log debugLog;  // the debug view's own: what it says must not enter the game's log
  bool timing = false;
  std::vector<std::pair<std::string, double>> times;
  std::chrono::steady_clock::time_point lapStart;
  /// Ends the pass named so far when timing: waits for the GL and notes what the pass cost.
  void lap(const char* name);

  // Uniform locations, looked up once.
  struct {
    GLint model, normalMatrix, viewProjection, lightViewProjection, color, lightDirection,
        lightColor, skyAmbient, groundAmbient, cameraPosition, haze, hazeRange, glow, twoSided,
        shadows, shadowMap;
  } mesh{};
  struct {
    GLint model, lightViewProjection;
  } depth{};
  struct QuadUniforms {
    GLint viewProjection, texture;
  };
  std::array<QuadUniforms, kQuadModes> quad{};

  ~Impl();
  bool init(std::string& error);
  void render(Engine& engine, const Lighting& lighting, int width, int height, float scale);
  bool smoothStretch = false;
  void drawScene(Engine& engine, Camera* camera, const Lighting& lighting, int width, int height,
                 float aspect, GLuint target);
  bool sceneTarget(int width, int height);

  void drawSky();
  bool shadowPass(const std::vector<MeshDraw>& draws, const Lighting& lighting, Mat4& lightVp);
  void drawMeshes(const std::vector<MeshDraw>& draws, const Mat4& viewProjection,
                  const Mat4& lightVp, bool shadows, const Camera& camera, const Lighting& lighting,
                  float time);
  void drawQuads(Pass pass, const std::vector<QuadVertex>& vertices,
                 const std::vector<Batch>& batches, const Mat4& viewProjection);
  void collectTranslucent(Engine& engine, const Camera& camera, std::vector<Translucent>& out);
  void drawUi(Engine& engine, int width, int height);
  void drawDebug(Engine& engine, const DebugDraw& draw, int width, int height);
  void drawNotice(Engine& engine, const std::string& text, int width, int height);
  GLuint spriteTexture(Engine& engine, const Sprite& sprite, Vec2* size = nullptr);
};

Renderer::Impl::~Impl() {
  for (auto& m : meshes) {
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ibo) glDeleteBuffers(1, &m.ibo);
  }
  glDeleteVertexArrays(kPasses, quadVaos.data());
  glDeleteBuffers(kPasses, quadVbos.data());
  if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
  if (sceneFbo) glDeleteFramebuffers(1, &sceneFbo);
  if (sceneColor) glDeleteRenderbuffers(1, &sceneColor);
  if (sceneDepth) glDeleteRenderbuffers(1, &sceneDepth);
  if (shadowTexture) glDeleteTextures(1, &shadowTexture);
  if (white) glDeleteTextures(1, &white);
  for (GLuint p : {meshProgram, depthProgram, quadPrograms[0], quadPrograms[1], quadPrograms[2]})
    if (p) glDeleteProgram(p);
}

bool Renderer::Impl::init(std::string& error) {
  meshProgram = buildProgram(kMeshVertex, kMeshFragment, error);
  if (!meshProgram) return false;
  depthProgram = buildProgram(kDepthVertex, kDepthFragment, error);
  if (!depthProgram) return false;
  const char* quadFragments[kQuadModes] = {kTexturedFragment, kBeamFragment, kFlatFragment};
  for (int m = 0; m < kQuadModes; ++m) {
    quadPrograms[size_t(m)] = buildProgram(kQuadVertex, quadFragments[m], error);
    if (!quadPrograms[size_t(m)]) return false;
  }

  auto at = [](GLuint p, const char* name) { return glGetUniformLocation(p, name); };
  mesh = {at(meshProgram, "uModel"),          at(meshProgram, "uNormalMatrix"),
          at(meshProgram, "uViewProjection"), at(meshProgram, "uLightViewProjection"),
          at(meshProgram, "uColor"),          at(meshProgram, "uLightDirection"),
          at(meshProgram, "uLightColor"),     at(meshProgram, "uSkyAmbient"),
          at(meshProgram, "uGroundAmbient"),  at(meshProgram, "uCameraPosition"),
          at(meshProgram, "uHaze"),           at(meshProgram, "uHazeRange"),
          at(meshProgram, "uGlow"),           at(meshProgram, "uTwoSided"),
          at(meshProgram, "uShadows"),        at(meshProgram, "uShadowMap")};
  depth = {at(depthProgram, "uModel"), at(depthProgram, "uLightViewProjection")};
  for (int m = 0; m < kQuadModes; ++m)
    quad[size_t(m)] = {at(quadPrograms[size_t(m)], "uViewProjection"),
                       at(quadPrograms[size_t(m)], "uTexture")};

  for (int s = 0; s < kShapeCount; ++s) {
    MeshData data = buildMesh(MeshShape(s));
    GpuMesh& g = meshes[size_t(s)];
    g.count = GLsizei(data.indices.size());
    g.twoSided = data.twoSided;
    g.boundsMin = g.boundsMax = data.vertices.front().position;
    for (auto& v : data.vertices) {
      g.boundsMin = glm::min(g.boundsMin, v.position);
      g.boundsMax = glm::max(g.boundsMax, v.position);
    }
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &g.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.indices.size() * sizeof(uint16_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
  }

  glGenVertexArrays(kPasses, quadVaos.data());
  glGenBuffers(kPasses, quadVbos.data());
  for (int pass = 0; pass < kPasses; ++pass) {
    glBindVertexArray(quadVaos[size_t(pass)]);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbos[size_t(pass)]);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<void*>(offsetof(QuadVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<void*>(offsetof(QuadVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<void*>(offsetof(QuadVertex, color)));
  }
  glBindVertexArray(0);

  const uint8_t whitePixel[4] = {255, 255, 255, 255};
  glGenTextures(1, &white);
  glBindTexture(GL_TEXTURE_2D, white);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whitePixel);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  glGenTextures(1, &shadowTexture);
  glBindTexture(GL_TEXTURE_2D, shadowTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowMapSize, kShadowMapSize, 0,
               GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &shadowFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
  GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    error = "the shadow map cannot be made (framebuffer status " + std::to_string(status) + ")";
    return false;
  }
  if (GLenum e = glGetError(); e != GL_NO_ERROR) {
    error = "OpenGL error " + std::to_string(e) + " while making the renderer's objects";
    return false;
  }
  return true;
}

GLuint Renderer::Impl::spriteTexture(Engine& engine, const Sprite& sprite, Vec2* size) {
  if (sprite.empty()) return 0;
  const Texture* t = sprites.get(engine.assets(), sprite.path, engine.log());
  if (!t) return 0;
  if (size) *size = Vec2(float(t->width), float(t->height));
  return t->id;
}

void Renderer::Impl::drawQuads(Pass pass, const std::vector<QuadVertex>& vertices,
                               const std::vector<Batch>& batches, const Mat4& viewProjection) {
  if (vertices.empty()) return;
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(quadVaos[size_t(pass)]);
  glBindBuffer(GL_ARRAY_BUFFER, quadVbos[size_t(pass)]);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(QuadVertex)), vertices.data(),
               GL_STREAM_DRAW);
  int bound = -1;
  for (const Batch& b : batches) {
    int m = int(b.mode);
    if (m != bound) {
      glUseProgram(quadPrograms[size_t(m)]);
      glUniformMatrix4fv(quad[size_t(m)].viewProjection, 1, GL_FALSE,
                         glm::value_ptr(viewProjection));
      glUniform1i(quad[size_t(m)].texture, 0);
      bound = m;
    }
    glBindTexture(GL_TEXTURE_2D, b.texture ? b.texture : white);
    glDrawArrays(GL_TRIANGLES, GLint(b.first), GLsizei(b.count));
  }
  glBindVertexArray(0);
}

/// Appends a run of triangles, merging it into the last batch when that uses the same state.
static void append(std::vector<QuadVertex>& vertices, std::vector<Batch>& batches, GLuint texture,
                   QuadMode mode, const std::vector<QuadVertex>& add) {
  if (add.empty()) return;
  if (!batches.empty() && batches.back().texture == texture && batches.back().mode == mode &&
      batches.back().first + batches.back().count == vertices.size())
    batches.back().count += add.size();
  else
    batches.push_back({texture, mode, vertices.size(), add.size()});
  vertices.insert(vertices.end(), add.begin(), add.end());
}

void Renderer::Impl::drawSky() {
  std::vector<QuadVertex> v;
  Vec4 top(kSkyTop, 1.0f), bottom(kSkyBottom, 1.0f);
  // Clip space directly: the gradient belongs to the screen, not to the camera. It is drawn
  // first, over every pixel and without a depth test, in place of clearing the colour: on a
  // software renderer a test against depth costs more than the shading it would save, and what
  // the world draws over it is the same either way.
  v.push_back({{-1, -1, 1}, {0, 0}, bottom});
  v.push_back({{1, -1, 1}, {0, 0}, bottom});
  v.push_back({{1, 1, 1}, {0, 0}, top});
  v.push_back({{-1, -1, 1}, {0, 0}, bottom});
  v.push_back({{1, 1, 1}, {0, 0}, top});
  v.push_back({{-1, 1, 1}, {0, 0}, top});
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  drawQuads(kSkyPass, v, {{0, QuadMode::Flat, 0, v.size()}}, Mat4(1.0f));
  glDepthMask(GL_TRUE);
}

bool Renderer::Impl::shadowPass(const std::vector<MeshDraw>& draws, const Lighting& lighting,
                                Mat4& lightVp) {
  // The light's box is fitted around the casters; ground planes only receive.
  Vec3 lo(1e30f), hi(-1e30f);
  bool any = false;
  for (const MeshDraw& d : draws) {
    if (d.shape == MeshShape::Plane) continue;
    const GpuMesh& g = meshes[size_t(d.shape)];
    for (int corner = 0; corner < 8; ++corner) {
      Vec3 local((corner & 1) ? g.boundsMax.x : g.boundsMin.x,
                 (corner & 2) ? g.boundsMax.y : g.boundsMin.y,
                 (corner & 4) ? g.boundsMax.z : g.boundsMin.z);
      Vec3 w = Vec3(d.model * Vec4(local, 1.0f));
      lo = glm::min(lo, w);
      hi = glm::max(hi, w);
    }
    any = true;
  }
  if (!any) return false;
  Vec3 centre = (lo + hi) * 0.5f;
  float radius = std::clamp(glm::length(hi - lo) * 0.5f + 0.5f, 1.0f, kMaxShadowRadius);
  Vec3 dir = glm::normalize(lighting.direction);
  Vec3 up = std::fabs(dir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  // A margin behind the casters keeps the ground under them inside the box.
  const float margin = 20.0f;
  Mat4 view = glm::lookAt(centre - dir * (radius + margin), centre, up);
  Mat4 projection = glm::ortho(-radius, radius, -radius, radius, 0.0f, 2.0f * (radius + margin));
  lightVp = projection * view;

  nextCasters.clear();
  for (const MeshDraw& d : draws)
    if (d.shape != MeshShape::Plane) nextCasters.push_back({d.shape, d.color.a >= 0.5f, d.model});
  if (shadowValid && lightVp == shadowLightVp && nextCasters == shadowCasters) return true;
  std::swap(shadowCasters, nextCasters);
  shadowLightVp = lightVp;
  shadowValid = true;

  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glViewport(0, 0, kShadowMapSize, kShadowMapSize);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(2.0f, 4.0f);
  glUseProgram(depthProgram);
  glUniformMatrix4fv(depth.lightViewProjection, 1, GL_FALSE, glm::value_ptr(lightVp));
  for (const MeshDraw& d : draws) {
    if (d.shape == MeshShape::Plane || d.color.a < 0.5f) continue;
    const GpuMesh& g = meshes[size_t(d.shape)];
    glUniformMatrix4fv(depth.model, 1, GL_FALSE, glm::value_ptr(d.model));
    glBindVertexArray(g.vao);
    glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_SHORT, nullptr);
  }
  glBindVertexArray(0);
  glDisable(GL_POLYGON_OFFSET_FILL);
  return true;
}

void Renderer::Impl::drawMeshes(const std::vector<MeshDraw>& draws, const Mat4& viewProjection,
                                const Mat4& lightVp, bool shadows, const Camera& camera,
                                const Lighting& lighting, float time) {
  glUseProgram(meshProgram);
  glUniformMatrix4fv(mesh.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
  glUniformMatrix4fv(mesh.lightViewProjection, 1, GL_FALSE, glm::value_ptr(lightVp));
  Vec3 dir = glm::normalize(lighting.direction);
  glUniform3fv(mesh.lightDirection, 1, glm::value_ptr(dir));
  glUniform3fv(mesh.lightColor, 1, glm::value_ptr(lighting.color));
  glUniform3fv(mesh.skyAmbient, 1, glm::value_ptr(lighting.skyAmbient));
  glUniform3fv(mesh.groundAmbient, 1, glm::value_ptr(lighting.groundAmbient));
  Vec3 eye = camera.object().position();
  glUniform3fv(mesh.cameraPosition, 1, glm::value_ptr(eye));
  glUniform3fv(mesh.haze, 1, glm::value_ptr(kSkyBottom));
  glUniform2f(mesh.hazeRange, camera.hazeStart, std::max(camera.hazeRange, 1e-3f));
  // The highlight pulses about once a second, from 0.6 to 1.
  const float pulse = 0.8f + 0.2f * std::sin(time * 7.0f);
  // A mark breathes slowly and faintly, about every two seconds, so it hints without shouting.
  const float markPulse = 0.18f + 0.1f * std::sin(time * 3.0f);
  glUniform1f(mesh.shadows, shadows ? 1.0f : 0.0f);
  glUniform1i(mesh.shadowMap, 1);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadowTexture);
  glActiveTexture(GL_TEXTURE0);
  for (const MeshDraw& d : draws) {
    const GpuMesh& g = meshes[size_t(d.shape)];
    glUniformMatrix4fv(mesh.model, 1, GL_FALSE, glm::value_ptr(d.model));
    glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(d.model)));
    glUniformMatrix3fv(mesh.normalMatrix, 1, GL_FALSE, glm::value_ptr(normalMatrix));
    glUniform4f(mesh.color, d.color.r, d.color.g, d.color.b, d.color.a);
    glUniform1f(mesh.glow, d.glow == Glow::Highlight ? pulse
                           : d.glow == Glow::Mark    ? markPulse
                                                     : 0.0f);
    glUniform1f(mesh.twoSided, g.twoSided ? 1.0f : 0.0f);
    if (g.twoSided) {
      glDisable(GL_CULL_FACE);
    } else {
      // The world is left-handed and the view mirrors z, so outward faces arrive clockwise;
      // a mirroring scale turns them back.
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      glFrontFace(glm::determinant(glm::mat3(d.model)) >= 0.0f ? GL_CW : GL_CCW);
    }
    glBindVertexArray(g.vao);
    glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_SHORT, nullptr);
  }
  glBindVertexArray(0);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
}

void Renderer::Impl::collectTranslucent(Engine& engine, const Camera& camera,
                                        std::vector<Translucent>& out) {
  const SceneObject& eyeObject = camera.object();
  Vec3 eye = eyeObject.position();
  Vec3 camRight = eyeObject.right(), camUp = eyeObject.up();
  double now = engine.time().time;
  struct Picture {
    GLuint texture;
    float aspect;  // height over width
  };
  std::vector<Picture> pictures;

  engine.scene().visit(
      [&](SceneObject& o) {
        for (auto& c : o.components()) {
          if (!c->alive() || !c->isActiveAndEnabled()) continue;
          if (auto* s = dynamic_cast<SpriteRenderer*>(c.get())) {
            Vec2 size(1.0f);
            GLuint tex = spriteTexture(engine, s->sprite, &size);
            if (!tex || s->color.a <= 0.0f) continue;
            // One world unit high; as wide as the picture's proportions say.
            Vec3 scale = o.lossyScale();
            float h = scale.y, w = scale.x * size.x / std::max(size.y, 1.0f);
            Vec3 centre = o.position();
            // A billboard keeps only its object's turn about the world z axis, as a roll in
            // the picture's own plane: a spinning sprite spins, and nothing else tilts it.
            Vec3 x = o.rotation() * Vec3(1.0f, 0.0f, 0.0f);
            float roll = std::atan2(x.y, x.x), c = std::cos(roll), sn = std::sin(roll);
            Vec3 r = (camRight * c + camUp * sn) * (w * 0.5f);
            Vec3 u = (camUp * c - camRight * sn) * (h * 0.5f);
            Translucent t{glm::length(centre - eye), tex, QuadMode::Textured, {}};
            pushQuad(t.vertices, {centre - r - u, centre + r - u, centre + r + u, centre - r + u},
                     kUprightUv, toVec4(s->color));
            out.push_back(std::move(t));
          } else if (auto* line = dynamic_cast<LineRenderer*>(c.get())) {
            const auto& pts = line->positions;
            if (pts.size() < 2 || line->color.a <= 0.0f) continue;
            float total = 0.0f;
            for (size_t i = 1; i < pts.size(); ++i) total += glm::length(pts[i] - pts[i - 1]);
            std::vector<Vec3> sides(pts.size());
            float along = 0.0f;
            Vec3 lastSide = camRight;
            for (size_t i = 0; i < pts.size(); ++i) {
              if (i > 0) along += glm::length(pts[i] - pts[i - 1]);
              Vec3 tangent(0.0f);
              if (i + 1 < pts.size() && glm::length(pts[i + 1] - pts[i]) > 1e-6f)
                tangent += glm::normalize(pts[i + 1] - pts[i]);
              if (i > 0 && glm::length(pts[i] - pts[i - 1]) > 1e-6f)
                tangent += glm::normalize(pts[i] - pts[i - 1]);
              // Across the line and across the view: the strip always shows its full width.
              Vec3 side = glm::cross(tangent, eye - pts[i]);
              side = glm::length(side) > 1e-6f ? glm::normalize(side) : lastSide;
              lastSide = side;
              float f = total > 0.0f ? along / total : 0.0f;
              float width = line->startWidth + (line->endWidth - line->startWidth) * f;
              sides[i] = side * (width * 0.5f);
            }
            Translucent t{
                glm::length((pts.front() + pts.back()) * 0.5f - eye), 0, QuadMode::Beam, {}};
            Vec4 color = toVec4(line->color);
            for (size_t i = 0; i + 1 < pts.size(); ++i)
              pushQuad(t.vertices,
                       {pts[i] - sides[i], pts[i + 1] - sides[i + 1], pts[i + 1] + sides[i + 1],
                        pts[i] + sides[i]},
                       {Vec2(0, -1), Vec2(1, -1), Vec2(1, 1), Vec2(0, 1)}, color);
            out.push_back(std::move(t));
          } else if (auto* ps = dynamic_cast<ParticleSystem*>(c.get())) {
            if (!ps->isPlaying()) continue;
            if (ps->shape == ParticleSystem::Shape::Sparks) {
              SparkSpray spray;
              static_cast<EmitterPlace&>(spray) = emitterPlace(o, *ps);
              spray.rate = ps->rate;
              spray.lifetime = ps->lifetime;
              spray.speed = ps->speed;
              spray.color = ps->color;
              for (const Spark& p : sparksAt(spray, now - ps->startedAt())) {
                // A thin streak across the view, in the beam's glowing style.
                Vec3 along = p.head - p.tail;
                Vec3 sideways = glm::cross(along, eye - p.head);
                float len = glm::length(sideways);
                sideways =
                    len > 1e-6f ? sideways / len * (0.035f * spray.scale) : camRight * 0.035f;
                Translucent t{glm::length(p.head - eye), 0, QuadMode::Beam, {}};
                pushQuad(
                    t.vertices,
                    {p.tail - sideways, p.head - sideways, p.head + sideways, p.tail + sideways},
                    {Vec2(0, -1), Vec2(1, -1), Vec2(1, 1), Vec2(0, 1)}, toVec4(p.color));
                out.push_back(std::move(t));
              }
              continue;
            }
            ConfettiBurst burst;
            static_cast<EmitterPlace&>(burst) = emitterPlace(o, *ps);
            burst.duration = ps->duration;
            pictures.clear();
            for (const Sprite& sprite : ps->sprites) {
              Vec2 size(1.0f);
              GLuint tex = spriteTexture(engine, sprite, &size);
              pictures.push_back({tex, tex ? size.y / std::max(size.x, 1.0f) : 1.0f});
            }
            burst.pictures = int(pictures.size());
            for (const ConfettiPiece& p : confettiAt(burst, now - ps->startedAt())) {
              Picture look = pictures.empty() ? Picture{0, 1.0f} : pictures[size_t(p.picture)];
              Vec3 edgeV = p.edgeV * look.aspect;
              Translucent t{glm::length(p.position - eye),
                            look.texture,
                            look.texture ? QuadMode::Textured : QuadMode::Flat,
                            {}};
              // Pieces turning edge-on catch less light: a cheap cue that they tumble.
              Vec3 normal = glm::cross(p.edgeU, edgeV);
              float facing = glm::length(normal) > 0.0f
                                 ? std::fabs(glm::dot(glm::normalize(normal),
                                                      glm::normalize(eye - p.position)))
                                 : 1.0f;
              float shade = 0.55f + 0.45f * facing;
              Vec4 color(p.color.r * shade, p.color.g * shade, p.color.b * shade, p.color.a);
              pushQuad(t.vertices,
                       {p.position - p.edgeU - edgeV, p.position + p.edgeU - edgeV,
                        p.position + p.edgeU + edgeV, p.position - p.edgeU + edgeV},
                       kUprightUv, color);
              out.push_back(std::move(t));
            }
          }
        }
        return true;
      },
      false);
}

void Renderer::Impl::drawUi(Engine& engine, int width, int height) {
  std::vector<QuadVertex> vertices;
  std::vector<Batch> batches;
  std::vector<QuadVertex> one;
  engine.scene().visit(
      [&](SceneObject& o) {
        for (auto& c : o.components()) {
          if (!c->alive() || !c->isActiveAndEnabled()) continue;
          auto* element = dynamic_cast<UIElement*>(c.get());
          if (!element) continue;
          Vec3 centre = o.position();
          Vec3 scale = o.lossyScale();
          Vec2 size = element->size * Vec2(scale.x, scale.y);
          one.clear();
          if (auto* image = dynamic_cast<Image*>(element)) {
            float fill = std::clamp(image->fillAmount, 0.0f, 1.0f);
            if (fill <= 0.0f || image->color.a <= 0.0f) continue;
            GLuint tex = spriteTexture(engine, image->sprite);
            float left = centre.x - size.x * 0.5f, bottom = centre.y - size.y * 0.5f;
            float right = left + size.x * fill, top = bottom + size.y;
            pushQuad(one,
                     {Vec3(left, bottom, 0), Vec3(right, bottom, 0), Vec3(right, top, 0),
                      Vec3(left, top, 0)},
                     {Vec2(0, 1), Vec2(fill, 1), Vec2(fill, 0), Vec2(0, 0)}, toVec4(image->color));
            append(vertices, batches, tex, QuadMode::Textured, one);
          } else if (auto* text = dynamic_cast<Text*>(element)) {
            if (text->color.a <= 0.0f) continue;
            // Rendered at the size it shows at, so a scaled canvas keeps its text crisp.
            int pixels = std::max(1, int(std::lround(float(text->fontSize) * scale.y)));
            const Texture* t =
                texts.get(text->text, pixels, int(std::lround(size.x)), engine.log());
            if (!t) continue;
            float w = float(t->width), h = float(t->height);
            float left = std::round(centre.x - w * 0.5f), bottom = std::round(centre.y - h * 0.5f);
            pushQuad(one,
                     {Vec3(left, bottom, 0), Vec3(left + w, bottom, 0),
                      Vec3(left + w, bottom + h, 0), Vec3(left, bottom + h, 0)},
                     kUprightUv, toVec4(text->color));
            append(vertices, batches, t->id, QuadMode::Textured, one);
          }
        }
        return true;
      },
      false);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  drawQuads(kScreenPass, vertices, batches,
            glm::ortho(0.0f, float(width), 0.0f, float(height), -1.0f, 1.0f));
}

void Renderer::Impl::drawNotice(Engine& engine, const std::string& text, int width, int height) {
  if (text.empty() || width <= 0 || height <= 0) return;
  // Sized by the screen's height, as the game's own text is, and kept readable when small.
  int pixels = std::max(12, height / 52);
  int margin = pixels / 2;
  const Texture* t = texts.get(text, pixels, std::max(1, width - 2 * margin), engine.log());
  float h = float(t ? t->height : pixels), w = float(t ? t->width : 0);
  float top = float(height), bottom = std::round(top - h - 2.0f * float(margin));
  std::vector<QuadVertex> vertices, one;
  std::vector<Batch> batches;
  // Premultiplied, as the screen pass blends.
  const float a = 0.88f;
  pushQuad(one,
           {Vec3(0, bottom, 0), Vec3(float(width), bottom, 0), Vec3(float(width), top, 0),
            Vec3(0, top, 0)},
           kUprightUv, Vec4(0.45f * a, 0.04f * a, 0.04f * a, a));
  append(vertices, batches, white, QuadMode::Flat, one);
  if (t) {
    one.clear();
    float left = float(margin), low = bottom + float(margin);
    pushQuad(one,
             {Vec3(left, low, 0), Vec3(left + w, low, 0), Vec3(left + w, low + h, 0),
              Vec3(left, low + h, 0)},
             kUprightUv, Vec4(1.0f));
    append(vertices, batches, t->id, QuadMode::Textured, one);
  }
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  drawQuads(kScreenPass, vertices, batches,
            glm::ortho(0.0f, float(width), 0.0f, float(height), -1.0f, 1.0f));
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
}

void Renderer::Impl::lap(const char* name) {
  if (!timing) return;
  glFinish();
  auto now = std::chrono::steady_clock::now();
  if (name)
    times.emplace_back(name, std::chrono::duration<double, std::milli>(now - lapStart).count());
  lapStart = now;
}

bool Renderer::Impl::sceneTarget(int width, int height) {
  if (sceneFbo && sceneW == width && sceneH == height) return true;
  if (!sceneFbo) {
    glGenFramebuffers(1, &sceneFbo);
    glGenRenderbuffers(1, &sceneColor);
    glGenRenderbuffers(1, &sceneDepth);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, sceneColor);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, sceneColor);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  sceneW = ok ? width : 0;
  sceneH = ok ? height : 0;
  return ok;
}

void Renderer::Impl::render(Engine& engine, const Lighting& lighting, int width, int height,
                            float scale) {
  times.clear();
  lap(nullptr);
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  const GLuint target = GLuint(bound);
  Camera* camera = width > 0 && height > 0 ? Camera::main(engine.scene()) : nullptr;
  // The screen's own shape, not the rounded picture's, so the scaled scene frames exactly what
  // the full one does and a pointer's ray still meets what is drawn under it.
  const float aspect = height > 0 ? float(width) / float(height) : 1.0f;
  int w = width, h = height;
  if (camera && std::isfinite(scale) && scale < 1.0f) {
    w = std::min(width, scaledSide(width, scale));
    h = std::min(height, scaledSide(height, scale));
  }
  if ((w != width || h != height) && sceneTarget(w, h)) {
    // The screen is not cleared: the stretched scene covers every pixel of it, and on a software
    // renderer a clear of the full screen costs about as much as a small scene.
    drawScene(engine, camera, lighting, w, h, aspect, sceneFbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    // Nearest by default: on a software renderer a filtered stretch of the whole screen costs
    // about half again as much as a copy of each pixel (some 14 ms against 8 at 1080x2340 on two
    // threads), and the coarser picture is what a smaller scale means anyway.
    glBlitFramebuffer(0, 0, w, h, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      smoothStretch ? GL_LINEAR : GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    lap("stretch");
  } else {
    w = width;
    h = height;
    drawScene(engine, camera, lighting, width, height, aspect, target);
  }
  drawnW = w;
  drawnH = h;
  glViewport(0, 0, width, height);
  drawUi(engine, width, height);
  lap("ui");
  texts.endFrame();
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
}

void Renderer::Impl::drawScene(Engine& engine, Camera* camera, const Lighting& lighting, int width,
                               int height, float aspect, GLuint target) {
  // The shadow map is drawn before the picture is begun: on a software renderer each switch of
  // the framebuffer ends the work queued for the one left.
  auto begin = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    lap("clear");
    drawSky();
    lap("sky");
  };
  if (!camera) {
    begin();
    return;
  }
  {
    MeshQueue queue;
    const RenderSettings& settings = engine.renderSettings();
    engine.scene().visit(
        [&](SceneObject& o) {
          for (auto& c : o.components()) {
            if (!c->alive() || !c->isActiveAndEnabled()) continue;
            if (auto* r = dynamic_cast<MeshRenderer*>(c.get())) {
              Color color = r->materials.empty() ? Color{1, 1, 1, 1} : r->materials.front().color;
              queue.add(o.drawToWorld(), r->mesh, color, glowOf(*r, settings));
            } else if (auto* skin = dynamic_cast<SkinnedMeshRenderer*>(c.get())) {
              Glow lit = glowOf(*skin, settings);
              for (const SkinnedMeshRenderer::Piece& piece : skin->parts) {
                SceneObject* bone = skin->boneOf(piece);
                const Material* material = skin->materialOf(piece);
                if (!bone || !material) continue;
                Mat4 model =
                    bone->drawToWorld() * trsMatrix(piece.position, piece.rotation, piece.scale);
                queue.add(model, piece.mesh, material->color, lit);
              }
            }
          }
          return true;
        },
        false);
    std::vector<MeshDraw>& opaque = queue.opaque;
    std::vector<MeshDraw>& seeThrough = queue.seeThrough;

    Mat4 viewProjection = camera->projectionMatrix(aspect) * camera->drawViewMatrix();
    Mat4 lightVp(1.0f);
    std::vector<MeshDraw> casters = opaque;
    casters.insert(casters.end(), seeThrough.begin(), seeThrough.end());
    lap("collect");
    bool shadows = shadowPass(casters, lighting, lightVp);
    lap("shadow");
    begin();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    float time = float(engine.time().time);
    drawMeshes(opaque, viewProjection, lightVp, shadows, *camera, lighting, time);
    lap("opaque");

    // See-through things, far to near, testing depth against the opaque world but not writing.
    Vec3 eye = camera->object().position();
    std::sort(seeThrough.begin(), seeThrough.end(), [&](const MeshDraw& a, const MeshDraw& b) {
      return glm::length(Vec3(a.model[3]) - eye) > glm::length(Vec3(b.model[3]) - eye);
    });
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    drawMeshes(seeThrough, viewProjection, lightVp, shadows, *camera, lighting, time);

    std::vector<Translucent> items;
    collectTranslucent(engine, *camera, items);
    std::stable_sort(items.begin(), items.end(), [](const Translucent& a, const Translucent& b) {
      return a.distance > b.distance;
    });
    std::vector<QuadVertex> vertices;
    std::vector<Batch> batches;
    for (const Translucent& t : items) append(vertices, batches, t.texture, t.mode, t.vertices);
    drawQuads(kWorldPass, vertices, batches, viewProjection);
    glDepthMask(GL_TRUE);
    lap("see-through");
  }
}

void Renderer::Impl::drawDebug(Engine& engine, const DebugDraw& draw, int width, int height) {
  if (draw.empty() || width <= 0 || height <= 0) return;
  std::vector<QuadVertex> vertices;
  std::vector<Batch> batches;
  std::vector<QuadVertex> one;
  const Vec2 screen{float(width), float(height)};
  // Everything is drawn in pixels, so lines keep their width at any distance.
  auto flat = [&](const std::array<Vec2, 4>& p, Color color) {
    one.clear();
    pushQuad(one, {Vec3(p[0], 0), Vec3(p[1], 0), Vec3(p[2], 0), Vec3(p[3], 0)}, kUprightUv,
             toVec4(color));
    append(vertices, batches, 0, QuadMode::Flat, one);
  };
  auto rect = [&](Vec2 lo, Vec2 hi, Color color) {
    flat({lo, Vec2(hi.x, lo.y), hi, Vec2(lo.x, hi.y)}, color);
  };
  auto segment = [&](Vec2 a, Vec2 b, float width, Color color) {
    Vec2 d = b - a;
    float len = glm::length(d);
    if (len < 1e-3f) return rect(a - width * 0.5f, a + width * 0.5f, color);
    Vec2 side = Vec2(-d.y, d.x) / len * (width * 0.5f);
    flat({a - side, b - side, b + side, a + side}, color);
  };

  Camera* camera = Camera::main(engine.scene());
  Mat4 viewProjection(1.0f);
  float nearest = 0.0f;
  if (camera) {
    viewProjection = camera->projectionMatrix(screen.x / screen.y) * camera->drawViewMatrix();
    nearest = std::max(camera->nearClipPlane, 1e-4f);
  }
  auto pixels = [&](Vec4 clip) {
    return Vec2((clip.x / clip.w * 0.5f + 0.5f) * screen.x,
                (clip.y / clip.w * 0.5f + 0.5f) * screen.y);
  };
  if (camera) {
    for (const DebugDraw::Line& l : draw.lines()) {
      Vec4 a = viewProjection * Vec4(l.a, 1.0f), b = viewProjection * Vec4(l.b, 1.0f);
      // Cut at the near plane: a point behind the eye has no place on the screen.
      if (a.w < nearest && b.w < nearest) continue;
      if (a.w < nearest) a = glm::mix(a, b, (nearest - a.w) / (b.w - a.w));
      if (b.w < nearest) b = glm::mix(b, a, (nearest - b.w) / (a.w - b.w));
      segment(pixels(a), pixels(b), 2.0f, l.color);
    }
    for (const DebugDraw::Point& p : draw.points()) {
      Vec4 c = viewProjection * Vec4(p.at, 1.0f);
      if (c.w < nearest) continue;
      Vec2 at = pixels(c);
      float h = p.pixels * 0.5f;
      rect(at - h - 1.0f, at + h + 1.0f, Color{0, 0, 0, 1});
      rect(at - h, at + h, p.color);
    }
  }
  for (const DebugDraw::ScreenRect& r : draw.screenRects()) rect(r.lo, r.hi, r.color);
  for (const DebugDraw::ScreenLine& l : draw.screenLines()) segment(l.a, l.b, 2.0f, l.color);

  // Text on a dark plate, so it reads on any colour.
  const int textPixels = DebugDraw::kTextPixels;
  const Color plate{0.0f, 0.0f, 0.0f, 0.6f};
  std::vector<std::pair<Vec2, Vec2>> placed;  // texts by world points, so the next one avoids them
  auto label = [&](Vec2 lo, const Texture& t, Color color) {
    rect(lo - 3.0f, lo + Vec2(float(t.width), float(t.height)) + 3.0f, plate);
    one.clear();
    Vec2 hi = lo + Vec2(float(t.width), float(t.height));
    pushQuad(one, {Vec3(lo, 0), Vec3(hi.x, lo.y, 0), Vec3(hi, 0), Vec3(lo.x, hi.y, 0)}, kUprightUv,
             toVec4(color));
    append(vertices, batches, t.id, QuadMode::Textured, one);
  };
  if (camera)
    for (const DebugDraw::Text& text : draw.texts()) {
      Vec4 c = viewProjection * Vec4(text.at, 1.0f);
      if (c.w < nearest) continue;
      const Texture* t = texts.get(text.text, textPixels, 0, debugLog);
      if (!t) continue;
      Vec2 size(float(t->width), float(t->height));
      Vec2 at = pixels(c);
      // Just above the point, kept on the screen, and below any text already over the spot.
      Vec2 lo(std::round(std::clamp(at.x - size.x * 0.5f, 4.0f, screen.x - size.x - 4.0f)),
              std::round(at.y + 8.0f));
      for (bool moved = true; moved;) {
        moved = false;
        for (auto& [plo, phi] : placed)
          if (lo.x < phi.x + 4.0f && lo.x + size.x > plo.x - 4.0f && lo.y < phi.y + 4.0f &&
              lo.y + size.y > plo.y - 4.0f) {
            lo.y = plo.y - size.y - 6.0f;
            moved = true;
          }
      }
      placed.push_back({lo, lo + size});
      label(lo, *t, text.color);
    }
  for (const DebugDraw::ScreenText& text : draw.screenTexts())
    if (const Texture* t = texts.get(text.text, textPixels, 0, debugLog))
      label(glm::round(text.at), *t, text.color);
  // Below the top tenth of the screen, where a game's HUD keeps its title and buttons.
  float y = std::round(screen.y * 0.9f);
  for (const DebugDraw::CornerText& line : draw.corner()) {
    const Texture* t = texts.get(line.text, textPixels, 0, debugLog);
    if (!t) continue;
    y -= float(t->height);
    label(Vec2(10.0f, std::round(y)), *t, line.color);
    y -= 6.0f;
  }

  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  drawQuads(kDebugPass, vertices, batches, glm::ortho(0.0f, screen.x, 0.0f, screen.y, -1.0f, 1.0f));
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
}

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

bool Renderer::init(std::string& error) {
  return impl_->init(error);
}

void Renderer::render(Engine& engine, int width, int height) {
  impl_->timing = timePasses;
  impl_->smoothStretch = smoothStretch;
  impl_->render(engine, lighting, width, height, sceneScale);
}

int Renderer::sceneWidth() const {
  return impl_->drawnW;
}

int Renderer::sceneHeight() const {
  return impl_->drawnH;
}

const std::vector<std::pair<std::string, double>>& Renderer::passTimes() const {
  return impl_->times;
}

void Renderer::drawDebug(Engine& engine, const DebugDraw& draw, int width, int height) {
  impl_->drawDebug(engine, draw, width, height);
}

void Renderer::drawNotice(Engine& engine, const std::string& text, int width, int height) {
  impl_->drawNotice(engine, text, width, height);
}

}  // namespace swell::gl
