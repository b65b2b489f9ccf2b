// The renderer's shader programs, GLSL ES 3.00.
#pragma once

#include <string>

#include "engine/render/gl/gl_api.h"

namespace swell::gl {

/// Lit meshes: directional light with sky and ground ambient, a shadow map, distance haze, and
/// the highlight glow of a growing object. Writes premultiplied colour.
extern const char* const kMeshVertex;
extern const char* const kMeshFragment;
/// Depth only, from the light.
extern const char* const kDepthVertex;
extern const char* const kDepthFragment;
/// Quads and strips built on the CPU: position, texture coordinate, straight colour.
extern const char* const kQuadVertex;
/// Textured and tinted: sprites, confetti, the screen UI.
extern const char* const kTexturedFragment;
/// The line strip, soft at its edges with a bright core.
extern const char* const kBeamFragment;
/// Vertex colour alone: the sky.
extern const char* const kFlatFragment;

/// Compiles and links a program; 0 with the compiler's message in `error`.
GLuint buildProgram(const char* vertex, const char* fragment, std::string& error);

}  // namespace swell::gl
