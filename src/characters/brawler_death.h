// What both brawlers share: their colliders kept from pushing the root one, the health a
// damage-tag contact costs, and how they go down: the stance dropped, the last velocity noted,
// and a clone of the ragdoll template left in place, at the template's own scale (unlike the
// runner's and the enemies' ragdolls, which take the figure's), thrown by one impulse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/data/assets.h"
#include "engine/objects/object.h"
#include "engine/util/math.h"

namespace swell {

class Animator;
class Collider;
class Component;
class Rigidbody;
struct Collision;

/// A contact with an object tagged `damageTag` costs one health point, never going below 0.
void damageTagHit(Component& brawler, const Collision& collision, const std::string& damageTag,
                  int32_t& health);
/// Collects the colliders of the brawler's object and its active descendants and its root
/// collider, and keeps every other one from pushing against the root one.
void brawlerColliders(Component& brawler, std::vector<Ref<Collider>>& childCol,
                      Ref<Collider>& mainCol);

/// Everything of the death sequence before the brawler is marked dead and deactivated; a
/// missing template skips the clone and its impulse.
void brawlerDeath(Component& brawler, Animator* anim, Rigidbody* rb, const TemplateRef& ragdoll,
                  Vec3 impulse);

}  // namespace swell
