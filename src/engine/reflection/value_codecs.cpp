/*
 * Converts plain values between level-data JSON and C++, and builds the schemas that describe the
 * accepted JSON. Each codec reader checks the kind or shape first and reports a mismatch through
 * ReadContext::fail, which throws, so the code after a check may rely on it. Vectors, rotations
 * and colours pass their number arrays through readFloats, which hands each element to the float
 * codec, and their schemas start from numbers(). A reader and its schema state the same forms
 * separately, so a change to one usually needs a change to the other.
 */
#include "engine/reflection/value_codecs.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/data/assets.h"

namespace swell {

void checkKeys(ReadContext& ctx, const Json& j, std::span<const std::string_view> allowed) {
  for (auto& [k, v] : j.items()) {
    bool known = false;
    for (auto a : allowed) known = known || k == a;
    if (!known) {
      // The key joins the pointer before the failure, so the error lands on the key rather than on
      // its object; the scope pops it as the exception unwinds.
      PointerScope s(ctx, k);
      ctx.fail("unknown key \"" + k + "\"");
    }
  }
}

Json objectSchema(std::span<const std::string_view> keys,
                  const std::function<Json(std::string_view key)>& describe) {
  Json props = Json::object();
  for (std::string_view k : keys) {
    Json d = describe(k);
    if (d.is_null()) {
      // A string_view need not end in a null character, so the length is passed along, as the int
      // that printf requires.
      std::fprintf(stderr, "fatal: the schema has no description of the key \"%.*s\"\n",
                   int(k.size()), k.data());
      std::abort();
    }
    props[std::string(k)] = std::move(d);
  }
  return {{"type", "object"}, {"properties", props}, {"additionalProperties", false}};
}

// Null is in the type list because readAssetPath and Codec<TemplateRef>::read both take it as
// none.
Json assetPathSchema(const std::string& what) {
  return {{"type", Json::array({"string", "null"})}, {"description", what}};
}

Json Codec<int>::schema(SchemaContext&) {
  return {{"type", "integer"}, {"minimum", INT_MIN}, {"maximum", INT_MAX}};
}

Json Codec<float>::schema(SchemaContext&) {
  return {{"type", "number"}, {"minimum", -double(FLT_MAX)}, {"maximum", double(FLT_MAX)}};
}

namespace {
Json numbers(SchemaContext& s, size_t n) {
  return {{"type", "array"}, {"items", Codec<float>::schema(s)}, {"minItems", n}, {"maxItems", n}};
}
}  // namespace

Json Codec<Vec2>::schema(SchemaContext& s) {
  return s.define("vec2", numbers(s, 2));
}

Json Codec<Vec3>::schema(SchemaContext& s) {
  return s.define("vec3", numbers(s, 3));
}

Json Codec<Quat>::schema(SchemaContext& s) {
  Json quat = numbers(s, 4);
  // The inner schema matches only when every element is 0, so [0, 0, 0, 1] still passes.
  quat["not"] = {{"items", {{"const", 0}}}};  // all zeros is no rotation
  Json euler = {{"type", "object"},
                {"properties", {{"euler", Codec<Vec3>::schema(s)}}},
                {"required", Json::array({"euler"})},
                {"additionalProperties", false}};
  return s.define("rotation",
                  {{"description", "[x, y, z, w], or {\"euler\": [x, y, z]} in degrees"},
                   {"oneOf", Json::array({quat, euler})}});
}

Json rotationKeysSchema() {
  // "required" with both names matches only an object holding both, so negating it admits either
  // key alone or neither.
  return {{"not", {{"required", Json::array({"rotation", "euler"})}}}};
}

Json Codec<Color>::schema(SchemaContext& s) {
  Json hex = {{"type", "string"}, {"pattern", "^#([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"}};
  Json rgba = numbers(s, 4);
  // numbers() set both bounds to 4; lowering the minimum makes alpha optional.
  rgba["minItems"] = 3;
  return s.define("color", {{"description",
                             "[r, g, b] or [r, g, b, a] in 0..1, or \"#rrggbb\" / "
                             "\"#rrggbbaa\""},
                            {"anyOf", Json::array({hex, rgba})}});
}

Json Codec<TemplateRef>::schema(SchemaContext& s) {
  return s.define("templatePath",
                  assetPathSchema("a template, by its path relative to the assets root"));
}

void Codec<bool>::read(bool& v, const Json& j, ReadContext& ctx) {
  if (!j.is_boolean()) ctx.fail("expected true or false, got " + jsonKindName(j));
  v = j.get<bool>();
}

void Codec<int>::read(int& v, const Json& j, ReadContext& ctx) {
  if (!j.is_number_integer()) ctx.fail("expected an integer, got " + jsonKindName(j));
  if (!jsonIntegerAs(j, v)) ctx.fail("integer out of range");
}

void Codec<float>::read(float& v, const Json& j, ReadContext& ctx) {
  if (!j.is_number()) ctx.fail("expected a number, got " + jsonKindName(j));
  if (!jsonNumberAs(j, v)) ctx.fail("number out of range");
}

void Codec<double>::read(double& v, const Json& j, ReadContext& ctx) {
  if (!j.is_number()) ctx.fail("expected a number, got " + jsonKindName(j));
  v = j.get<double>();
}

void Codec<std::string>::read(std::string& v, const Json& j, ReadContext& ctx) {
  if (!j.is_string()) ctx.fail("expected a string, got " + jsonKindName(j));
  v = j.get<std::string>();
}

namespace {
// N is deduced from the caller's array, which thus sets the required length. A wrong kind or
// length fails at the array itself, a bad element at its index: [1, "a", 3] fails at token 1.
// Elements before it are already stored by then, so callers read into a local array and assign
// their value only afterwards.
template <size_t N>
void readFloats(float (&out)[N], const Json& j, ReadContext& ctx, const char* what) {
  if (!j.is_array() || j.size() != N)
    ctx.fail(std::string("expected ") + what + ", got " + jsonKindName(j));
  for (size_t i = 0; i < N; ++i) {
    PointerScope s(ctx, std::to_string(i));
    Codec<float>::read(out[i], j[i], ctx);
  }
}
}  // namespace

void Codec<Vec2>::read(Vec2& v, const Json& j, ReadContext& ctx) {
  float f[2];
  readFloats(f, j, ctx, "[x, y]");
  v = {f[0], f[1]};
}
Json Codec<Vec2>::write(Vec2 v, WriteContext&) {
  return {jsonNumber(v.x), jsonNumber(v.y)};
}

void Codec<Vec3>::read(Vec3& v, const Json& j, ReadContext& ctx) {
  float f[3];
  readFloats(f, j, ctx, "[x, y, z]");
  v = {f[0], f[1], f[2]};
}
Json Codec<Vec3>::write(Vec3 v, WriteContext&) {
  return {jsonNumber(v.x), jsonNumber(v.y), jsonNumber(v.z)};
}

void Codec<Quat>::read(Quat& v, const Json& j, ReadContext& ctx) {
  // An object with further keys, or without "euler", falls through to readFloats, which refuses it
  // with a message naming both accepted forms.
  if (j.is_object() && j.size() == 1 && j.contains("euler")) {
    PointerScope s(ctx, "euler");
    float f[3];
    readFloats(f, j["euler"], ctx, "[x, y, z] in degrees");
    v = fromEulerDegrees({f[0], f[1], f[2]});
    return;
  }
  float f[4];
  readFloats(f, j, ctx, "[x, y, z, w] or {\"euler\": [x, y, z]}");
  // In double: the squares of large floats overflow a float and would make the length infinite.
  double len = std::sqrt(double(f[0]) * f[0] + double(f[1]) * f[1] + double(f[2]) * f[2] +
                         double(f[3]) * f[3]);
  // Written as a negated comparison so that a NaN length fails too, and before the division below,
  // which needs a nonzero length.
  if (!(len > 1e-6)) ctx.fail("a rotation cannot be all zeros");
  // The constructor takes w first, while the JSON array holds it last. Dividing by the length
  // normalises the input: [0, 0, 0, 2] has length 2 and gives w = 1.
  v = Quat(float(f[3] / len), float(f[0] / len), float(f[1] / len), float(f[2] / len));
}
Json Codec<Quat>::write(Quat v, WriteContext&) {
  return {jsonNumber(v.x), jsonNumber(v.y), jsonNumber(v.z), jsonNumber(v.w)};
}

void readRotationKeys(const Json& j, Quat& v, ReadContext& ctx) {
  // Tested before either key is read, so a refused object leaves the rotation unchanged.
  if (j.contains("rotation") && j.contains("euler")) {
    PointerScope s(ctx, "euler");
    ctx.fail("give \"rotation\" or \"euler\", not both");
  }
  if (j.contains("rotation")) {
    PointerScope s(ctx, "rotation");
    Codec<Quat>::read(v, j["rotation"], ctx);
  }
  if (j.contains("euler")) {
    PointerScope s(ctx, "euler");
    Vec3 e{0.0f};
    Codec<Vec3>::read(e, j["euler"], ctx);
    v = fromEulerDegrees(e);
  }
}

void Codec<Color>::read(Color& v, const Json& j, ReadContext& ctx) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    // Run only once the checks below have passed: substr and stoi would otherwise throw their own
    // exceptions, without the JSON pointer.
    auto hex = [&](size_t at) -> float {
      int x = std::stoi(s.substr(at, 2), nullptr, 16);
      return float(x) / 255.0f;
    };
    bool ok = s.size() == 7 || s.size() == 9;
    // The search starts after the leading '#', so a second one is refused as a non-digit.
    ok = ok && s[0] == '#' && s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!ok) ctx.fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
    // "#ff8000" gives 255/255 = 1, 128/255 = about 0.502 and 0; with seven characters there is no
    // alpha pair, so alpha is 1.
    v = {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
    return;
  }
  if (j.is_array() && j.size() == 3) {
    float f[3];
    readFloats(f, j, ctx, "[r, g, b]");
    v = {f[0], f[1], f[2], 1.0f};
    return;
  }
  // Values of other kinds and lengths arrive here as well, and readFloats refuses them.
  float f[4];
  readFloats(f, j, ctx, "a colour [r, g, b, a]");
  v = {f[0], f[1], f[2], f[3]};
}
Json Codec<Color>::write(Color v, WriteContext&) {
  return {jsonNumber(v.r), jsonNumber(v.g), jsonNumber(v.b), jsonNumber(v.a)};
}

bool readAssetPath(const Json& j, ReadContext& ctx, std::string_view kind, std::string& path) {
  // Null leaves the path untouched, so callers must test the result before using it.
  if (j.is_null()) return false;
  if (!j.is_string()) ctx.fail("expected " + std::string(kind) + ", got " + jsonKindName(j));
  path = ctx.assetPath(j.get<std::string>());
  return true;
}

void Codec<TemplateRef>::read(TemplateRef& v, const Json& j, ReadContext& ctx) {
  if (j.is_null()) {
    v.reset();
    return;
  }
  if (!j.is_string()) ctx.fail("expected a template path, got " + jsonKindName(j));
  v = ctx.loadTemplate(j.get<std::string>());
}
Json Codec<TemplateRef>::write(const TemplateRef& v, WriteContext&) {
  // Null here mirrors read, which resets the reference on null.
  if (!v) return nullptr;
  return v->path;
}

}  // namespace swell
