// Lifetime of engine objects and the weak references that watch it.
//
// Every scene object and component carries a shared token that says whether it is alive.
// A Ref<T> holds the pointer together with the token, so it reads as empty from the moment its
// target is destroyed, however long the memory itself lingers before it is reclaimed.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeinfo>

#include "engine/util/noncopyable.h"

namespace swell {

struct LifeToken {
  bool alive = true;
};

class Object : NonCopyable {
 public:
  Object() : life_(std::make_shared<LifeToken>()) {}
  // Marks dead here too, so a reference can never outlive the memory it names unnoticed.
  virtual ~Object() { life_->alive = false; }

  /// False once the object has been destroyed; its memory may outlive this moment briefly.
  bool alive() const { return life_->alive; }
  const std::shared_ptr<LifeToken>& lifeToken() const { return life_; }

 protected:
  void markDead() { life_->alive = false; }

 private:
  std::shared_ptr<LifeToken> life_;
};

/// Called when an empty reference is dereferenced: logs and aborts, so the fault is never silent.
[[noreturn]] void failEmptyRef(const char* what);

/// A weak reference to an engine object: empty when never set or once its target is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p), life_(p ? p->lifeToken() : nullptr) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.get()) {}

  /// The target, or nullptr when it is empty or destroyed.
  T* get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
  T* operator->() const { return deref(); }
  T& operator*() const { return *deref(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { *this = Ref(); }

  /// Identity of what was assigned, even after the target died.
  const T* raw() const { return ptr_; }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

 private:
  T* deref() const {
    T* p = get();
    if (!p) failEmptyRef(typeid(T).name());
    return p;
  }

  T* ptr_ = nullptr;
  std::shared_ptr<LifeToken> life_;
};

}  // namespace swell
