// Capital letters drawn as round-ended strokes, for the few words the game's pictures carry: the
// shapes are the generator's own, so the same bytes come out on every machine, with no font file.
#pragma once

#include <string_view>

namespace assetgen {

/// Signed distance (pixels) to `text` in stroke capitals `height` pixels tall, centred on
/// (cx, cy), strokes `stroke` pixels across. Letters it does not know are left out as spaces.
float lettering(float x, float y, std::string_view text, float cx, float cy, float height,
                float stroke);

/// Width in pixels of `text` as lettering draws it.
float letteringWidth(std::string_view text, float height, float stroke);

}  // namespace assetgen
