/*
 * Fills a type registry with the components for cameras, particles, meshes, sprites, lines and the
 * UI, under the names given here.
 */
#include "engine/frame/systems.h"
#include "engine/reflection/registry.h"
#include "engine/render/camera.h"
#include "engine/render/particle_system.h"
#include "engine/render/pixel_space.h"
#include "engine/render/renderers.h"
#include "engine/ui/ui.h"

namespace swell {

void registerRenderComponents(TypeRegistry& registry) {
  registry.add<Camera>("Camera");
  registry.add<ParticleSystem>("ParticleSystem");
  registry.add<PixelSpace>("PixelSpace");
  registry.add<Renderer>("Renderer");
  // The second type argument is the base, as Renderer is here and UIElement is for Image and Text.
  // Bases are added before the types that name them.
  registry.add<MeshRenderer, Renderer>("MeshRenderer");
  registry.add<SkinnedMeshRenderer, Renderer>("SkinnedMeshRenderer");
  registry.add<SpriteRenderer>("SpriteRenderer");
  registry.add<LineRenderer>("LineRenderer");
  registry.add<UIElement>("UIElement");
  registry.add<Image, UIElement>("Image");
  registry.add<Text, UIElement>("Text");
  registry.add<Button>("Button");
  registry.add<CanvasScaler>("CanvasScaler");
}

}  // namespace swell
