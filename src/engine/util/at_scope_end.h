// Work that must happen however a scope is left, an exception from a hook included.
#pragma once

namespace swell {

/// Runs `f` when the scope ends: `AtScopeEnd restore{[&] { ... }};`.
template <class F>
struct AtScopeEnd {
  F f;
  ~AtScopeEnd() { f(); }
};
// Spelled out for compilers without deduction for aggregates (clang before 17).
template <class F>
AtScopeEnd(F) -> AtScopeEnd<F>;

}  // namespace swell
