// Controllers and clips in level data: each fault names the level file and the place of the
// "controller" field, then the inner file and the place in it; animators that name the same
// controller share it; dumps show the animator's state.
#include "animation_test_support.h"
#include "engine/reflection/snapshot.h"

namespace swell::test {
namespace {

// The fault tests edit this text by exact substring, so its spacing and key order matter. As it
// stands it loads: both states play the one clip, and the transition from any state to "Run" asks
// for a bool at when/0 and a float at when/1, the indices the expected messages spell out.
const char* kController = R"({"parameters": {"Running": false, "KickSound": 0},
  "layers": [{"default": "Idle",
    "states": {"Idle": {"clip": "animations/idle.json"},
               "Run": {"clip": "animations/idle.json", "speed": 2}},
    "transitions": [{"from": "*", "to": "Run", "exitTime": null, "duration": 0.1,
      "when": [{"param": "Running", "is": true}, {"param": "KickSound", "above": 0.5}]}]}]})";
// It fits the two texts around it: the track finds the child "Hips", the curve drives the
// controller's float "KickSound", and the event calls an operation the sink component has.
// Breaking one of those links gives a fault that the clip alone would not show.
const char* kClip = R"({"length": 1, "loop": true,
  "tracks": [{"path": "Hips", "euler": [[0, 0, 0, 0], [1, 0, 90, 0]]}],
  "curves": {"KickSound": [[0, 0]]},
  "events": [{"time": 0.5, "call": "Half"}]})";
// An array of one object. The later tests cut the brackets off by position, so the text must begin
// with "[" and end with "]" with no space around them.
const char* kFigure = R"([{"name": "Figure", "components": [
    {"type": "Animator", "controller": "animators/c.json"}, {"type": "TestAnimationEventSink"}],
    "children": [{"name": "Hips"}]}])";

// Replaces the first occurrence only. A needle that is not there fails the test and gives the text
// back unchanged; the check is an EXPECT because gtest's ASSERT cannot be used in a function that
// returns a value.
std::string edited(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST_F(AnimationTest, EveryFaultInAControllerOrClipNamesBothFilesAndPlaces) {
  // Each file adds its own place and name in front of the next one's, so the clip's prefix is
  // built on the controller's. The indices point at the Animator, the first component of the only
  // object.
  const std::string inController =
      "/objects/0/components/0/controller: in the controller it names, assets/animators/c.json: ";
  const std::string inClip = inController +
                             "/layers/0/states/Idle/clip: in the clip it names, "
                             "assets/animations/idle.json: ";
  struct Case {
    bool clip;  // the edit is in the clip, else in the controller
    const char* from;
    const char* to;
    std::string message;
  };
  // Where a text occurs twice, the needle reaches further to pick the right one: the clip of "Run"
  // is matched together with the "speed" after it, since "Idle" names the same clip first. The
  // range cases sit on both sides of double: 1e39 and 3.5e38 fit a double but not a float, whose
  // largest value is about 3.4e38, while 1e999 fits neither. In "euler/1/2" the 1 is the second
  // key and the 2 its third number, with the key's time at 0.
  const Case cases[] = {
      {false, "\"layers\"", "\"layers\",", inController + "line 2"},
      {false, "\"layers\"", "\"layerz\"", inController + "/layerz: unknown key \"layerz\""},
      {false, "\"Running\": false", "\"Running\": \"no\"",
       inController + "/parameters/Running: a parameter is true, false or a number, got a string"},
      {false, "{\"param\": \"Running\", \"is\": true}", "{\"param\": \"Runing\", \"is\": true}",
       inController +
           "/layers/0/transitions/0/when/0/param: the controller has no parameter \"Runing\""},
      {false, "{\"param\": \"KickSound\", \"above\": 0.5}",
       "{\"param\": \"KickSound\", \"is\": true}",
       inController +
           "/layers/0/transitions/0/when/1/is: \"KickSound\" is a float parameter; \"is\" tests a "
           "bool"},
      {false, "{\"param\": \"Running\", \"is\": true}", "{\"param\": \"Running\", \"below\": 1}",
       inController +
           "/layers/0/transitions/0/when/0/below: \"Running\" is a bool parameter; \"below\" tests "
           "a float"},
      {false, "\"default\": \"Idle\"", "\"default\": \"Idel\"",
       inController + "/layers/0/default: the layer has no state \"Idel\""},
      {false, "\"to\": \"Run\"", "\"to\": \"Jump\"",
       inController + "/layers/0/transitions/0/to: the layer has no state \"Jump\""},
      {false, "\"clip\": \"animations/idle.json\", \"speed\": 2", "\"speed\": 2",
       inController + "/layers/0/states/Run/clip: a state needs a clip"},
      {false, "\"clip\": \"animations/idle.json\", \"speed\"",
       "\"clip\": \"animations/gone.json\", \"speed\"",
       inController + "/layers/0/states/Run/clip: in the clip it names, "
                      "assets/animations/gone.json: cannot be "
                      "read"},
      {false, "\"duration\": 0.1", "\"duration\": -1",
       inController + "/layers/0/transitions/0/duration: a duration cannot be negative"},
      {true, "[1, 0, 90, 0]]", "[1, 0, 90, 0], [0.5, 0, 0, 0]]",
       inClip + "/tracks/0/euler/2: keys must be in time order"},
      {true, "[1, 0, 90, 0]", "[1.5, 0, 90, 0]",
       inClip + "/tracks/0/euler/1: a key's time must lie within 0 and the clip's length"},
      {true, "[1, 0, 90, 0]", "[1, 0, 1e39, 0]",
       inClip + "/tracks/0/euler/1/2: number out of range"},
      {true, "\"length\": 1", "\"length\": 0", inClip + "/length: a clip's length must be above 0"},
      {true, "\"time\": 0.5", "\"time\": 1e999", inClip + "/events/0/time: number out of range"},
      {false, "\"speed\": 2", "\"speed\": 3.5e38",
       inController + "/layers/0/states/Run/speed: number out of range"},
      {false, "\"duration\": 0.1", "\"duration\": -1e999",
       inController + "/layers/0/transitions/0/duration: number out of range"},
      {true, "\"loop\": true", "\"loop\": 1",
       inClip + "/loop: expected true or false, got an integer"},
      {true, "\"path\": \"Hips\",", "\"path\": \"Hips\", \"rotation\": [],",
       inClip + "/tracks/0/rotation: unknown key \"rotation\""},
      {true, "\"KickSound\": [[0, 0]]", "\"Running\": [[0, 0]]",
       inClip + "/curves/Running: the controller has no float parameter \"Running\" for the curve "
                "to drive"},
      // These two need the object the animator is on.
      {true, "\"path\": \"Hips\"", "\"path\": \"Hips/Spine\"",
       inClip + "/tracks/0/path: no object \"Hips/Spine\" below \"Figure\""},
      {true, "\"call\": \"Half\"", "\"call\": \"Halve\"",
       inClip + "/events/0/call: no component on \"Figure\" has an operation \"Halve\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    TestEngine fresh{TestEngineOptions{{assets}}};  // nothing cached from the case before
    // Both files are written anew for each case, so the edit of the case before does not linger in
    // the one this case leaves alone.
    write("animators/c.json", c.clip ? kController : edited(kController, c.from, c.to));
    write("animations/idle.json", c.clip ? edited(kClip, c.from, c.to) : kClip);
    std::string error;
    EXPECT_FALSE(loadSceneText(*fresh, std::string(R"({"objects": )") + kFigure + "}", error));
    // A fault two files down still stops the whole scene: no object is left behind half built.
    EXPECT_TRUE(fresh->scene().roots().empty());
    // The first ".json: " ends the scene file's own name, and the 7 below is its length, so the
    // comparison starts at the place inside the scene.
    auto at = error.find(".json: ");
    // This has to end the test: npos + 7 would wrap round to 6 and compare from the middle of the
    // name.
    ASSERT_NE(at, std::string::npos) << error;
    EXPECT_EQ(error.substr(at + 7, c.message.size()), c.message);
  }
}

// The track's path can be checked only against the object the animator sits on. In a template that
// object comes from another file, so the message gains a level, and the controller's place counts
// from the template's root, without "/objects/0".
TEST_F(AnimationTest, AFaultThatNeedsTheObjectIsFoundInATemplateToo) {
  write("animators/c.json", kController);
  write("animations/idle.json", edited(kClip, "\"path\": \"Hips\"", "\"path\": \"Spine\""));
  // A template holds one object, not an array, so the first and last characters, the brackets, are
  // dropped.
  write("prefabs/figure.json", std::string(kFigure).substr(1, std::string(kFigure).size() - 2));
  EXPECT_EQ(loadError(R"([{"template": "prefabs/figure.json"}])"),
            "/objects/0/template: in the template it names, assets/prefabs/figure.json: "
            "/components/0/controller: in the controller it names, assets/animators/c.json: "
            "/layers/0/states/Idle/clip: in the clip it names, assets/animations/idle.json: "
            "/tracks/0/path: no object \"Spine\" below \"Figure\"");
}

TEST_F(AnimationTest, DumpsShowTheAnimatorsStateWhichLevelDataCannotSet) {
  write("animators/c.json", kController);
  write("animations/idle.json", kClip);
  // The closing bracket is cut off so that a second figure can follow in the same array.
  load(std::string(kFigure).substr(0, std::string(kFigure).size() - 1) +
       R"(, {"name": "Twin", "components": [{"type": "Animator", "controller": "animators/c.json"},
       {"type": "TestAnimationEventSink"}], "children": [{"name": "Hips"}]}])");
  EXPECT_EQ(animator().controller(), animator("Twin").controller());  // read once, shared
  animator().SetBool("Running", true);
  // A quarter of a second of a clip one second long gives the normalised time of 0.25 below.
  // "Running" is on, yet the state stays "Idle": the transition also wants "KickSound" above 0.5,
  // and the clip's curve holds it at 0.
  frames(1, 0.25);
  Json dump = snapshotComponent(animator());
  EXPECT_EQ(dump["enabled"], true);
  // Compared as text, so the order of the fields and the "0.0" of the float parameter are part of
  // what is checked.
  EXPECT_EQ(dump["fields"].dump(),
            R"({"controller":"animators/c.json","parameters":{"Running":true,"KickSound":0.0},)"
            R"("state":"Idle","normalizedTime":0.25})");
  // The two figures are still loaded here, so loadError also checks that each refused scene leaves
  // them in place.
  for (const char* key : {"parameters", "state", "normalizedTime"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(
        loadError(std::string(R"([{"components": [{"type": "Animator", ")") + key + R"(": 1}]}])"),
        std::string("/objects/0/components/0/") + key + ": \"" + key +
            "\" of Animator is run-time state, not a setting");
  }
}

}  // namespace
}  // namespace swell::test
