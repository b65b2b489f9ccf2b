/*
 * Holds the GLSL ES 3.00 sources as strings and turns a vertex and fragment pair into a linked
 * program. The varyings decide the pairs: kMeshVertex feeds kMeshFragment, kQuadVertex feeds the
 * textured, beam and flat fragments, and the depth pair passes nothing between its stages.
 * Attribute locations are fixed in the sources, so vertex arrays must use the same numbers. Each
 * fragment stage that outputs colour multiplies it by alpha first, so blending has to treat the
 * source as premultiplied. The depth pair must fill the shadow map before the mesh pair samples
 * it, with the same light matrix in both.
 */
#include "engine/render/gl/shaders.h"

#include <vector>

namespace swell::gl {

// The normal goes out unnormalized because interpolation would shorten it anyway; kMeshFragment
// normalizes it per pixel. vLightClip also stays undivided, and the fragment stage divides by w
// and maps -1..1 to 0..1 before the lookup.
const char* const kMeshVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vLightClip;
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vNormal = uNormalMatrix * aNormal;
  vLightClip = uLightViewProjection * world;
  gl_Position = uViewProjection * world;
}
)";

// Written without branches on uniforms and without pow(): a software renderer runs both sides
// of every branch and pays dearly for transcendentals, on every pixel of the ground.
const char* const kMeshFragment = R"(#version 300 es
precision highp float;
precision highp sampler2DShadow;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vLightClip;
uniform vec4 uColor;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform vec3 uCameraPosition;
uniform vec3 uHaze;
uniform vec2 uHazeRange;   // where the haze starts and how far on it is at its most
uniform float uGlow;       // 0, or the highlight's pulse (0.6 to 1) on a growing object
uniform float uTwoSided;   // 1 for open surfaces, lit on whichever side faces the eye
uniform float uShadows;    // 1 when the shadow map holds this frame's casters
uniform sampler2DShadow uShadowMap;
out vec4 outColor;

void main() {
  vec3 n = normalize(vNormal);
  vec3 toEye = uCameraPosition - vWorld;
  float distance = length(toEye);
  toEye /= distance;
  float facing = dot(n, toEye);
  n *= facing < 0.0 && uTwoSided > 0.5 ? -1.0 : 1.0;
  facing = abs(facing);

  // Outside the light's box nothing casts a shadow. Four lookups a texel and a half apart, each
  // filtered linearly by the comparison sampler, blur the map's texels into a soft edge instead
  // of a staircase; the offsets are turned off the axes, so a shadow edge along an axis still
  // meets four different depths.
  vec3 p = vLightClip.xyz / vLightClip.w * 0.5 + 0.5;
  bool inBox = all(greaterThan(p, vec3(0.0))) && all(lessThan(p, vec3(1.0)));
  vec2 texel = 1.0 / vec2(textureSize(uShadowMap, 0));
  float depth = p.z - 0.0008;
  float shade = 0.25 * (texture(uShadowMap, vec3(p.xy + vec2(-0.5, -1.5) * texel, depth)) +
                        texture(uShadowMap, vec3(p.xy + vec2(1.5, -0.5) * texel, depth)) +
                        texture(uShadowMap, vec3(p.xy + vec2(0.5, 1.5) * texel, depth)) +
                        texture(uShadowMap, vec3(p.xy + vec2(-1.5, 0.5) * texel, depth)));
  float light = inBox && uShadows > 0.5 ? shade : 1.0;

  vec3 toLight = -uLightDirection;
  float diffuse = max(dot(n, toLight), 0.0) * light;
  vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
  float s = max(dot(n, normalize(toLight + toEye)), 0.0);
  float s8 = s * s;
  s8 *= s8;
  s8 *= s8;
  float s32 = s8 * s8;
  s32 *= s32;
  float specular = s32 * s8 * 0.18 * light;  // s to the 40th
  vec3 c = uColor.rgb * (ambient + uLightColor * diffuse) + specular;

  // The highlight: brighter in its own colour, with a warm glow at the rim, pulsing, so that it
  // reads on any colour in any light and the object still looks like itself.
  float rim = 1.0 - facing;
  c = c * (1.0 + 0.45 * uGlow) + vec3(1.0, 0.85, 0.4) * ((0.12 + 0.9 * rim * rim) * uGlow);

  c = mix(c, uHaze, clamp((distance - uHazeRange.x) / uHazeRange.y, 0.0, 0.55));
  outColor = vec4(c * uColor.a, uColor.a);
}
)";

// Applies the same light and model matrices as vLightClip in kMeshVertex, so stored and compared
// depths agree up to rounding. Change one and the other must follow, or shadows drift off their
// casters.
const char* const kDepthVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
uniform mat4 uModel;
uniform mat4 uLightViewProjection;
void main() {
  gl_Position = uLightViewProjection * uModel * vec4(aPosition, 1.0);
}
)";

// The body is empty because the rasterizer writes depth by itself, but an ES 3.0 program still
// needs a fragment stage to link.
const char* const kDepthFragment = R"(#version 300 es
precision mediump float;
void main() {}
)";

// There is no model matrix: positions must already be in the space uViewProjection expects, so
// quads with different transforms can share one buffer.
const char* const kQuadVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// Separate programs rather than one with a branch: a software renderer pays for every path
// of a branch on every pixel, and the sky alone covers the screen.
const char* const kTexturedFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 outColor;
void main() {
  // Textures hold premultiplied colour; the tint is straight.
  outColor = texture(uTexture, vUv) * vec4(vColor.rgb * vColor.a, vColor.a);
}
)";

// The cube keeps the white narrow: at the centre the colour moves 0.75 of the way to white, but
// halfway out only 0.75 * 0.125, about 0.09.
const char* const kBeamFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
out vec4 outColor;
void main() {
  // v runs from -1 to 1 across the strip: soft edges and a white-hot core.
  float across = abs(vUv.y);
  float a = vColor.a * smoothstep(1.0, 0.3, across);
  float inside = max(1.0 - across, 0.0);
  vec3 rgb = mix(vColor.rgb, vec3(1.0), 0.75 * inside * inside * inside);
  outColor = vec4(rgb * a, a);
}
)";

// vUv is declared only to match kQuadVertex and is never read. White at alpha 0.5 leaves as 0.5 in
// all four channels.
const char* const kFlatFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
out vec4 outColor;
void main() {
  outColor = vec4(vColor.rgb * vColor.a, vColor.a);
}
)";

namespace {

// Returns a shader the caller must delete, or 0 with the reason in `error`; on success `error` is
// left untouched.
GLuint compile(GLenum kind, const char* source, std::string& error) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating zero and is 0 when there is no log. Keeping at
    // least one zeroed char makes log.data() a valid, empty string then.
    std::vector<char> log(size_t(length > 1 ? length : 1));
    glGetShaderInfoLog(s, GLsizei(log.size()), nullptr, log.data());
    error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") +
            " shader does not compile: " + log.data();
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

// Returns a program the caller owns, or 0 with `error` set. No failure path leaves a shader or
// program behind.
GLuint buildProgram(const char* vertex, const char* fragment, std::string& error) {
  GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Deleting an attached shader only marks it; GL frees it once the program is deleted, so the
  // caller has just one object to look after.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    // Longer logs are cut to 1023 characters and the terminating zero.
    char log[1024] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error = std::string("shader program does not link: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace swell::gl
