// A multicast event. Subscribing and unsubscribing replace the list as a whole, so a raise walks
// the list as it stood when the raise began, in subscription order.
//
// Handlers are named by identity: a target object and one of its member functions, or an owner
// token and a callable. A handler whose target component has been destroyed is skipped.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/object.h"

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
  void unsubscribe(const void* owner) { removeLast(owner, {}); }

  void raise(Args... args) const {
    auto snapshot = list_;  // keeps the list as it stood alive through the raise
    if (!snapshot) return;
    for (auto& h : *snapshot) {
      if (h.life && !h.life->alive) continue;
      h.fn(args...);
    }
  }
  bool empty() const { return !list_ || list_->empty(); }
  size_t size() const { return list_ ? list_->size() : 0; }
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
  void push(Handler h) {
    auto next = std::make_shared<std::vector<Handler>>(list_ ? *list_ : std::vector<Handler>{});
    next->push_back(std::move(h));
    list_ = std::move(next);
  }
  void removeLast(const void* target, const MethodKey& method) {
    if (!list_) return;
    for (size_t i = list_->size(); i-- > 0;) {
      const Handler& h = (*list_)[i];
      if (h.target == target && h.method == method) {
        auto next = std::make_shared<std::vector<Handler>>(*list_);
        next->erase(next->begin() + i);
        list_ = std::move(next);
        return;
      }
    }
  }

  std::shared_ptr<const std::vector<Handler>> list_;
};

}  // namespace swell
