// How a brawler of either side goes down: its stance dropped, its last velocity noted, and a
// clone of its ragdoll template left in its place, at the template's own scale (unlike the
// runner's and the enemies' ragdolls, which take the figure's), thrown by one impulse.
#pragma once

#include <vector>

#include "engine/assets.h"
#include "engine/math.h"
#include "engine/object.h"

namespace swell {

class Animator;
class Collider;
class Component;
class Rigidbody;

/// Collects the colliders of the brawler's object and its active descendants and its root
/// collider, and keeps every other one from pushing against the root one.
void brawlerColliders(Component& brawler, std::vector<Ref<Collider>>& childCol,
                      Ref<Collider>& mainCol);

/// Everything of the death sequence before the brawler is marked dead and deactivated; a
/// missing template skips the clone and its impulse.
void brawlerDeath(Component& brawler, Animator* anim, Rigidbody* rb, const TemplateRef& ragdoll,
                  Vec3 impulse);

}  // namespace swell
