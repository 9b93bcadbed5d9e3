#include "main/launch.h"

// Entry point: runs launch with no first-frame callback.
int main(int argc, char** argv) { return app::launch(argc, argv); }
