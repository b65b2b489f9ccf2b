// A multicast event. Subscribing and unsubscribing replace the list as a whole, so a raise walks
// the list as it stood when the raise began, in subscription order.
//
// Handlers are named by identity: a target object and one of its member functions, or an owner
// token and a callable. A handler made by an engine object (a component, a scene object) lives
// no longer than it does: once its owner is destroyed it is skipped, and dropped from the list
// at the next change, so a class-wide event that outlives levels never calls into a dead one.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/objects/object.h"

namespace swell {

template <class... Args>
class Event {
 public:
  /// Adds target->method; the same pair may be added more than once, as each add counts.
  template <class T>
  void subscribe(T* target, void (T::*method)(Args...)) {
    Handler h;
    h.target = target;
    h.method = methodKey(method);
    if constexpr (std::is_base_of_v<Object, T>) h.life = target->lifeToken();
    h.fn = [target, method](Args... args) { (target->*method)(args...); };
    push(std::move(h));
  }
  /// Removes the last subscription of target->method, if any.
  template <class T>
  void unsubscribe(T* target, void (T::*method)(Args...)) {
    removeLast(target, methodKey(method));
  }
  /// Adds a callable named by `owner` (any address that identifies the subscriber).
  void subscribe(const void* owner, std::function<void(Args...)> fn) {
    Handler h;
    h.target = owner;
    h.fn = std::move(fn);
    push(std::move(h));
  }
  /// Adds a callable owned by an engine object: it is never called once the owner is destroyed.
  void subscribe(const Object* owner, std::function<void(Args...)> fn) {
    Handler h;
    h.target = owner;
    h.life = owner->lifeToken();
    h.fn = std::move(fn);
    push(std::move(h));
  }
  void unsubscribe(const void* owner) { removeLast(owner, {}); }

  void raise(Args... args) const {
    auto snapshot = list_;  // keeps the list as it stood alive through the raise
    if (!snapshot) return;
    for (auto& h : *snapshot)
      if (!dead(h)) h.fn(args...);
  }
  bool empty() const { return size() == 0; }
  /// Handlers that can still be called.
  size_t size() const {
    return list_ ? size_t(std::count_if(list_->begin(), list_->end(),
                                        [](const Handler& h) { return !dead(h); }))
                 : 0;
  }
  void clear() { list_.reset(); }

 private:
  using MethodKey = std::array<unsigned char, 2 * sizeof(void*)>;
  struct Handler {
    const void* target = nullptr;
    MethodKey method{};
    std::shared_ptr<LifeToken> life;
    std::function<void(Args...)> fn;
  };
  template <class M>
  static MethodKey methodKey(M m) {
    static_assert(sizeof(M) <= sizeof(MethodKey));
    MethodKey k{};
    std::memcpy(k.data(), &m, sizeof(M));
    return k;
  }
  static bool dead(const Handler& h) { return h.life && !h.life->alive; }
  std::shared_ptr<std::vector<Handler>> livingCopy() const {
    auto next = std::make_shared<std::vector<Handler>>();
    if (list_)
      for (const Handler& h : *list_)
        if (!dead(h)) next->push_back(h);
    return next;
  }
  void push(Handler h) {
    auto next = livingCopy();
    next->push_back(std::move(h));
    list_ = std::move(next);
  }
  void removeLast(const void* target, const MethodKey& method) {
    if (!list_) return;
    for (size_t i = list_->size(); i-- > 0;) {
      const Handler& h = (*list_)[i];
      if (h.target == target && h.method == method && !dead(h)) {
        auto next = std::make_shared<std::vector<Handler>>(*list_);
        next->erase(next->begin() + long(i));
        std::erase_if(*next, dead);
        list_ = std::move(next);
        return;
      }
    }
  }

  std::shared_ptr<const std::vector<Handler>> list_;
};

}  // namespace swell
