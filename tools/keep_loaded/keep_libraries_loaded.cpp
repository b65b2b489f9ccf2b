// Preloaded into the sanitizer pass of the tests only. The graphics driver is unloaded when the
// window closes, before the leak check at exit; what it still held then looks leaked, from a
// library that is no longer there to name. Keeping every library loaded lets the leak check see
// the driver's memory as the driver's, still reachable.
extern "C" int dlclose(void*) {
  return 0;
}
