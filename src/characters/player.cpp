#include "characters/player.h"

namespace swell {

void Player::Die() {
  playerState = State::Dead;
}

void Player::reflect(TypeBuilder<Player>& t) {
  t.field("playerState", &Player::playerState)
      .field("isDead", &Player::isDead)
      .field("dieNoForce", &Player::dieNoForce)
      .op("Die", &Player::Die);
}

}  // namespace swell
