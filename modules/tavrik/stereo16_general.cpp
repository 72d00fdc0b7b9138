// The converter with its specialised loops switched off: every rate takes the
// general stepping loop. Built only into the benchmark's second module, which
// times each specialised loop against what it replaces.
#define TAVRIK_STEREO16_GENERAL_ONLY
#include "stereo16.cpp"
