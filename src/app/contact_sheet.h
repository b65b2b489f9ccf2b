// The contact sheet: every level of the scene in one picture, so a designer sees the whole game
// at once. Each level is played in a fresh session of its own, one after another in this one
// process and GL context, drawn off the screen at the --screen size as a screenshot is, shrunk
// and labelled with the game's own text.
#pragma once

#include "app/window_options.h"

namespace swell {

/// The sheet's geometry for levels drawn on a `screenWidth` by `screenHeight` screen.
struct SheetLayout {
  static constexpr int kColumns = 7;
  /// A thumbnail is the screen shrunk by the smallest whole factor that brings it to this height
  /// or less, each of its pixels the mean of a square of the screen's.
  static constexpr int kMaxThumbHeight = 600;
  /// A cell is at least this wide, so that its label has room on a narrow screen.
  static constexpr int kMinCellWidth = 180;
  static constexpr int kGap = 16;          // around and between the cells
  static constexpr int kLabelHeight = 44;  // under each thumbnail: two lines of text
  static constexpr int kLabelPixels = 15;  // the labels' font size

  SheetLayout(int screenWidth, int screenHeight, int levels);

  int shrink = 1;  // screen pixels per thumbnail pixel, each way
  int thumbWidth = 0, thumbHeight = 0;
  int cellWidth = 0, cellHeight = 0;  // the thumbnail and its label
  int columns = 0, rows = 0;
  int width = 0, height = 0;  // the whole sheet

  /// The top-left corner of level `index`'s cell (from 0), in pixels from the sheet's top-left.
  int cellLeft(int index) const { return kGap + (index % columns) * (cellWidth + kGap); }
  int cellTop(int index) const { return kGap + (index / columns) * (cellHeight + kGap); }
};

/// Writes the sheet the options ask for, in a hidden window of the video system already started.
/// Returns the exit status: 0 written, 2 for bad input (a scene without levels, a level or a
/// solution that does not load, a file that cannot be written), 1 when no window can open or the
/// run is interrupted.
int runContactSheet(const WindowOptions& options);

}  // namespace swell
